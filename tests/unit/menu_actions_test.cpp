// The menu's actions, chosen as the user chooses them: each changes one thing, the switches
// alternate, turning the guard or the freeze off ends a freeze at once, and the login item is
// registered or unregistered by its status with failures dropped.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/unit/desktop_fixture.h"

namespace touchmute::testing {
namespace {

using Lines = std::vector<std::string>;

// An absent key and a value of another type both give nullopt, so comparing the result with false
// passes only when a real boolean false is stored. An integer 0 would not pass.
std::optional<bool> storedBool(AppWorld& app, const char* key) {
  const auto entry = app.world.desktop.defaults().find(key);
  if (!entry || entry->value.kind != StoredValue::Kind::boolean) return std::nullopt;
  return entry->value.boolean;
}

class MenuActions : public ::testing::Test {
 protected:
  // Trusted, and launched once before, so that launching registers nothing.
  MenuActions() {
    app.world.desktop.defaults().setBool("loginItemOffered", true);
    app.launch();
    // Drains what launching printed, so a later takeLines() holds only the lines the test's own
    // actions caused.
    app.world.takeLines();
  }

  // An empty result means the item was chosen. A value means the choice was refused, as for a
  // title not in the menu, which is why the tests assert nullopt before they look at effects.
  std::optional<std::string> choose(const char* title) {
    return app.world.desktop.menus().choose(title);
  }
  bool frozen() const { return app.world.guard.frozenAt().has_value(); }
  // frozen() asks the guard and this asks the simulated device, so a freeze that ends in the
  // guard's state but leaves the trackpad held still fails a test.
  bool trackpadSeized() {
    return app.world.desktop.hid().isSeized(sim::HidDeviceId::trackpadPointer);
  }

  AppWorld app{SimWorld::trusted()};
};

TEST_F(MenuActions, EachSwitchFlipsItsOwnSettingAndBackAgain) {
  struct Case {
    const char* title;
    const char* key;
    const char* iconAfterFirst;
  };
  const Case cases[] = {
      {"Ignore Clicks While Typing", "enabled", "hand.raised.slash"},
      {"Also Ignore Scrolling & Gestures", "blockScroll", "hand.raised.fill"},
      {"Also Freeze Cursor", "blockCursor", "hand.raised.fill"},
  };
  // The delay's key is listed although no row flips it, so a switch that also wrote the delay
  // would be caught.
  const char* switches[] = {"enabled", "blockScroll", "blockCursor", "windowMs"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Nothing is stored yet and an absent switch counts as on, so the first choice stores false
    // and the second stores true.
    ASSERT_EQ(choose(c.title), std::nullopt);
    EXPECT_EQ(storedBool(app, c.key), false);
    EXPECT_EQ(app.icon(), c.iconAfterFirst);
    for (const char* other : switches) {
      if (std::string(other) != c.key) {
        // The other keys must stay absent, not merely keep their meaning: an action that wrote its
        // neighbours' defaults back would fail here.
        EXPECT_FALSE(app.world.desktop.defaults().find(other).has_value()) << other;
      }
    }
    ASSERT_EQ(choose(c.title), std::nullopt);
    EXPECT_EQ(storedBool(app, c.key), true);
    EXPECT_EQ(app.icon(), "hand.raised.fill");
    // The second choice leaves true stored. Without this removal the next row would find the key
    // and fail its check that the other keys are absent.
    app.world.desktop.defaults().remove(c.key);
  }
  EXPECT_EQ(app.world.takeLines(), Lines{});  // no action shows anything
}

// A freeze under way: the master switch and the freeze switch end it at once and for good (the
// thaw is cancelled and the trackpad let go); the scrolling switch leaves it running.
TEST_F(MenuActions, TurningTheGuardOrTheFreezeOffEndsAFreeze) {
  struct Case {
    const char* title;
    bool ends;
  };
  const Case cases[] = {
      {"Ignore Clicks While Typing", true},
      {"Also Freeze Cursor", true},
      {"Also Ignore Scrolling & Gestures", false},
  };
  // The rows share one app, so each must leave its switch on and the freeze over before the next
  // key press.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    app.world.keyboard().key();
    ASSERT_TRUE(frozen());
    ASSERT_TRUE(trackpadSeized());
    // 100 ms into the 500 ms window, so 400 ms of the freeze remain when the switch is chosen.
    app.world.waitMs(100);

    ASSERT_EQ(choose(c.title), std::nullopt);
    EXPECT_EQ(frozen(), !c.ends);
    EXPECT_EQ(trackpadSeized(), !c.ends);
    // The one pending task is the thaw. A count of 0 shows that it was cancelled, not left to fire
    // later.
    EXPECT_EQ(app.world.desktop.loop().pendingCount(), c.ends ? 0u : 1u);

    // Back on: a freeze that ended does not come back.
    ASSERT_EQ(choose(c.title), std::nullopt);
    EXPECT_EQ(frozen(), !c.ends);
    // Longer than the 400 ms left, so the freeze that the scrolling switch left running now ends
    // through its own thaw.
    app.world.waitMs(1'000);
    EXPECT_FALSE(frozen());
    EXPECT_FALSE(trackpadSeized());
  }
}

TEST_F(MenuActions, ChoosingADelayStoresItsLength) {
  ASSERT_EQ(app.world.desktop.menus().choose("Delay After Typing", "1.5 s"), std::nullopt);
  const auto stored = app.world.desktop.defaults().find("windowMs");
  ASSERT_TRUE(stored.has_value());
  // The kind matters as well as the number: a delay stored as text is ignored and 500 ms is used.
  EXPECT_EQ(stored->value.kind, StoredValue::Kind::integer);
  EXPECT_EQ(stored->value.integer, 1500);
  Lines checked;
  for (const std::string& line : app.shownMenu()) {
    // The four leading spaces pick out submenu entries, so the checked switches above are skipped.
    // Comparing the whole list also catches a second checkmark.
    if (line.starts_with("    [x]")) checked.push_back(line);
  }
  EXPECT_EQ(checked, Lines{"    [x] 1.5 s"});

  // Whatever the sending item carries is stored; no range check.
  MenuItem odd;
  odd.tag = -7;
  // No menu entry carries such a tag, so the delegate is called directly.
  app.delegate.perform(MenuAction::setWindow, odd);
  EXPECT_EQ(app.world.guard.windowMs(), -7);
}

TEST_F(MenuActions, ANewDelayLeavesTheFreezeUnderWayItsEnd) {
  app.world.keyboard().key();  // 500 ms window
  ASSERT_EQ(app.world.desktop.menus().choose("Delay After Typing", "10 s"), std::nullopt);
  // 499 ms and then 1 ms test both sides of the old 500 ms end. Had the new delay moved the thaw,
  // the cursor would still be frozen at 500 ms.
  app.world.waitMs(499);
  EXPECT_TRUE(frozen());
  app.world.waitMs(1);
  EXPECT_FALSE(frozen());

  app.world.keyboard().key();  // the next key takes the new length
  app.world.waitMs(9'999);
  EXPECT_TRUE(frozen());
  app.world.waitMs(1);
  EXPECT_FALSE(frozen());
}

TEST_F(MenuActions, LaunchAtLoginRegistersOrUnregistersByStatus) {
  struct Case {
    LoginItemStatus before;
    bool failing;
    const char* line;
    LoginItemStatus after;
  };
  // Only the enabled status leads to unregistering; the others register. A failing call leaves the
  // status as it was.
  const Case cases[] = {
      {LoginItemStatus::enabled, false, "login-item unregister ok", LoginItemStatus::notRegistered},
      {LoginItemStatus::notRegistered, false, "login-item register ok", LoginItemStatus::enabled},
      {LoginItemStatus::requiresApproval, false, "login-item register ok",
       LoginItemStatus::enabled},
      {LoginItemStatus::notFound, false, "login-item register ok", LoginItemStatus::enabled},
      {LoginItemStatus::enabled, true, "login-item unregister failed", LoginItemStatus::enabled},
      {LoginItemStatus::notRegistered, true, "login-item register failed",
       LoginItemStatus::notRegistered},
      {LoginItemStatus::requiresApproval, true, "login-item register failed",
       LoginItemStatus::requiresApproval},
  };
  sim::SimLoginItems& login = app.world.desktop.login();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Several rows expect the same line, so the earlier status is traced too, to tell them apart.
    SCOPED_TRACE(static_cast<int>(c.before));
    login.setStatus(c.before);
    login.setFailing(c.failing);
    ASSERT_EQ(choose("Launch at Login"), std::nullopt);
    // Exactly one line is expected, also for a failure, so an error shown to the user would fail
    // the test.
    EXPECT_EQ(app.world.takeLines(), Lines{c.line});
    EXPECT_EQ(login.status(), c.after);
    const Lines menu = app.shownMenu();
    // The size is unsigned, so a menu shorter than three lines would make the index below wrap
    // around.
    ASSERT_GE(menu.size(), 3u);
    // The printed menu ends with the login item, the Quit entry and an empty line, which puts the
    // login item third from the end.
    EXPECT_EQ(menu[menu.size() - 3],
              c.after == LoginItemStatus::enabled ? "[x] Launch at Login" : "[ ] Launch at Login");
  }
}

TEST(MenuActionsBeforeLaunch, LaunchAtLoginLeavesTheFirstLaunchFlagAlone) {
  AppWorld app(SimWorld::trusted());
  // The app was never launched, so there is no menu to choose from and the delegate is called
  // directly. The first call registers and the second, finding the item enabled, unregisters.
  app.delegate.toggleLogin();
  app.delegate.toggleLogin();
  EXPECT_EQ(app.world.takeLines(), (Lines{"login-item register ok", "login-item unregister ok"}));
  EXPECT_EQ(app.world.desktop.login().status(), LoginItemStatus::notRegistered);
  EXPECT_FALSE(app.world.desktop.defaults().find("loginItemOffered").has_value());
}

TEST(MenuActionsBeforeLaunch, ThePermissionEntryOpensTheAccessibilityPane) {
  const std::string link =
      "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
  // Pins the length of the long literal, so that a slip in editing it shows up here.
  EXPECT_EQ(link.size(), 77u);
  AppWorld app;
  app.launch();
  app.world.takeLines();
  ASSERT_EQ(app.world.desktop.menus().choose("Needs Accessibility permission\u2026"), std::nullopt);
  EXPECT_EQ(app.world.takeLines(), Lines{"open " + link});
  // Opening the pane grants nothing by itself: the tap is still missing and the icon still shows
  // the triangle.
  EXPECT_EQ(app.world.guard.tap(), nullptr);
  EXPECT_EQ(app.icon(), "exclamationmark.triangle");
}

}  // namespace
}  // namespace touchmute::testing
