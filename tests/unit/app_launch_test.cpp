// The launch sequence: the status item and its menu, the tap installed at once or by the
// two-second retry (never twice), the login item offered once, and the permission requests.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/unit/desktop_fixture.h"
#include "tests/unit/forwarding_hid.h"

namespace touchmute::testing {
namespace {

using Lines = std::vector<std::string>;

TEST(Launch, TrustedInstallsTheTapAtOnceWithoutPromptOrTimer) {
  AppWorld app(SimWorld::trusted());
  sim::SimDesktop& desktop = app.world.desktop;
  app.launch();

  EXPECT_NE(app.world.guard.tap(), nullptr);
  EXPECT_EQ(desktop.events().tapCount(), 1u);
  EXPECT_EQ(app.icon(), "hand.raised.fill");
  EXPECT_EQ(app.delegate.retry(), 0u);
  EXPECT_EQ(desktop.loop().pendingCount(), 0u);
  EXPECT_EQ(app.world.takeLines(), Lines{"login-item register ok"});  // and no prompt

  // A square item whose empty menu the delegate fills when it opens.
  const sim::SimStatusItem* item = desktop.statusBar().item();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item, app.delegate.item());
  EXPECT_EQ(item->length(), -2.0);
  ASSERT_EQ(item->menu(), &app.delegate.statusMenu());
  EXPECT_EQ(item->menu()->delegate(), &app.delegate);
  EXPECT_TRUE(item->menu()->items().empty());

  app.world.waitMs(60'000);
  EXPECT_EQ(desktop.events().tapCount(), 1u);
}

// Until the first successful install a tick every 2 s tries again, without a prompt; after it
// the timer is spent and no further tap is ever made. Where the system refuses the HID level,
// the tick's tap is at the session level.
TEST(Launch, RetriesEveryTwoSecondsUntilTheFirstInstallThenNeverAgain) {
  struct Case {
    const char* name;
    sim::SimDesktop::Options options;
    Lines launchLines;
    std::function<void(sim::SimDesktop&)> unblock;
    std::uint32_t location;
  };
  sim::SimDesktop::Options notTrusted;
  notTrusted.inputMonitoring = sim::InputMonitoring::granted;
  sim::SimDesktop::Options notTrustedHidRefused = notTrusted;
  notTrustedHidRefused.tapRefuseHid = true;
  sim::SimDesktop::Options refused = SimWorld::trusted();
  refused.tapRefuse = true;
  const Case cases[] = {
      {"not trusted, then granted",
       notTrusted,
       {"login-item register ok", "prompt accessibility"},
       [](sim::SimDesktop& d) { d.accessibility().grant(); },
       hidEventTap},
      {"not trusted with the HID level refused, then granted",
       notTrustedHidRefused,
       {"login-item register ok", "prompt accessibility"},
       [](sim::SimDesktop& d) { d.accessibility().grant(); },
       sessionEventTap},
      {"trusted but the tap refused, then allowed",
       refused,
       {"login-item register ok"},
       [](sim::SimDesktop& d) { d.events().setTapRefuse(false); },
       hidEventTap},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppWorld app(c.options);
    sim::SimDesktop& desktop = app.world.desktop;
    app.launch();
    EXPECT_EQ(app.world.takeLines(), c.launchLines);
    EXPECT_EQ(app.world.guard.tap(), nullptr);
    EXPECT_EQ(app.icon(), "exclamationmark.triangle");
    const TimerId retry = app.delegate.retry();
    EXPECT_TRUE(desktop.loop().isTimerValid(retry));

    app.world.waitMs(10'000);  // five ticks, all failing
    EXPECT_EQ(app.world.guard.tap(), nullptr);
    EXPECT_EQ(app.icon(), "exclamationmark.triangle");
    EXPECT_EQ(app.world.takeLines(), Lines{});  // a tick never prompts

    c.unblock(desktop);
    app.world.waitMs(1'999);
    EXPECT_EQ(app.world.guard.tap(), nullptr);
    app.world.waitMs(1);  // the sixth tick
    ASSERT_NE(app.world.guard.tap(), nullptr);
    EXPECT_EQ(desktop.events().tapLocation(app.world.guard.tap()), c.location);
    EXPECT_EQ(app.icon(), "hand.raised.fill");
    EXPECT_EQ(app.delegate.retry(), retry);
    EXPECT_FALSE(desktop.loop().isTimerValid(retry));

    app.world.waitMs(60'000);
    EXPECT_EQ(desktop.events().tapCount(), 1u);
    EXPECT_EQ(desktop.loop().pendingCount(), 0u);
    EXPECT_EQ(app.world.takeLines(), Lines{});
  }
}

TEST(Launch, OffersTheLoginItemThenAsksForInputMonitoringThenForAccessibility) {
  AppWorld app;
  app.launch();
  EXPECT_EQ(app.world.takeLines(),
            (Lines{"login-item register ok", "prompt input-monitoring", "prompt accessibility"}));
}

TEST(Launch, NoTickRunsWhileTheMenuIsOpen) {
  AppWorld app;
  sim::SimDesktop& desktop = app.world.desktop;
  app.launch();
  desktop.accessibility().grant();
  desktop.menus().openMenu();
  app.world.waitMs(10'000);
  EXPECT_EQ(app.world.guard.tap(), nullptr);

  desktop.menus().closeMenu();
  desktop.runDue();  // the overdue tick fires once, at once
  EXPECT_NE(app.world.guard.tap(), nullptr);
  EXPECT_EQ(desktop.events().tapCount(), 1u);
  EXPECT_EQ(app.icon(), "hand.raised.fill");
}

// The login item is offered on the first launch only, and registered only from /Applications/.
TEST(Launch, LoginItemOfferedOnceAndOnlyFromTheApplicationsFolder) {
  struct Case {
    const char* bundlePath;
    bool loginFail;
    Lines loginLines;
    LoginItemStatus status;
  };
  const Lines registered{"login-item register ok"};
  const Case cases[] = {
      {"/Applications/TouchMute.app", false, registered, LoginItemStatus::enabled},
      {"/Applications/Utilities/TouchMute.app", false, registered, LoginItemStatus::enabled},
      {"/Users/me/Applications/TouchMute.app", false, {}, LoginItemStatus::notRegistered},
      {"/ApplicationsX/TouchMute.app", false, {}, LoginItemStatus::notRegistered},
      {"/applications/TouchMute.app", false, {}, LoginItemStatus::notRegistered},
      {"/Users/me/Downloads/TouchMute.app", false, {}, LoginItemStatus::notRegistered},
      {"/Applications/TouchMute.app",
       true,
       {"login-item register failed"},
       LoginItemStatus::notRegistered},
  };
  auto loginLines = [](const Lines& lines) {
    Lines login;
    for (const std::string& line : lines) {
      if (line.starts_with("login-item")) login.push_back(line);
    }
    return login;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bundlePath);
    sim::testing::TempDir config;
    sim::SimDesktop::Options options;
    options.configDir = config.path();
    options.bundlePath = c.bundlePath;
    options.loginFail = c.loginFail;
    {
      AppWorld first(options);
      first.launch();
      EXPECT_EQ(loginLines(first.world.takeLines()), c.loginLines);
      EXPECT_EQ(first.world.desktop.login().status(), c.status);
      const auto offered = first.world.desktop.defaults().find("loginItemOffered");
      ASSERT_TRUE(offered.has_value());
      EXPECT_EQ(offered->value.kind, StoredValue::Kind::boolean);
      EXPECT_TRUE(offered->value.boolean);
      // The user takes the login item away again.
      first.world.desktop.login().setStatus(LoginItemStatus::notRegistered);
    }
    // Moved into /Applications, working login service: still nothing is registered.
    options.bundlePath = sim::SimBundle::defaultPath;
    options.loginFail = false;
    AppWorld second(options);
    second.launch();
    EXPECT_EQ(loginLines(second.world.takeLines()), Lines{});
    EXPECT_EQ(second.world.desktop.login().status(), LoginItemStatus::notRegistered);
  }
}

// `loginItemOffered` is read as the user defaults read a boolean, so that what a user writes
// with `defaults write` is honoured.
TEST(Launch, LoginItemOfferedReadsAsTheUserDefaultsReadABoolean) {
  struct Case {
    const char* name;
    std::function<void(sim::SimSettingsStore&)> write;
    bool offered;
  };
  const auto text = [](const char* value) {
    return [value](sim::SimSettingsStore& s) { s.setString("loginItemOffered", value); };
  };
  const Case cases[] = {
      {"YES", text("YES"), true},
      {"yes", text("yes"), true},
      {"true", text("true"), true},
      {"TRUE", text("TRUE"), true},
      {"1", text("1"), true},
      {"NO", text("NO"), false},
      {"0", text("0"), false},
      {"empty", text(""), false},
      {"2 as text", text("2"), false},
      {"integer 2", [](sim::SimSettingsStore& s) { s.setInteger("loginItemOffered", 2); }, true},
      {"integer 0", [](sim::SimSettingsStore& s) { s.setInteger("loginItemOffered", 0); }, false},
      {"false", [](sim::SimSettingsStore& s) { s.setBool("loginItemOffered", false); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::testing::TempDir config;
    sim::SimDesktop::Options options;
    options.configDir = config.path();
    AppWorld app(options);
    c.write(app.world.desktop.defaults());
    app.launch();
    Lines login;
    for (const std::string& line : app.world.takeLines()) {
      if (line.starts_with("login-item")) login.push_back(line);
    }
    EXPECT_EQ(login, c.offered ? Lines{} : Lines{"login-item register ok"});
  }
}

// Counts the Input Monitoring requests the program makes, whatever the system shows for them.
class CountingHid final : public ForwardingHid {
 public:
  using ForwardingHid::ForwardingHid;

  void requestAccess(std::uint32_t requestType) override {
    ++requests;
    ForwardingHid::requestAccess(requestType);
  }

  int requests = 0;
};

TEST(Launch, InputMonitoringIsRequestedOnlyWhenNotGranted) {
  struct Case {
    sim::InputMonitoring access;
    int requests;
    Lines lines;
  };
  const Case cases[] = {
      {sim::InputMonitoring::granted, 0, {"login-item register ok"}},
      {sim::InputMonitoring::denied, 1, {"login-item register ok"}},
      {sim::InputMonitoring::undetermined,
       1,
       {"login-item register ok", "prompt input-monitoring"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.access));
    sim::SimDesktop::Options options = SimWorld::trusted();
    options.inputMonitoring = c.access;
    SimWorld world(options);
    CountingHid hid(world.desktop.hid());
    const Platform platform = world.desktop.platform();
    Guard guard(GuardServices{platform.events, platform.loop, platform.uptime, platform.defaults,
                              &hid, platform.trust});
    SharedGuardStandIn standIn(guard);
    AppDelegate delegate(world.appServices());
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(hid.requests, c.requests);
    EXPECT_EQ(world.takeLines(), c.lines);

    // Never asked again, not even by the tap's installation or a freeze.
    world.keyboard().key();
    world.waitMs(10'000);
    EXPECT_EQ(hid.requests, c.requests);
  }
}

}  // namespace
}  // namespace touchmute::testing
