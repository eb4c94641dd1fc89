// The status menu: rebuilt from the live state before every opening, with the permission entry
// only while the tap is missing, the delay submenu and its one checkmark, the counters, the login
// item's state, and every action but Quit aimed at the delegate.
#include <charconv>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "menu/status_menu.h"
#include "tests/unit/desktop_fixture.h"

namespace touchmute::testing {
namespace {

using Lines = std::vector<std::string>;

// The menu for a trusted app with no settings stored, Finder in front and no login item. Other
// tests index into these 22 strings: the counters are 17 and 18, the login item is 19, and the
// empty last string counts towards the size. It is returned by value, so a caller may insert
// lines.
Lines menuWithTap() {
  return {"[x] Ignore Clicks While Typing",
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
          "[ ] Off While Using \u201CFinder\u201D",
          "---",
          "[ ] Clicks blocked since launch: 0 (disabled)",
          "[ ] Cursor moves held: 0 (disabled)",
          "[ ] Launch at Login",
          "[ ] Quit TouchMute \u2318q",
          ""};
}

// Launched from outside /Applications, so that no login item is registered.
sim::SimDesktop::Options outsideApplications(sim::SimDesktop::Options options) {
  // Only the path changes, so the caller's choice of trusted or not is kept. A registered login
  // item would show as checked and no longer match menuWithTap().
  options.bundlePath = "/Users/me/Downloads/TouchMute.app";
  return options;
}

TEST(StatusMenu, WithAndWithoutTheTapAndOnlyOnOpening) {
  AppWorld withTap(outsideApplications(SimWorld::trusted()));
  withTap.launch();
  EXPECT_EQ(withTap.shownMenu(), menuWithTap());

  AppWorld without(outsideApplications({}));
  without.launch();
  EXPECT_TRUE(without.delegate.statusMenu().items().empty());  // filled only when it opens
  Lines expected = menuWithTap();
  // The permission entry comes with its own separator, so everything below it moves down by two
  // places.
  expected.insert(expected.begin(), {"[ ] Needs Accessibility permission\u2026", "---"});
  EXPECT_EQ(without.shownMenu(), expected);

  // Once the tick installs the tap, the next opening drops the permission entry.
  without.world.desktop.accessibility().grant();
  // Granting the permission does not install the tap at once; the wait gives the tick time to
  // notice it.
  without.world.waitMs(2'000);
  EXPECT_EQ(without.shownMenu(), menuWithTap());
}

TEST(StatusMenu, OpeningTwiceGivesTheSameMenu) {
  AppWorld app(outsideApplications({}));
  app.launch();
  const Lines first = app.shownMenu();
  EXPECT_EQ(app.shownMenu(), first);
  // A rebuild that did not clear the old items first would double these counts. The delay submenu
  // counts as one item here, and its eleven entries are held in its own menu at index 5, after the
  // permission entry, its separator and the three switches.
  EXPECT_EQ(app.delegate.statusMenu().items().size(), 12u);
  EXPECT_EQ(app.delegate.statusMenu().items()[5].submenu->items().size(), 11u);
}

// The entries that carry a checkmark, for the settings as stored.
TEST(StatusMenu, StatesFollowTheStoredSettings) {
  struct Case {
    const char* name;
    std::function<void(sim::SimSettingsStore&)> store;
    Lines checked;
  };
  // For the switches an integer counts by whether it is zero, so 0 is off and 7 is on, while text
  // is ignored and leaves the switch on. A delay stored as text falls back to 500 ms. A stored 600
  // ms is kept but matches no entry, so no delay is checked.
  const Case cases[] = {
      {"all absent",
       [](sim::SimSettingsStore&) {},
       {"[x] Ignore Clicks While Typing", "[x] Also Ignore Scrolling & Gestures",
        "[x] Also Freeze Cursor", "    [x] 500 ms"}},
      {"all off, 2000 ms",
       [](sim::SimSettingsStore& s) {
         s.setBool("enabled", false);
         s.setBool("blockScroll", false);
         s.setBool("blockCursor", false);
         s.setInteger("windowMs", 2000);
       },
       {"    [x] 2 s"}},
      {"wrongly typed",
       [](sim::SimSettingsStore& s) {
         s.setString("enabled", "false");
         s.setInteger("blockScroll", 0);
         s.setInteger("blockCursor", 7);
         s.setString("windowMs", "2000");
       },
       {"[x] Ignore Clicks While Typing", "[x] Also Freeze Cursor", "    [x] 500 ms"}},
      {"a length not offered",
       [](sim::SimSettingsStore& s) { s.setInteger("windowMs", 600); },
       {"[x] Ignore Clicks While Typing", "[x] Also Ignore Scrolling & Gestures",
        "[x] Also Freeze Cursor"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppWorld app(outsideApplications(SimWorld::trusted()));
    app.launch();
    // Stored after launch, so the menu passes only if it reads the settings on opening and not
    // from values kept since launch.
    c.store(app.world.desktop.defaults());
    Lines checked;
    for (const std::string& line : app.shownMenu()) {
      // Searches the whole line, because submenu entries have four spaces before their mark.
      if (line.find("[x]") != std::string::npos) checked.push_back(line);
    }
    EXPECT_EQ(checked, c.checked);
  }
}

TEST(StatusMenu, DelayTitles) {
  // Below 1000, negatives included, the title is in milliseconds. Whole seconds have no decimal
  // and other lengths have one, which is why 1000 gives "1 s" but 1001 gives "1.0 s".
  const std::pair<std::int64_t, const char*> cases[] = {
      {250, "250 ms"}, {999, "999 ms"},     {1000, "1 s"},     {1001, "1.0 s"},
      {1050, "1.1 s"}, {1500, "1.5 s"},     {7500, "7.5 s"},   {10000, "10 s"},
      {0, "0 ms"},     {-1500, "-1500 ms"}, {120000, "120 s"},
  };
  for (const auto& [milliseconds, title] : cases) {
    EXPECT_EQ(delayTitle(milliseconds), title) << milliseconds;
  }
  // The titles round as the standard library's fixed form of the seconds does.
  for (std::int64_t milliseconds = 1001; milliseconds < 30000; ++milliseconds) {
    // Whole seconds are titled without a decimal, so the fixed form, which would give "2.0", does
    // not apply to them.
    if (milliseconds % 1000 == 0) continue;
    char seconds[32];
    // The division's binary result decides the rounding: 1.05 is held slightly above its decimal
    // value and gives 1.1, while 1.15 is held slightly below and also gives 1.1. Adding half a
    // tenth in whole milliseconds would turn 1150 into 1.2. to_chars writes no terminator, so the
    // string is built up to the returned end.
    const auto end =
        std::to_chars(seconds, seconds + sizeof seconds, static_cast<double>(milliseconds) / 1000.0,
                      std::chars_format::fixed, 1)
            .ptr;
    ASSERT_EQ(delayTitle(milliseconds), std::string(seconds, end) + " s");
  }
}

TEST(StatusMenu, CountersAreShownAsTheyStandAndCannotBeChosen) {
  AppWorld app(outsideApplications(SimWorld::trusted()));
  app.launch();
  app.world.guard.setBlockedCount(42);
  app.world.guard.setMovesFrozen(1234567);
  const Lines shown = app.shownMenu();
  // Guards the fixed indices below, which hold only for the menu without the permission entry.
  ASSERT_EQ(shown.size(), menuWithTap().size());
  EXPECT_EQ(shown[17], "[ ] Clicks blocked since launch: 42 (disabled)");
  EXPECT_EQ(shown[18], "[ ] Cursor moves held: 1234567 (disabled)");

  sim::SimMenuHost& menus = app.world.desktop.menus();
  // The titles are given without the mark and the "(disabled)" that printing adds. Both stand in
  // the menu, as checked above, so a returned value means the choice was refused because the entry
  // is disabled.
  EXPECT_TRUE(menus.choose("Clicks blocked since launch: 42").has_value());
  EXPECT_TRUE(menus.choose("Cursor moves held: 1234567").has_value());
}

TEST(StatusMenu, LaunchAtLoginIsOnOnlyWhenTheItemIsEnabled) {
  const std::pair<LoginItemStatus, const char*> cases[] = {
      {LoginItemStatus::enabled, "[x] Launch at Login"},
      {LoginItemStatus::notRegistered, "[ ] Launch at Login"},
      {LoginItemStatus::requiresApproval, "[ ] Launch at Login"},
      {LoginItemStatus::notFound, "[ ] Launch at Login"},
  };
  for (const auto& [status, line] : cases) {
    SCOPED_TRACE(line);
    AppWorld app(outsideApplications(SimWorld::trusted()));
    app.launch();
    // Set after launch, so the mark must come from the status at opening. An item awaiting
    // approval is unchecked, which agrees with the action: choosing it then registers instead of
    // unregistering.
    app.world.desktop.login().setStatus(status);
    const Lines shown = app.shownMenu();
    ASSERT_EQ(shown.size(), menuWithTap().size());
    EXPECT_EQ(shown[19], line);
  }
}

// What the printed menu cannot show: actions, targets, tags and the Quit item's wiring.
TEST(StatusMenu, EveryActionButQuitGoesToTheDelegate) {
  AppWorld app(outsideApplications({}));
  app.launch();
  // The items exist only once the menu opens. Launching without the permission brings in the
  // permission entry too, so all twelve items are covered.
  app.world.desktop.menus().openMenu();
  const std::vector<MenuItem>& items = app.delegate.statusMenu().items();
  struct Expected {
    const char* title;
    MenuAction action;
    bool targetsDelegate;
  };
  const Expected expected[] = {
      {"Needs Accessibility permission\u2026", MenuAction::openAX, true},
      {"", MenuAction::none, false},
      {"Ignore Clicks While Typing", MenuAction::toggle, true},
      {"Also Ignore Scrolling & Gestures", MenuAction::toggleScroll, true},
      {"Also Freeze Cursor", MenuAction::toggleCursor, true},
      {"Delay After Typing", MenuAction::none, false},
      {"Off While Using \u201CFinder\u201D", MenuAction::toggleExcluded, true},
      {"", MenuAction::none, false},
      {"Clicks blocked since launch: 0", MenuAction::none, false},
      {"Cursor moves held: 0", MenuAction::none, false},
      {"Launch at Login", MenuAction::toggleLogin, true},
      {"Quit TouchMute", MenuAction::terminate, false},
  };
  ASSERT_EQ(items.size(), std::size(expected));
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(items[i].separator, i == 1 || i == 7);
    EXPECT_EQ(items[i].title, expected[i].title);
    EXPECT_EQ(items[i].action, expected[i].action);
    // Quit has an action but no target, because the application handles it and not the delegate.
    EXPECT_EQ(items[i].target, expected[i].targetsDelegate ? &app.delegate : nullptr);
    EXPECT_EQ(items[i].keyEquivalent, i == 11 ? "q" : "");
    // Tags carry meaning only in the delay submenu, so each top-level item keeps 0.
    EXPECT_EQ(items[i].tag, 0);
    EXPECT_EQ(items[i].submenu != nullptr, i == 5);
    // The item carries the application's identifier itself, so choosing it acts on the application
    // it names even if another has come to the front since.
    EXPECT_EQ(items[i].bundleId, i == 6 ? "com.apple.finder" : "");
  }

  const std::vector<MenuItem>& delays = items[5].submenu->items();
  ASSERT_EQ(delays.size(), app.delegate.windows().size());
  for (std::size_t i = 0; i < delays.size(); ++i) {
    SCOPED_TRACE(delays[i].title);
    EXPECT_EQ(delays[i].action, MenuAction::setWindow);
    EXPECT_EQ(delays[i].target, &app.delegate);
    // The tag is the length in milliseconds that setWindow stores, so a tag out of step with its
    // title would set a different delay from the one shown.
    EXPECT_EQ(delays[i].tag, app.delegate.windows()[i]);
    EXPECT_EQ(delays[i].title, delayTitle(app.delegate.windows()[i]));
    EXPECT_TRUE(delays[i].keyEquivalent.empty());
    EXPECT_TRUE(delays[i].enabled);
  }

  // Quit reaches the application, which terminates.
  app.world.desktop.menus().closeMenu();
  app.world.takeLines();
  ASSERT_EQ(app.world.desktop.menus().choose("Quit TouchMute"), std::nullopt);
  EXPECT_TRUE(app.world.desktop.application().terminated());
  EXPECT_EQ(app.world.takeLines(), Lines{"quit"});
}

}  // namespace
}  // namespace touchmute::testing
