/*
 * Follows simulated input from the hand to its outcome. Input from a seized device stops there;
 * the rest meets the event taps, HID level before session level, and a tap's callback lets an
 * event pass or drops it by returning null. Passed motion moves the cursor, and the outcome of
 * each event is read back as a text line. Events posted by the program go through the same taps.
 * TapProbe is the recording tap that most tests install; it must be created and then attached to
 * the run loop before it sees anything.
 */
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sim/desktop.h"
#include "sim_temp_dir.h"

namespace touchmute::sim {
namespace {

using Lines = std::vector<std::string>;

// The program's mask: types 1 to 7, 10, 18 to 20, 22, 25 to 27, 29 to 32 and 34.
constexpr EventMask tapMask = [] {
  EventMask mask = 0;
  for (const int type : {1, 2, 3, 4, 5, 6, 7, 10, 18, 19, 20, 22, 25, 26, 27, 29, 30, 31, 32, 34}) {
    // Bit n stands for event type n. The one is widened before the shift because the types go up
    // to 34, past the width of an int.
    mask |= EventMask{1} << type;
  }
  return mask;
}();

// A tap that records what it sees and drops the event types it is told to.
struct TapProbe {
  // The callback uses events, clock and tap without checking them, so a test sets all three before
  // it attaches the tap.
  SimEventSystem* events = nullptr;
  EventTap* tap = nullptr;
  // seen and seenAt grow on every call, pids and flags just for real input. After a notification
  // that the tap was disabled, their indices no longer line up.
  std::vector<EventType> seen;
  std::vector<std::uint64_t> seenAt;
  std::vector<std::int64_t> pids;
  std::vector<EventFlags> flags;
  // Bit n drops events of type n; zero lets everything through.
  std::uint64_t dropMask = 0;
  SimClock* clock = nullptr;

  // Static because the tap takes a plain function pointer; the probe itself comes back through
  // userInfo.
  static Event* callback(void*, EventType type, Event* event, void* userInfo) {
    auto& probe = *static_cast<TapProbe*>(userInfo);
    probe.seen.push_back(type);
    probe.seenAt.push_back(probe.clock->uptimeNanos());
    // These two types report that the tap was switched off and are not input. The probe turns
    // itself on again, as a real tap owner must, and returns before pid and flags are read.
    if (type == event_type::tapDisabledByTimeout || type == event_type::tapDisabledByUserInput) {
      probe.events->tapEnable(probe.tap, true);
      return event;
    }
    probe.pids.push_back(probe.events->integerField(event, event_field::sourceUnixProcessId));
    probe.flags.push_back(probe.events->flags(event));
    // The check against 64 comes first because shifting a 64-bit value by 64 or more is undefined.
    // Null drops the event; returning it lets it pass.
    return type < 64 && (probe.dropMask & (std::uint64_t{1} << type)) != 0 ? nullptr : event;
  }
};

class InputTest : public ::testing::Test {
 protected:
  static SimDesktop::Options options(const std::string& dir) {
    SimDesktop::Options o;
    // Both permissions start out granted, so taps and seizes succeed unless a test takes something
    // away first.
    o.trusted = true;
    o.inputMonitoring = InputMonitoring::granted;
    o.configDir = dir;
    return o;
  }

  // Creates the tap the program would, attached to the run loop and enabled.
  void installTap(std::uint64_t dropMask = 0) {
    // Filled in before the tap exists, so the callback finds a complete probe from its first event
    // on. The tap keeps the probe's address, which stays valid because the probe is a member of
    // the fixture.
    probe.events = &desktop.events();
    probe.clock = &desktop.clock();
    probe.dropMask = dropMask;
    probe.tap = desktop.events().tapCreate(hidEventTap, headInsertEventTap, eventTapOptionDefault,
                                           tapMask, &TapProbe::callback, &probe);
    // A failed assertion returns from this helper, so a null tap is never attached or enabled.
    ASSERT_NE(probe.tap, nullptr);
    desktop.events().addTapToMainRunLoop(probe.tap);
    desktop.events().tapEnable(probe.tap, true);
  }

  // Seizes the devices the way the trackpad seizer does.
  void seize(HidDeviceId device) {
    SimHidSystem& hid = desktop.hid();
    ASSERT_EQ(hid.deviceOpen(hid.handleOf(device), hidOptionsSeizeDevice), 0);
  }

  Point cursor() { return desktop.screen().cursor(); }

  // Comes before desktop, which is built from its path.
  testing::TempDir dir;
  SimDesktop desktop{options(dir.path())};
  TapProbe probe;
};

TEST(SimScreen, ClampsIntoTheUnionOfTheDisplays) {
  struct Case {
    Point in;
    Point out;
  };
  // The main display covers x 0 to 1440 and y 0 to 900, the left one x -1280 to 0 and y 0 to 800,
  // edges included. At y 850, x -0.5 lies on the left display and is pulled up to 800, while x 0
  // counts as the main display and keeps 850.
  const Case cases[] = {
      {{720.0, 450.0}, {720.0, 450.0}},   {{2000.0, 1000.0}, {1440.0, 900.0}},
      {{-5000.0, -5.0}, {-1280.0, 0.0}},  {{-0.5, 850.0}, {-0.5, 800.0}},
      {{0.0, 850.0}, {0.0, 850.0}},       {{-12.25, 0.5}, {-12.25, 0.5}},
      {{1440.0, 900.0}, {1440.0, 900.0}}, {{-1280.0, 800.0}, {-1280.0, 800.0}},
  };
  for (const Case& c : cases) {
    const Point p = SimScreen::clamp(c.in);
    EXPECT_EQ(p.x, c.out.x) << c.in.x << ", " << c.in.y;
    EXPECT_EQ(p.y, c.out.y) << c.in.x << ", " << c.in.y;
  }
}

TEST_F(InputTest, MovesGoFromTheCursorAcrossDisplaysAndStayOnThem) {
  // From x 720, a move by -1000 ends at -280 on the left display, where y can be at most 800.
  desktop.trackpad().move(-1000.0, 400.0);
  EXPECT_EQ(cursor().x, -280.0);
  EXPECT_EQ(cursor().y, 800.0);  // the left display is lower
  desktop.mouse().down(Button::left);
  // The target is -280 + 5000 = 4720, cut to 1440. That is on the main display, so y 800.5 is
  // allowed there. Just the end point is clamped, not the path between.
  desktop.mouse().drag(Button::left, 5000.0, 0.5);
  EXPECT_EQ(cursor().x, 1440.0);
  EXPECT_EQ(cursor().y, 800.5);
  EXPECT_EQ(desktop.takeLines(),
            (Lines{"move -> passed", "down left -> passed", "drag left -> passed"}));
}

TEST_F(InputTest, WithoutATapEverythingPasses) {
  desktop.keyboard().key(event_flag::command);
  desktop.trackpad().click(Button::right);
  desktop.mouse().scroll(-3.0);
  desktop.trackpad().gesture(GestureKind::smartmagnify);
  // A mouse makes no gestures: the call returns false and leaves no line.
  EXPECT_FALSE(desktop.mouse().gesture(GestureKind::swipe));
  EXPECT_EQ(desktop.takeLines(),
            (Lines{"keydown -> passed", "keyup -> passed", "down right -> passed",
                   "up right -> passed", "scroll -> passed", "gesture smartmagnify -> passed"}));
}

TEST_F(InputTest, TheTapSeesItsMaskAndItsVerdictDecides) {
  // Drops three types: the other button's press, type 5 (a plain move) and type 31 (the swipe).
  installTap(std::uint64_t{1} << event_type::otherMouseDown | std::uint64_t{1} << 5 |
             std::uint64_t{1} << 31);
  const Point start = cursor();
  desktop.keyboard().key(event_flag::shift);
  // The verdict counts for one event at a time: the press is dropped, but its release still
  // passes.
  desktop.trackpad().click(Button::other);
  desktop.trackpad().move(10.0, 10.0);
  desktop.trackpad().gesture(GestureKind::swipe);
  // The hand must hold right before it can drag with it; otherwise the drag would be refused and
  // make no event.
  desktop.trackpad().down(Button::right);
  desktop.trackpad().drag(Button::right, 3.0, 4.0);

  EXPECT_EQ(desktop.takeLines(),
            (Lines{"keydown -> passed", "keyup -> passed", "down other -> dropped",
                   "up other -> passed", "move -> dropped", "gesture swipe -> dropped",
                   "down right -> passed", "drag right -> passed"}));
  // Key-ups are outside the mask; hardware events carry pid 0 and their modifiers.
  EXPECT_EQ(probe.seen, (std::vector<EventType>{10, 25, 26, 5, 31, 3, 7}));
  // Seven zeros, one for each event in seen.
  EXPECT_EQ(probe.pids, (std::vector<std::int64_t>(7, 0)));
  EXPECT_EQ(probe.flags.front(), event_flag::shift);
  // The dropped move left the cursor; the passed drag moved it.
  EXPECT_EQ(cursor().x, start.x + 3.0);
  EXPECT_EQ(cursor().y, start.y + 4.0);
}

TEST_F(InputTest, ATapNeedsAccessibilityAndNoRefusalAndOutlivesARevoke) {
  SimEventSystem& events = desktop.events();
  // These taps are not attached to the run loop, so the probe can stay unfilled at this point.
  auto create = [&] { return events.tapCreate(0, 0, 0, tapMask, &TapProbe::callback, &probe); };
  desktop.accessibility().revoke();
  EXPECT_EQ(create(), nullptr);
  desktop.accessibility().grant();
  // Even with accessibility granted, this switch makes creation fail. The count below shows that
  // failed attempts leave no tap behind.
  events.setTapRefuse(true);
  EXPECT_EQ(create(), nullptr);
  events.setTapRefuse(false);
  EXPECT_EQ(events.tapCount(), 0u);

  installTap(std::uint64_t{1} << event_type::leftMouseDown);
  EXPECT_EQ(events.tapCount(), 1u);
  // Accessibility matters when the tap is created. The existing tap goes on working after the
  // revoke and still drops the press.
  desktop.accessibility().revoke();
  desktop.trackpad().down(Button::left);
  EXPECT_EQ(desktop.takeLines(), (Lines{"down left -> dropped"}));
}

TEST_F(InputTest, TheHidLevelRefusalLeavesSessionLevelTapsAndEndsWithTapRefuseOff) {
  SimEventSystem& events = desktop.events();
  auto create = [&](std::uint32_t location) {
    return events.tapCreate(location, 0, 0, tapMask, &TapProbe::callback, &probe);
  };
  // Refuses HID-level taps while leaving session-level ones possible; setTapRefuse(true) refuses
  // the session level as well.
  events.setTapRefuseHid(true);
  EXPECT_EQ(create(hidEventTap), nullptr);
  events.setTapRefuse(true);
  EXPECT_EQ(create(sessionEventTap), nullptr);
  // Switching the general refusal off also clears the HID-level one, as the next line checks.
  events.setTapRefuse(false);
  EXPECT_FALSE(events.tapRefuseHid());

  events.setTapRefuseHid(true);
  // The session level is not a way around the permission: without accessibility it is refused too.
  desktop.accessibility().revoke();
  EXPECT_EQ(create(sessionEventTap), nullptr);
  desktop.accessibility().grant();
  EXPECT_EQ(create(2), nullptr);  // only the HID and session levels are modelled
  EXPECT_EQ(events.tapCount(), 0u);
  // Succeeds while the HID-level refusal is still set. The HID tap further down has to wait for
  // setTapRefuse(false).
  EventTap* session = create(sessionEventTap);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(events.tapLocation(session), sessionEventTap);
  events.setTapRefuse(false);
  EventTap* hid = create(hidEventTap);
  ASSERT_NE(hid, nullptr);
  EXPECT_EQ(events.tapLocation(hid), hidEventTap);
}

// A session-level tap, though newer, sees an event only after the HID-level taps have passed
// it, hardware and posted events alike.
TEST_F(InputTest, SessionLevelTapsSeeHardwareAndPostedEventsAfterHidLevelTaps) {
  // Both taps write to one shared journal, which shows the order between them; two separate
  // records could not.
  struct LevelProbe {
    std::vector<std::string>* journal;
    const char* level;
    EventMask dropMask;
    static Event* callback(void*, EventType type, Event* event, void* userInfo) {
      const auto& probe = *static_cast<LevelProbe*>(userInfo);
      probe.journal->push_back(std::string(probe.level) + " " + std::to_string(type));
      // Needs types below 64. No tap is disabled in this test, so no notification with a special
      // type arrives here.
      return (probe.dropMask & (EventMask{1} << type)) != 0 ? nullptr : event;
    }
  };
  SimEventSystem& events = desktop.events();
  std::vector<std::string> journal;
  LevelProbe session{&journal, "session", 0};
  LevelProbe hid{&journal, "hid", EventMask{1} << event_type::leftMouseDown};
  // The HID tap is created first, which makes the session tap the newer one. Were age decisive,
  // the journal would start with the session tap.
  for (auto [location, level] :
       {std::pair{hidEventTap, &hid}, std::pair{sessionEventTap, &session}}) {
    EventTap* tap = events.tapCreate(location, 0, 0, tapMask, &LevelProbe::callback, level);
    ASSERT_NE(tap, nullptr);
    // Nothing enables the tap here: a new tap is already on and just needs its source on the run
    // loop.
    events.addTapToMainRunLoop(tap);
  }

  desktop.keyboard().key();
  desktop.mouse().click(Button::left);
  Event* move = events.createMouseEvent(nullptr, event_type::mouseMoved, {700.0, 400.0}, 0);
  events.post(hidEventTap, move);
  // Posting does not take over the caller's reference, so the test gives it up itself.
  events.release(move);

  // "hid 1" has no session partner because the HID tap dropped the left press. Key-ups are absent
  // from both since the mask leaves them out.
  EXPECT_EQ(journal,
            (Lines{"hid 10", "session 10", "hid 1", "hid 2", "session 2", "hid 5", "session 5"}));
  EXPECT_EQ(desktop.takeLines(),
            (Lines{"keydown -> passed", "keyup -> passed", "down left -> dropped",
                   "up left -> passed", "posted move -> passed"}));
}

TEST_F(InputTest, ATapSeesNothingUntilItsSourceIsOnTheRunLoop) {
  probe.events = &desktop.events();
  probe.clock = &desktop.clock();
  // With every bit set, whatever the tap sees is dropped. The first key passing therefore proves
  // that the tap was not asked.
  probe.dropMask = ~std::uint64_t{0};
  probe.tap = desktop.events().tapCreate(0, 0, 0, tapMask, &TapProbe::callback, &probe);
  desktop.keyboard().key();
  EXPECT_TRUE(probe.seen.empty());
  desktop.events().addTapToMainRunLoop(probe.tap);
  // Now the key-down is dropped. The key-up still passes despite the full drop mask, because the
  // tap's event mask does not include it.
  desktop.keyboard().key();
  EXPECT_EQ(desktop.takeLines(), (Lines{"keydown -> passed", "keyup -> passed",
                                        "keydown -> dropped", "keyup -> passed"}));
}

TEST_F(InputTest, ASeizedDeviceReachesNeitherTapNorCursor) {
  installTap();
  // Takes the pointer object alone; the trackpad's gestures come through its digitizer object.
  seize(HidDeviceId::trackpadPointer);
  const Point start = cursor();
  desktop.trackpad().move(50.0, 0.0);
  desktop.trackpad().gesture(GestureKind::magnify);  // the digitizer is not held
  desktop.mouse().move(5.0, 0.0);

  EXPECT_EQ(desktop.takeLines(),
            (Lines{"move -> seized", "gesture magnify -> passed", "move -> passed"}));
  EXPECT_EQ(probe.seen, (std::vector<EventType>{30, 5}));
  // The cursor moved by the mouse's 5 and not by the trackpad's 50.
  EXPECT_EQ(cursor().x, start.x + 5.0);

  SimHidSystem& hid = desktop.hid();
  // Closing gives the device back, and its next move reaches the system again.
  EXPECT_EQ(hid.deviceClose(hid.handleOf(HidDeviceId::trackpadPointer), hidOptionsSeizeDevice), 0);
  desktop.trackpad().move(1.0, 0.0);
  EXPECT_EQ(desktop.takeLines(), (Lines{"move -> passed"}));
}

TEST_F(InputTest, TheManagerMatchesOnUsageAloneAndYieldsItsObjectsInOrder) {
  SimHidSystem& hid = desktop.hid();
  HidManager* manager = hid.managerCreate(0);
  std::vector<HidDevice*> devices;
  EXPECT_FALSE(hid.copyDevices(manager, devices));  // no matching set yet
  // Page 1 with usage 2, or page 13 with whatever usage. The test reads the results by position: 0
  // is the trackpad's pointer, 1 its digitizer, 2 the mouse.
  hid.setDeviceMatchingMultiple(manager, {HidMatch{1, 2}, HidMatch{13, std::nullopt}});
  ASSERT_TRUE(hid.copyDevices(manager, devices));
  // Usage page and usage alone decide: the mouse matches page 1, usage 2.
  EXPECT_EQ(devices, (std::vector<HidDevice*>{hid.handleOf(HidDeviceId::trackpadPointer),
                                              hid.handleOf(HidDeviceId::trackpadDigitizer),
                                              hid.handleOf(HidDeviceId::mouse)}));
  EXPECT_EQ(hid.deviceProperty(devices[1], "PrimaryUsagePage").integer, 13);
  EXPECT_EQ(hid.deviceProperty(devices[1], "PrimaryUsage").integer, 5);
  EXPECT_EQ(hid.deviceProperty(devices[1], "Product").text, "Built-in Trackpad");
  EXPECT_TRUE(hid.deviceProperty(devices[0], "Built-In").boolean);
  // The kind is checked apart from the value so that a property that is present and false is not
  // confused with an absent one.
  EXPECT_EQ(hid.deviceProperty(devices[2], "Built-In").kind, HidProperty::Kind::boolean);
  EXPECT_FALSE(hid.deviceProperty(devices[2], "Built-In").boolean);
  EXPECT_EQ(hid.deviceProperty(devices[2], "Product").text, "USB Optical Mouse");
  EXPECT_EQ(hid.deviceProperty(devices[0], "Transport").kind, HidProperty::Kind::absent);

  // A new matching replaces the old one, and copyDevices replaces what the vector held: one device
  // is left of the three.
  hid.setDeviceMatchingMultiple(manager, {HidMatch{13, 5}});
  ASSERT_TRUE(hid.copyDevices(manager, devices));
  EXPECT_EQ(devices, (std::vector<HidDevice*>{hid.handleOf(HidDeviceId::trackpadDigitizer)}));

  // Reported just like a missing matching, with false, although a matching is set and devices
  // exist.
  hid.setYieldsNoDeviceSet(true);
  EXPECT_FALSE(hid.copyDevices(manager, devices));
}

TEST_F(InputTest, PermissionPromptsShowOnlyWhileUndecided) {
  SimHidSystem& hid = desktop.hid();
  hid.setInputMonitoring(InputMonitoring::undetermined);
  // 2 stands for undetermined here, as 0 does for granted.
  EXPECT_EQ(hid.checkAccess(hidRequestTypeListenEvent), 2);
  // Prompts because the state is undetermined. The same request after the denial below stays
  // silent, so one input-monitoring line is expected.
  hid.requestAccess(hidRequestTypeListenEvent);
  hid.setInputMonitoring(InputMonitoring::denied);
  hid.requestAccess(hidRequestTypeListenEvent);
  // Trusted already, so no prompt appears; after the revoke the same call returns false and
  // prompts.
  EXPECT_TRUE(desktop.accessibility().isProcessTrustedWithPrompt());
  desktop.accessibility().revoke();
  EXPECT_FALSE(desktop.accessibility().isProcessTrustedWithPrompt());
  EXPECT_EQ(desktop.takeLines(), (Lines{"prompt input-monitoring", "prompt accessibility"}));
}

TEST_F(InputTest, ADisabledTapSeesNothingUntilItsNotificationAtTheNextWait) {
  installTap(std::uint64_t{1} << event_type::leftMouseDown);
  // Takes effect at once, but the tap hears of it at the next wait. The press in between passes
  // unseen although its type is in the drop mask.
  desktop.events().disableTaps(TapDisabledReason::userInput);
  desktop.trackpad().down(Button::left);
  EXPECT_TRUE(probe.seen.empty());

  const std::uint64_t before = desktop.clock().uptimeNanos();
  desktop.wait(100'000'000);
  // The callback switches the tap on again while handling this notification, which is why the
  // later press is dropped.
  ASSERT_EQ(probe.seen, (std::vector<EventType>{event_type::tapDisabledByUserInput}));
  EXPECT_EQ(probe.seenAt.front(), before);  // before time moved

  // The hand still holds left from before and has to let go before it can press again.
  desktop.trackpad().up(Button::left);
  desktop.trackpad().down(Button::left);
  desktop.wait(0);  // nothing more pending
  EXPECT_EQ(desktop.takeLines(),
            (Lines{"down left -> passed", "up left -> passed", "down left -> dropped"}));
  // The notification, the release and the second press; the wait of zero added nothing.
  EXPECT_EQ(probe.seen.size(), 3u);
}

TEST_F(InputTest, PostedEventsCarryThePidAndNoFlagsAndNeedAccessibility) {
  installTap(std::uint64_t{1} << event_type::mouseMoved);
  SimEventSystem& events = desktop.events();
  EventSource* source = events.sourceCreate(hidSystemState);
  Event* down = events.createKeyboardEvent(source, 105, true);
  Event* up = events.createKeyboardEvent(source, 105, false);
  // The x of 5000 lies beyond the displays on purpose, to show where clamping happens: on the
  // cursor and not in the event.
  Event* move = events.createMouseEvent(source, event_type::mouseMoved, {5000.0, 10.0}, 0);
  events.setIntegerField(move, event_field::mouseDeltaX, 150);
  events.post(hidEventTap, down);
  events.post(hidEventTap, up);
  events.post(hidEventTap, move);
  // Three events were posted but two were seen: the key-up is outside the tap's mask. Both carry
  // this process's id, where hardware events carry 0.
  EXPECT_EQ(probe.pids, (std::vector<std::int64_t>{::getpid(), ::getpid()}));
  EXPECT_EQ(events.location(move).x, 5000.0);  // the program's location is kept
  EXPECT_EQ(events.integerField(move, event_field::mouseDeltaX), 150);

  // A passed posted move takes the cursor there, clamped.
  probe.dropMask = 0;
  // The same event can be posted again, because the test still owns its reference.
  events.post(hidEventTap, move);
  EXPECT_EQ(cursor().x, 1440.0);
  EXPECT_EQ(cursor().y, 10.0);

  desktop.accessibility().revoke();
  const std::size_t seen = probe.seen.size();
  // Without accessibility the post is discarded before the taps, so the probe's count must not
  // change.
  events.post(hidEventTap, down);
  EXPECT_EQ(probe.seen.size(), seen);
  EXPECT_EQ(desktop.takeLines(),
            (Lines{"posted keydown -> passed", "posted keyup -> passed", "posted move -> dropped",
                   "posted move -> passed", "posted keydown -> discarded"}));

  // Gives back the reference from each create call. The counts of zero then show that posting left
  // no reference behind.
  for (Event* event : {down, up, move}) events.release(event);
  events.sourceRelease(source);
  EXPECT_EQ(events.liveEvents(), 0u);
  EXPECT_EQ(events.liveSources(), 0u);
}

TEST_F(InputTest, EventsLiveAsLongAsTheirReferences) {
  // The freeze keeps a dropped move alive until its follow-up has run.
  struct Keeper {
    SimEventSystem* events;
    Event* kept = nullptr;
    static Event* callback(void*, EventType, Event* event, void* userInfo) {
      auto& keeper = *static_cast<Keeper*>(userInfo);
      // The extra reference must be taken inside the callback: once it returns null, the dropped
      // event would otherwise be freed and kept would dangle.
      keeper.events->retain(event);
      keeper.kept = event;
      return nullptr;
    }
  } keeper{&desktop.events()};
  EventTap* tap = desktop.events().tapCreate(0, 0, 0, tapMask, &Keeper::callback, &keeper);
  desktop.events().addTapToMainRunLoop(tap);
  desktop.trackpad().move(7.0, 0.0);
  ASSERT_NE(keeper.kept, nullptr);
  // The one live event is the kept one. Its location is where the move would have led, 720 + 7 =
  // 727.
  EXPECT_EQ(desktop.events().liveEvents(), 1u);
  EXPECT_EQ(desktop.events().location(keeper.kept).x, 727.0);
  EXPECT_EQ(desktop.events().integerField(keeper.kept, event_field::mouseDeltaX), 7);
  // Pairs with the retain in the callback; as the last reference, it ends the event.
  desktop.events().release(keeper.kept);
  EXPECT_EQ(desktop.events().liveEvents(), 0u);
}

TEST_F(InputTest, CursorReadsWarpsAndCanBeMadeUnreadable) {
  SimEventSystem& events = desktop.events();
  ASSERT_TRUE(events.cursorPosition().has_value());
  EXPECT_EQ(events.cursorPosition()->x, 720.0);
  // A warp is clamped like a move: x stops at -1280, and y 900 becomes 800 because the left
  // display is lower.
  events.warpCursor({-2000.0, 900.0});
  EXPECT_EQ(events.cursorPosition()->x, -1280.0);
  EXPECT_EQ(events.cursorPosition()->y, 800.0);
  // From here a read gives nullopt, so callers cannot count on getting a position.
  events.setCursorReadable(false);
  EXPECT_FALSE(events.cursorPosition().has_value());
  EXPECT_TRUE(desktop.lines().empty());  // a warp prints nothing
}

}  // namespace
}  // namespace touchmute::sim
