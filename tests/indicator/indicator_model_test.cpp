// The indicator's menu against a fake daemon: each item's state from the status answers, each
// choice's request, the problem line with its mending command when the daemon cannot be used,
// recovery without a restart, and status requests that never pile up.
#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/indicator/indicator_model.h"

namespace touchmute::indicator {
namespace {

using daemon::ControlReach;
using Lines = std::vector<std::string>;

// Holds every request until the test answers it, as the socket would answer later.
class FakeDaemon final : public DaemonLink {
 public:
  // Only queues the request; `done` runs when the test calls answer(). Nothing completes inside
  // ask(), so a test can look at the model while a request is still open, and can count open ones
  // through `pending`.
  void ask(const std::string& request, Done done) override {
    pending.push_back({request, std::move(done)});
  }
  // A hold lives in `holds` until the model drops it; endHold() is the daemon ending it.
  class Hold final : public DaemonHold {
   public:
    // Being listed in `holds` is tied to this object's lifetime: the constructor adds the name and
    // the destructor removes it. A test can therefore read `holds` as what the model is holding
    // right now.
    Hold(FakeDaemon& daemon, std::string name, Done ended)
        : daemon_(daemon), name_(std::move(name)), ended_(std::move(ended)) {
      daemon_.holds.push_back(name_);
    }
    // Removes one entry of this name. The entry must still be there, since erasing at end() is
    // undefined, so tests may read `holds` but must not edit it. `live` is cleared whichever hold
    // dies, which suits a model that keeps one hold at a time.
    ~Hold() override {
      daemon_.holds.erase(std::find(daemon_.holds.begin(), daemon_.holds.end(), name_));
      daemon_.live = nullptr;
    }
    // The callback is moved to a local first because the model may drop its hold from inside it.
    // That destroys this object, and a callback still stored in `ended_` would be destroyed while
    // it runs. Nothing may touch a member after the call.
    void end() {
      const Done ended = std::move(ended_);
      ended({ControlReach::ok, "", ""});
    }

   private:
    FakeDaemon& daemon_;
    std::string name_;
    Done ended_;
  };
  // The model owns the hold through the returned pointer, and `live` only looks at it. `ended` is
  // not called here, so a hold counts as granted until endHold(). `holdsAsked` never goes down,
  // which lets a test tell a hold that was kept from one that was dropped and asked for again.
  std::unique_ptr<DaemonHold> hold(const std::string& name, Done ended) override {
    ++holdsAsked;
    auto made = std::make_unique<Hold>(*this, name, std::move(ended));
    live = made.get();
    return made;
  }
  void endHold() {
    // On failure ASSERT_NE returns from this helper only, not from the test that called it. The
    // return still matters, as it keeps the null pointer from being used on the next line.
    ASSERT_NE(live, nullptr);
    live->end();
  }
  // Answers the oldest request; returns its line.
  std::string answer(const DaemonAnswer& answer) {
    // ASSERT_* needs a function returning void, so the failure is recorded with EXPECT and the
    // early return below keeps front() from being called on an empty queue.
    EXPECT_FALSE(pending.empty());
    if (pending.empty()) return {};
    // Taken off the queue before its callback runs, because the callback may ask again at once: a
    // reply to `set enabled off` is followed by `status`. The new request is then the one left in
    // `pending`, and the answered one is no longer counted.
    Pending first = std::move(pending.front());
    pending.pop_front();
    first.done(answer);
    return first.request;
  }
  // The reach is ok whatever the text holds, so passing garbage here means a daemon that was
  // reached but gave an unreadable answer. A daemon that cannot be reached needs answer() with
  // another reach.
  std::string answerStatus(const std::string& json) { return answer({ControlReach::ok, json, ""}); }

  struct Pending {
    std::string request;
    Done done;
  };
  // First in, first out: answer() takes from the front, so replies come in the order the model
  // asked.
  std::deque<Pending> pending;
  std::vector<std::string> holds;
  // Not owned, and null whenever no hold exists; the hold's destructor resets it so that endHold()
  // cannot reach a destroyed object.
  Hold* live = nullptr;
  int holdsAsked = 0;
};

// Keeps the choice in memory and reports each save as successful. It starts switched on, so a
// running game leads to a hold unless the test turns the switch off first.
class FakePreferences final : public IndicatorPreferences {
 public:
  bool offWhileGames() const override { return on; }
  bool setOffWhileGames(bool value) override {
    on = value;
    return true;
  }
  bool on = true;
};

// With `writable` false, setEnabled() fails and leaves `on` as it was, which imitates a login
// entry that cannot be changed.
class FakeLogin final : public LoginItem {
 public:
  bool enabled() const override { return on; }
  bool setEnabled(bool value) override {
    if (!writable) return false;
    on = value;
    return true;
  }
  bool on = true;
  bool writable = true;
};

// `settings` is a run of JSON members without braces. It must not be empty, because a comma
// follows it. `touchpad` is a whole JSON value, so "null" works as well as an object. The counters
// are fixed: contactsHidden 4 and pressesSwallowed 3 are where the expected "Clicks blocked: 3,
// touches hidden: 4" comes from.
std::string statusJson(const std::string& settings,
                       const std::string& touchpad =
                           R"({"name":"SynPS/2 Synaptics TouchPad","devnode":"/dev/input/event5",)"
                           R"("grabbed":true,"clone":"/dev/input/event9"})") {
  return "{" + settings + R"(,"windowOpen":false,"touchpad":)" + touchpad +
         R"(,"keyboards":["AT Translated Set 2 keyboard"],"counters":{"framesIn":120,)"
         R"("framesOut":100,"contactsSeen":9,"contactsHidden":4,"contactsPalmed":1,)"
         R"("pressesSeen":5,"pressesSwallowed":3}})";
}

// A fragment for statusJson(), not a document by itself. Tests extend it by appending further
// members, such as `,"held":true`.
const std::string defaults =
    R"("enabled":true,"windowMs":500,"blockScroll":true,"blockCursor":true)";

// Flattens the menu to one line per item, in order, so a whole menu can be compared at once. An
// item reads "[x] Title (disabled)", with the suffix only when it is greyed, and a submenu's items
// follow their parent indented by four spaces. Several tests tell submenu lines apart by that
// indent alone, so it must not change without them.
void describe(const Menu& menu, const std::string& indent, Lines& lines) {
  for (const MenuItem& item : menu.items()) {
    if (item.separator) {
      lines.push_back(indent + "---");
      continue;
    }
    lines.push_back(indent + (item.on ? "[x] " : "[ ] ") + item.title +
                    (item.enabled ? "" : " (disabled)"));
    if (item.submenu) describe(*item.submenu, indent + "    ", lines);
  }
}

// The result is a copy of the menu at this moment; it has to be taken again after each change in
// the model.
Lines shown(const IndicatorModel& model) {
  Lines lines;
  describe(model.menu(), "", lines);
  return lines;
}

// Without the submenu's items.
Lines topLevel(const IndicatorModel& model) {
  Lines lines = shown(model);
  std::erase_if(lines, [](const std::string& line) { return line.rfind("    ", 0) == 0; });
  return lines;
}

// Looks at the top level and one level below it, returning the first match, so titles need to be
// unique across both. The reference points into `menu` and lasts no longer than that menu does.
const MenuItem& itemTitled(const Menu& menu, const std::string& title) {
  for (const MenuItem& item : menu.items()) {
    if (item.title == title) return item;
    if (item.submenu) {
      for (const MenuItem& inner : item.submenu->items())
        if (inner.title == title) return inner;
    }
  }
  ADD_FAILURE() << "no item " << title;
  // Static because the function returns a reference, which has to outlive the call. After the
  // recorded failure the test goes on with a default item instead of crashing.
  static const MenuItem none;
  return none;
}

// Wires the model to the three fakes and counts its notifications. No test has a main loop: the
// model moves only when a test calls it or answers one of its requests.
struct IndicatorFixture : ::testing::Test {
  IndicatorFixture() {
    model.setOnChange([this] { ++changes; });
    model.setOnQuit([this] { ++quits; });
  }
  // The user chooses the item titled `title`.
  void choose(const std::string& title) {
    // Goes through the item's action and tag, as a real menu would, and does not look at
    // `enabled`. A test can therefore also choose a greyed item and check that nothing is sent.
    const MenuItem& item = itemTitled(model.menu(), title);
    model.activate(item.action, item.tag);
  }
  // One full round: the model asks and the daemon answers. No older request may be open, since the
  // answer would go to that one first.
  void connect(const std::string& json) {
    model.refresh();
    EXPECT_EQ(daemon.answerStatus(json), "status");
  }

  FakeDaemon daemon;
  FakeLogin login;
  FakePreferences preferences;
  // Declared after the fakes, so it is destroyed before them. A hold still owned by the model at
  // the end of a test removes itself from `daemon.holds`, which must still exist by then.
  IndicatorModel model{daemon, login, preferences, "alice"};
  int changes = 0;
  int quits = 0;
};

TEST_F(IndicatorFixture, ShowsTheDaemonsSettingsAndCounters) {
  // Before the first answer the model knows no settings, so it shows a problem and greys the
  // daemon's switches. The two items that belong to the user already work.
  EXPECT_EQ(model.icon(), IndicatorIcon::problem);
  EXPECT_EQ(topLevel(model),
            (Lines{"[ ] Connecting to touchmuted\u2026 (disabled)", "---",
                   "[ ] Ignore Clicks While Typing (disabled)",
                   "[ ] Also Ignore Scrolling & Gestures (disabled)",
                   "[ ] Also Freeze Cursor (disabled)", "[ ] Delay After Typing (disabled)", "---",
                   "[x] Off While a Game Runs", "[x] Start at Login", "[ ] Quit"}));
  connect(statusJson(defaults));
  EXPECT_EQ(model.icon(), IndicatorIcon::on);
  EXPECT_EQ(shown(model), (Lines{"[x] Ignore Clicks While Typing",
                                 "[x] Also Ignore Scrolling & Gestures",
                                 "[x] Also Freeze Cursor",
                                 "[ ] Delay After Typing",
                                 "    [ ] 250 ms",
                                 "    [ ] 400 ms",
                                 "    [x] 500 ms",
                                 "    [ ] 750 ms",
                                 "    [ ] 1 s",
                                 "    [ ] 1.5 s",
                                 "    [ ] 2 s",
                                 "    [ ] 3 s",
                                 "    [ ] 5 s",
                                 "    [ ] 7.5 s",
                                 "    [ ] 10 s",
                                 "---",
                                 "[ ] Clicks blocked: 3, touches hidden: 4 (disabled)",
                                 "[x] Off While a Game Runs",
                                 "[x] Start at Login",
                                 "[ ] Quit"}));
  // One status answer gives one notification; neither sending the request nor reading the menu
  // counts as a change.
  EXPECT_EQ(changes, 1);

  connect(statusJson(R"("enabled":false,"windowMs":7500,"blockScroll":false,"blockCursor":false)"));
  EXPECT_EQ(model.icon(), IndicatorIcon::off);
  const Lines off = shown(model);
  EXPECT_EQ(Lines(off.begin(), off.begin() + 3),
            (Lines{"[ ] Ignore Clicks While Typing", "[ ] Also Ignore Scrolling & Gestures",
                   "[ ] Also Freeze Cursor"}));
  // Four top-level lines come first, then the lengths: 250 ms is at index 4 and 7.5 s, the tenth
  // length, at 13.
  EXPECT_EQ(off[13], "    [x] 7.5 s");
  EXPECT_EQ(std::count_if(off.begin(), off.end(),
                          [](const std::string& line) { return line.rfind("    [x]", 0) == 0; }),
            1);
}

// A length set by hand is shown checked in its place among the menu's lengths, or the menu's
// own is checked when it is one of them; never two checked, never a wrong one.
TEST_F(IndicatorFixture, ALengthSetByHandIsShownWhereItBelongs) {
  struct Case {
    std::int64_t windowMs;
    std::size_t items;
    std::size_t checkedAt;  // among the submenu's items
    const char* checked;
  };
  // The menu has eleven lengths of its own. 1500 is one of them, at index 5, so the count stays at
  // 11. 1250 falls between 1 s and 1.5 s, which makes twelve and puts it at index 5. 100 sorts
  // before 250 ms, at 0. 9999 goes between 7.5 s and 10 s, at 10, and is written as 9.999 s rather
  // than rounded to 10 s.
  for (const Case& c : {Case{1500, 11, 5, "1.5 s"}, Case{1250, 12, 5, "1.25 s"},
                        Case{100, 12, 0, "100 ms"}, Case{9999, 12, 10, "9.999 s"}}) {
    SCOPED_TRACE(c.windowMs);
    connect(statusJson(R"("enabled":true,"windowMs":)" + std::to_string(c.windowMs) +
                       R"(,"blockScroll":true,"blockCursor":true)"));
    Lines lengths = shown(model);
    // The reverse of topLevel(): only the submenu's indented lines are kept, so the indexes count
    // lengths alone.
    std::erase_if(lengths, [](const std::string& line) { return line.rfind("    ", 0) != 0; });
    ASSERT_EQ(lengths.size(), c.items);
    EXPECT_EQ(lengths[c.checkedAt], std::string("    [x] ") + c.checked);
    EXPECT_EQ(std::count_if(lengths.begin(), lengths.end(),
                            [](const std::string& line) { return line.rfind("    [x]", 0) == 0; }),
              1);
  }
}

TEST_F(IndicatorFixture, EachChoiceSendsItsRequestAndThenAsksForTheStatus) {
  connect(statusJson(defaults));
  struct Case {
    const char* title;
    const char* request;
  };
  // Each round ends with a status that still reports the defaults, so the next case starts again
  // from everything on and 500 ms. That is why each switch here asks for off, and why both lengths
  // differ from the current one and are sent.
  for (const Case& c : {Case{"Ignore Clicks While Typing", "set enabled off"},
                        Case{"Also Ignore Scrolling & Gestures", "set blockScroll off"},
                        Case{"Also Freeze Cursor", "set blockCursor off"},
                        Case{"2 s", "set windowMs 2000"}, Case{"250 ms", "set windowMs 250"}}) {
    SCOPED_TRACE(c.title);
    choose(c.title);
    EXPECT_EQ(daemon.answer({ControlReach::ok, R"({"ok":true})", ""}), c.request);
    // The menu shows what the daemon holds, not what was asked.
    EXPECT_EQ(daemon.answerStatus(statusJson(defaults)), "status");
    EXPECT_TRUE(daemon.pending.empty());
  }
  // Switches turn back on from the state the daemon reported.
  connect(statusJson(R"("enabled":false,"windowMs":500,"blockScroll":false,"blockCursor":false)"));
  for (const Case& c : {Case{"Ignore Clicks While Typing", "set enabled on"},
                        Case{"Also Ignore Scrolling & Gestures", "set blockScroll on"},
                        Case{"Also Freeze Cursor", "set blockCursor on"}}) {
    choose(c.title);
    EXPECT_EQ(daemon.answer({ControlReach::ok, R"({"ok":true})", ""}), c.request);
    // This status says everything is on, so the connect() after it puts the switches back to off;
    // otherwise the next case would ask for off.
    daemon.answerStatus(statusJson(defaults));
    connect(
        statusJson(R"("enabled":false,"windowMs":500,"blockScroll":false,"blockCursor":false)"));
  }
}

TEST_F(IndicatorFixture, ChoicesThatAskNothingOfTheDaemon) {
  connect(statusJson(defaults));
  // Choosing the length already in force sends nothing, and neither does a submenu's parent or the
  // greyed counter line.
  choose("500 ms");  // the current length
  choose("Delay After Typing");
  choose("Clicks blocked: 3, touches hidden: 4");
  EXPECT_TRUE(daemon.pending.empty());

  choose("Start at Login");
  EXPECT_FALSE(login.on);
  // Index 18 is four top-level lines, eleven lengths, a separator, the counters and the game
  // switch, counted from 0.
  EXPECT_EQ(shown(model)[18], "[ ] Start at Login");
  choose("Start at Login");
  EXPECT_TRUE(login.on);
  login.writable = false;  // the menu shows the entry as it is, not as asked
  choose("Start at Login");
  EXPECT_EQ(shown(model)[18], "[x] Start at Login");

  EXPECT_EQ(quits, 0);
  choose("Quit");
  EXPECT_EQ(quits, 1);
  EXPECT_TRUE(daemon.pending.empty());
}

TEST_F(IndicatorFixture, ProblemsSayWhatMendsThem) {
  struct Case {
    DaemonAnswer answer;
    const char* line;
  };
  // The reach decides the wording first. For notRunning and denied the socket's error text is
  // replaced by a command that mends it, with the fixture's user name filled in; for failed it is
  // shown as it came. When the reach is ok, the text itself is judged: a JSON error is quoted, and
  // anything else that does not parse is called unreadable.
  for (const Case& c :
       {Case{{ControlReach::notRunning, "", "/run/touchmute/control: No such file or directory"},
             "TouchMute is not running: sudo systemctl enable --now touchmute"},
        Case{{ControlReach::denied, "", "/run/touchmute/control: Permission denied"},
             "Not allowed to use TouchMute: sudo adduser alice touchmute, then log in again"},
        Case{{ControlReach::failed, "", "Too many open files"},
             "Cannot reach TouchMute: Too many open files"},
        Case{{ControlReach::ok, "monitoring", ""},
             "touchmuted gave an answer this version cannot read"},
        // The daemon's own refusal, in its words.
        Case{{ControlReach::ok, R"({"error": "too many clients"})", ""},
             "TouchMute is busy: too many clients"}}) {
    SCOPED_TRACE(c.line);
    model.refresh();
    daemon.answer(c.answer);
    EXPECT_EQ(model.icon(), IndicatorIcon::problem);
    // The daemon's switches stay in place, greyed; the user's own items still work.
    EXPECT_EQ(topLevel(model),
              (Lines{std::string("[ ] ") + c.line + " (disabled)", "---",
                     "[ ] Ignore Clicks While Typing (disabled)",
                     "[ ] Also Ignore Scrolling & Gestures (disabled)",
                     "[ ] Also Freeze Cursor (disabled)", "[ ] Delay After Typing (disabled)",
                     "---", "[x] Off While a Game Runs", "[x] Start at Login", "[ ] Quit"}));
    EXPECT_FALSE(itemTitled(model.menu(), "2 s").enabled);
    // Nothing to send while there is no daemon to send it to.
    choose("Quit");
    // Also shows that the model does not retry by itself after a failed answer; the next request
    // comes from the refresh() in connect().
    EXPECT_TRUE(daemon.pending.empty());
    // And it comes back as soon as the daemon answers again.
    connect(statusJson(defaults));
    EXPECT_EQ(model.icon(), IndicatorIcon::on);
    EXPECT_EQ(shown(model)[0], "[x] Ignore Clicks While Typing");
  }
}

TEST_F(IndicatorFixture, ATouchpadNotTakenIsAProblemButTheSettingsStayAtHand) {
  struct Case {
    std::string touchpad;
    const char* line;
  };
  // An absent touchpad and one not yet grabbed are separate problems. For the second, the daemon's
  // own `state` text is used when it is given, and a general waiting message when it is not.
  for (const Case& c :
       {Case{"null", "No touchpad found"},
        Case{R"({"name":"Pad","devnode":"/dev/input/event5","grabbed":false,"clone":""})",
             "Touchpad not filtered yet: waiting for it to be free"},
        Case{R"({"name":"Pad","devnode":"/dev/input/event5","grabbed":false,"clone":"",)"
             R"("state":"cannot create its copy: /dev/uinput: Permission denied"})",
             "Touchpad not filtered yet: cannot create its copy: /dev/uinput: Permission "
             "denied"}}) {
    SCOPED_TRACE(c.line);
    connect(statusJson(R"("enabled":false,"windowMs":500,"blockScroll":true,"blockCursor":true)",
                       c.touchpad));
    // The setting is off in this status, yet the icon is problem and not off: trouble with the
    // touchpad outranks the switch.
    EXPECT_EQ(model.icon(), IndicatorIcon::problem);
    const Lines lines = shown(model);
    EXPECT_EQ(lines[0], std::string("[ ] ") + c.line + " (disabled)");
    EXPECT_EQ(lines[2], "[ ] Ignore Clicks While Typing");
    choose("Ignore Clicks While Typing");
    EXPECT_EQ(daemon.answer({ControlReach::ok, R"({"ok":true})", ""}), "set enabled on");
    daemon.answerStatus(statusJson(defaults));
  }
}

// However many refreshes come while a request is open, they are remembered as a single need to ask
// again. Three calls give one open request, then one follow-up after its answer, then none. The
// follow-up is sent even though the first answer was a failure, and each of the two answers
// notifies once, hence two changes.
TEST_F(IndicatorFixture, ChangesDuringARequestAreAnsweredByOneMore) {
  model.refresh();
  model.refresh();
  model.refresh();
  ASSERT_EQ(daemon.pending.size(), 1u);
  daemon.answer({ControlReach::notRunning, "", "gone"});
  ASSERT_EQ(daemon.pending.size(), 1u);
  daemon.answerStatus(statusJson(defaults));
  EXPECT_TRUE(daemon.pending.empty());
  EXPECT_EQ(model.icon(), IndicatorIcon::on);
  EXPECT_EQ(changes, 2);
}

TEST_F(IndicatorFixture, HoverTextCarriesTheStateAndNeverDoublesTheProblem) {
  struct Case {
    std::string status;  // empty: the daemon is not running
    HoverText hover;
    const char* description;
  };
  // Held while the saved setting is still on, and with no game reported to the model. It therefore
  // has to read as off, and as paused by another program rather than by a game.
  const std::string held = statusJson(defaults + R"(,"held":true)");
  // The title gives only the state and the body gives the detail, so a problem's text appears
  // once. The description has no body beside it and carries the problem itself, with "TouchMute: "
  // put in front only where the line does not already start with that name.
  for (const Case& c :
       {Case{statusJson(defaults),
             {"TouchMute \u2014 on",
              "Ignores clicks for 500 ms after typing \u00b7 clicks blocked: 3, touches hidden: 4"},
             "TouchMute \u2014 on"},
        Case{statusJson(R"("enabled":true,"windowMs":2000,"blockScroll":true,"blockCursor":true)"),
             {"TouchMute \u2014 on",
              "Ignores clicks for 2 s after typing \u00b7 clicks blocked: 3, touches hidden: 4"},
             "TouchMute \u2014 on"},
        Case{statusJson(R"("enabled":false,"windowMs":500,"blockScroll":true,"blockCursor":true)"),
             {"TouchMute \u2014 off",
              "Lets clicks through while typing \u00b7 clicks blocked: 3, touches hidden: 4"},
             "TouchMute \u2014 off"},
        Case{held,
             {"TouchMute \u2014 off",
              "Paused by another program \u00b7 clicks blocked: 3, touches hidden: 4"},
             "TouchMute \u2014 off"},
        Case{"",
             {"TouchMute \u2014 not working",
              "TouchMute is not running: sudo systemctl enable --now touchmute"},
             "TouchMute is not running: sudo systemctl enable --now touchmute"},
        Case{statusJson(defaults, "null"),
             {"TouchMute \u2014 not working", "No touchpad found"},
             "TouchMute: No touchpad found"}}) {
    SCOPED_TRACE(c.hover.body);
    model.refresh();
    if (c.status.empty()) {
      daemon.answer({ControlReach::notRunning, "", "gone"});
    } else {
      daemon.answerStatus(c.status);
    }
    EXPECT_EQ(model.hover(), c.hover);
    EXPECT_EQ(model.description(), c.description);
  }
}

// The daemon's rounds greet the model; GameMode tells it whether a game runs.
TEST_F(IndicatorFixture, AGameHoldsTheGuardOffWhileItRunsAndAfterEachReconnect) {
  // The hold depends on three things together: a game running, the user's switch on, and a daemon
  // that has greeted. This test varies the first and the last; the switch has its own test below.
  const std::string held = statusJson(defaults + R"(,"held":true)");
  model.setGameRunning(true);
  EXPECT_TRUE(daemon.holds.empty()) << "no hold before the daemon greets";

  model.daemonGreeted();
  EXPECT_EQ(daemon.holds, Lines{"gamemode"});
  daemon.answerStatus(held);
  EXPECT_EQ(model.icon(), IndicatorIcon::off);
  EXPECT_EQ(shown(model)[0], "[ ] Paused while a game runs (disabled)");
  EXPECT_EQ(model.hover().body.rfind("Paused while a game runs", 0), 0u);
  // The saved setting is not touched: its switch stays on.
  EXPECT_TRUE(itemTitled(model.menu(), "Ignore Clicks While Typing").on);

  model.setGameRunning(false);
  EXPECT_TRUE(daemon.holds.empty()) << "the game ended";
  // The daemon has stayed connected, so a new game takes its hold at once, without waiting for
  // another greeting.
  model.setGameRunning(true);
  EXPECT_EQ(daemon.holds, Lines{"gamemode"});

  // The daemon goes: its hold goes with it, and the next greeting holds again.
  model.daemonLost({ControlReach::notRunning, "", "gone"});
  EXPECT_TRUE(daemon.holds.empty());
  EXPECT_TRUE(daemon.pending.empty()) << "one status per round: a lost daemon is not asked";
  model.daemonGreeted();
  daemon.answerStatus(held);
  EXPECT_EQ(daemon.holds, Lines{"gamemode"});

  // A hold the daemon ends (or refuses) is not asked for again until it greets anew.
  const int asked = daemon.holdsAsked;
  daemon.endHold();
  EXPECT_TRUE(daemon.holds.empty());
  // A change reported by the daemon makes the model ask for the status but must not renew the
  // hold; otherwise a daemon that refuses holds would be asked again after each change.
  model.daemonChanged();
  daemon.answerStatus(statusJson(defaults));
  EXPECT_EQ(daemon.holdsAsked, asked);
  model.daemonGreeted();
  daemon.answerStatus(held);
  EXPECT_EQ(daemon.holds, Lines{"gamemode"});
}

TEST_F(IndicatorFixture, TheGameSwitchIsTheUsersAndSaved) {
  model.daemonGreeted();
  daemon.answerStatus(statusJson(defaults));
  choose("Off While a Game Runs");
  EXPECT_FALSE(preferences.on);
  EXPECT_FALSE(itemTitled(model.menu(), "Off While a Game Runs").on);
  EXPECT_TRUE(daemon.pending.empty()) << "the daemon's settings are not touched";
  // A game with the switch off takes no hold, though the daemon has greeted. The model still
  // remembers the game, which is why turning the switch on below holds without a new signal.
  model.setGameRunning(true);
  EXPECT_TRUE(daemon.holds.empty());
  choose("Off While a Game Runs");
  EXPECT_EQ(daemon.holds, Lines{"gamemode"}) << "switched on during a game, it holds at once";
  choose("Off While a Game Runs");
  EXPECT_TRUE(daemon.holds.empty());

  // It works with the daemon away too: it is the indicator's own.
  model.daemonLost({ControlReach::notRunning, "", "gone"});
  EXPECT_TRUE(itemTitled(model.menu(), "Off While a Game Runs").enabled);
  choose("Off While a Game Runs");
  // The fourth toggle since the start: off, on, off, and now on again.
  EXPECT_TRUE(preferences.on);
}

TEST_F(IndicatorFixture, EachStatusTellsWhetherItParsed) {
  std::vector<bool> parsed;
  model.setOnStatus([&parsed](bool ok) { parsed.push_back(ok); });
  // An empty answer, a refusal and plain garbage all reach the model with reach ok and still count
  // as not parsed. An unreachable daemon, tried after the loop, reports false too, so the callback
  // fires once for each answer, whatever its kind.
  for (const char* answer : {"", "{\"error\":\"too many clients\"}", "garbage"}) {
    model.refresh();
    daemon.answerStatus(answer);
  }
  model.refresh();
  daemon.answer({ControlReach::notRunning, "", "gone"});
  connect(statusJson(defaults));
  EXPECT_EQ(parsed, (std::vector<bool>{false, false, false, false, true}));
}

}  // namespace
}  // namespace touchmute::indicator
