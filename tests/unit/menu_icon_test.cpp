// The status item's icon: derived afresh from the tap and `enabled` at each redraw, redrawn only
// at launch, after the tap's installation and by the master switch, and never through a
// missing button.
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/unit/desktop_fixture.h"

namespace touchmute::testing {
namespace {

TEST(StatusIcon, ShowsTheTapAndTheMasterSwitchAsStored) {
  struct Case {
    const char* name;
    bool trusted;
    std::function<void(sim::SimSettingsStore&)> store;
    const char* icon;
  };
  const Case cases[] = {
      {"no tap", false, [](sim::SimSettingsStore&) {}, "exclamationmark.triangle"},
      {"no tap, paused", false, [](sim::SimSettingsStore& s) { s.setBool("enabled", false); },
       "exclamationmark.triangle"},
      {"tap, enabled absent", true, [](sim::SimSettingsStore&) {}, "hand.raised.fill"},
      {"tap, enabled off", true, [](sim::SimSettingsStore& s) { s.setBool("enabled", false); },
       "hand.raised.slash"},
      {"tap, enabled 0", true, [](sim::SimSettingsStore& s) { s.setInteger("enabled", 0); },
       "hand.raised.slash"},
      {"tap, enabled as text", true, [](sim::SimSettingsStore& s) { s.setString("enabled", "no"); },
       "hand.raised.fill"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppWorld app(c.trusted ? SimWorld::trusted() : sim::SimDesktop::Options{});
    c.store(app.world.desktop.defaults());
    app.launch();
    EXPECT_EQ(app.icon(), c.icon);
    const auto& image = app.world.desktop.statusBar().item()->shownButton().image();
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->accessibilityDescription, "TouchMute");
  }
}

TEST(StatusIcon, TheMasterSwitchKeepsTheTriangleUntilTheTapIsThere) {
  AppWorld app;
  app.launch();
  app.delegate.toggle();
  EXPECT_FALSE(app.world.guard.enabled());
  EXPECT_EQ(app.icon(), "exclamationmark.triangle");

  // Installed by the tick while paused: the paused hand, then the switch works on the icon.
  app.world.desktop.accessibility().grant();
  app.world.waitMs(2'000);
  EXPECT_EQ(app.icon(), "hand.raised.slash");
  app.delegate.toggle();
  EXPECT_EQ(app.icon(), "hand.raised.fill");
  app.delegate.toggle();
  EXPECT_EQ(app.icon(), "hand.raised.slash");
}

// Another process pauses the guard behind the program's back: only the master switch shows it,
// so any other action that redrew the icon would show the paused hand early.
TEST(StatusIcon, NoOtherActionRedrawsTheIcon) {
  AppWorld app(SimWorld::trusted());
  sim::SimDesktop& desktop = app.world.desktop;
  app.launch();
  desktop.defaults().setBool("enabled", false);

  ASSERT_EQ(desktop.menus().choose("Also Ignore Scrolling & Gestures"), std::nullopt);
  ASSERT_EQ(desktop.menus().choose("Also Freeze Cursor"), std::nullopt);
  ASSERT_EQ(desktop.menus().choose("Delay After Typing", "1 s"), std::nullopt);
  ASSERT_EQ(desktop.menus().choose("Launch at Login"), std::nullopt);
  app.shownMenu();
  app.world.keyboard().key();
  app.world.waitMs(5'000);
  EXPECT_EQ(app.icon(), "hand.raised.fill");

  ASSERT_EQ(desktop.menus().choose("Ignore Clicks While Typing"), std::nullopt);  // on again
  EXPECT_EQ(app.icon(), "hand.raised.fill");
  ASSERT_EQ(desktop.menus().choose("Ignore Clicks While Typing"), std::nullopt);
  EXPECT_EQ(app.icon(), "hand.raised.slash");
}

TEST(StatusIcon, AnItemWithoutAButtonIsLeftAlone) {
  {
    SCOPED_TRACE("no button from the start");
    AppWorld app;
    app.world.desktop.statusBar().setItemsWithoutButton(true);
    app.launch();
    EXPECT_EQ(app.icon(), std::nullopt);
    app.delegate.toggle();
    app.world.desktop.accessibility().grant();
    app.world.waitMs(2'000);  // installed by the tick, which redraws nothing either
    EXPECT_NE(app.world.guard.tap(), nullptr);
    EXPECT_EQ(app.icon(), std::nullopt);
  }
  {
    SCOPED_TRACE("the button goes after launch");
    AppWorld app(SimWorld::trusted());
    app.launch();
    app.world.desktop.statusBar().setItemsWithoutButton(true);
    app.delegate.toggle();
    EXPECT_FALSE(app.world.guard.enabled());
    EXPECT_EQ(app.icon(), "hand.raised.fill");
  }
}

}  // namespace
}  // namespace touchmute::testing
