// The process entry on the simulated desktop: the order of its start-up steps, the launch it
// leads to, a SIGUSR1 answered by the self-test, and Quit ending the event loop.
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/entry.h"
#include "tests/unit/desktop_fixture.h"

namespace touchmute::testing {
namespace {

using Lines = std::vector<std::string>;

// The entry's calls to the signal and application services, in order.
using Journal = std::vector<std::string>;

class RecordingSource final : public SignalSource {
 public:
  RecordingSource(std::unique_ptr<SignalSource> source, Journal& journal)
      : source_(std::move(source)), journal_(journal) {}

  void setEventHandler(std::function<void()> handler) override {
    journal_.push_back("setEventHandler");
    source_->setEventHandler(std::move(handler));
  }
  void resume() override {
    journal_.push_back("resume");
    source_->resume();
  }

 private:
  std::unique_ptr<SignalSource> source_;
  Journal& journal_;
};

class RecordingSignals final : public SignalServices {
 public:
  RecordingSignals(SignalServices& signals, Journal& journal)
      : signals_(signals), journal_(journal) {}

  int usr1() override { return signals_.usr1(); }
  void ignore(int signal) override {
    journal_.push_back("ignore " + std::to_string(signal));
    signals_.ignore(signal);
  }
  std::unique_ptr<SignalSource> makeSource(int signal) override {
    journal_.push_back("makeSource " + std::to_string(signal));
    return std::make_unique<RecordingSource>(signals_.makeSource(signal), journal_);
  }

 private:
  SignalServices& signals_;
  Journal& journal_;
};

// Also points the diagnostics back into the test's directory as the event loop starts, since
// the entry binds them to their real paths.
class RecordingApplication final : public Application {
 public:
  RecordingApplication(SimWorld& world, Journal& journal) : world_(world), journal_(journal) {}

  void setDelegate(ApplicationDelegate* newDelegate) override {
    journal_.push_back("setDelegate");
    delegateSet = newDelegate;
    world_.desktop.application().setDelegate(newDelegate);
  }
  bool setActivationPolicy(int policy) override {
    journal_.push_back("setActivationPolicy " + std::to_string(policy));
    return world_.desktop.application().setActivationPolicy(policy);
  }
  void run() override {
    journal_.push_back("run");
    world_.bindDiagnostics();
    world_.desktop.application().run();
  }
  void terminate() override { world_.desktop.application().terminate(); }

  ApplicationDelegate* delegateSet = nullptr;

 private:
  SimWorld& world_;
  Journal& journal_;
};

// The entry's process-wide objects are never released in production; a test lets them go, so
// that nothing outlives it.
struct EntryGlobalsRelease final {
  EntryGlobalsRelease() = default;
  EntryGlobalsRelease(const EntryGlobalsRelease&) = delete;
  EntryGlobalsRelease& operator=(const EntryGlobalsRelease&) = delete;
  ~EntryGlobalsRelease() {
    delete delegate;
    delegate = nullptr;
    delete selfTest;
    selfTest = nullptr;
    app = nullptr;
    Guard::useSharedServices(GuardServices{});
  }
};

TEST(Entry, StartsInOrderLaunchesAnswersSigusr1AndReturnsZeroAfterQuit) {
  SimWorld world(SimWorld::trusted());
  sim::SimDesktop& desktop = world.desktop;
  Journal journal;
  RecordingSignals signals(desktop.signals(), journal);
  RecordingApplication application(world, journal);
  Platform platform = desktop.platform();
  platform.signals = &signals;
  platform.application = &application;
  const EntryGlobalsRelease release;
  debugLines = 7;

  int driverRuns = 0;
  desktop.application().setDriver([&] {
    ++driverRuns;
    EXPECT_EQ(debugLines, 0);
    // Launched: the delegate is the global one and it drew its item.
    ASSERT_NE(delegate, nullptr);
    EXPECT_EQ(application.delegateSet, delegate);
    EXPECT_EQ(app, &application);
    EXPECT_NE(selfTest, nullptr);
    EXPECT_EQ(desktop.application().activationPolicy(), activationPolicyAccessory);
    EXPECT_EQ(desktop.statusBar().iconName(), "hand.raised.fill");
    EXPECT_NE(world.guard.tap(), nullptr);

    struct sigaction disposition {};
    ASSERT_EQ(::sigaction(SIGUSR1, nullptr, &disposition), 0);
    EXPECT_EQ(disposition.sa_handler, SIG_IGN);
    world.takeLines();
    ASSERT_EQ(std::raise(SIGUSR1), 0);
    desktop.runDue();
    world.waitMs(250);
    EXPECT_EQ(world.takeLines(), (Lines{"posted keydown -> passed", "posted keyup -> passed",
                                        "posted move -> dropped"}));
    EXPECT_EQ(SimWorld::readFile(world.reportPath()),
              "start=(720.0, 450.0) after=(720.0, 450.0) held=1 trusted=true\n");

    // The user quits three seconds on; the loop ends there.
    desktop.loop().asyncAfter(3.0, [&] { desktop.menus().choose("Quit TouchMute"); });
    for (int second = 0; second < 60 && !desktop.application().terminated(); ++second) {
      world.waitMs(1'000);
    }
  });

  EXPECT_EQ(touchmuteMain(platform), 0);
  EXPECT_EQ(driverRuns, 1);
  EXPECT_TRUE(desktop.application().terminated());
  EXPECT_EQ(world.takeLines(), Lines{"quit"});
  const std::string usr1 = std::to_string(SIGUSR1);
  EXPECT_EQ(journal, (Journal{"ignore " + usr1, "makeSource " + usr1, "setEventHandler", "resume",
                              "setDelegate", "setActivationPolicy 1", "run"}));
}

}  // namespace
}  // namespace touchmute::testing
