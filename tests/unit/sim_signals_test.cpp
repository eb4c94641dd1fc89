/*
 * Raises real SIGUSR1 signals in the test process and checks that a signal source turns them into
 * handler calls on the simulated desktop's loop. A source needs a handler and a resume, and the
 * handler then runs when runDue turns the loop.
 */
#include <csignal>

#include <gtest/gtest.h>

#include "platform/sim/desktop.h"
#include "sim_temp_dir.h"

namespace touchmute::sim {
namespace {

class SignalsTest : public ::testing::Test {
 protected:
  static SimDesktop::Options options(const std::string& dir) {
    SimDesktop::Options o;
    o.configDir = dir;
    return o;
  }

  testing::TempDir dir;
  SimDesktop desktop{options(dir.path())};
};

TEST_F(SignalsTest, ABurstOfRealSignalsRunsTheHandlerOnceAsAQueuedBlock) {
  SimSignals& signals = desktop.signals();
  EXPECT_EQ(signals.usr1(), SIGUSR1);
  signals.ignore(signals.usr1());
  auto source = signals.makeSource(signals.usr1());
  int runs = 0;
  source->setEventHandler([&] { ++runs; });
  source->resume();

  ASSERT_EQ(std::raise(SIGUSR1), 0);
  // raise returns only after the signal has been handled, so both have arrived before the loop
  // turns and merge into one run.
  ASSERT_EQ(std::raise(SIGUSR1), 0);
  EXPECT_EQ(runs, 0);  // never in signal context
  desktop.runDue();
  EXPECT_EQ(runs, 1);

  ASSERT_EQ(std::raise(SIGUSR1), 0);
  desktop.runDue();
  EXPECT_EQ(runs, 2);
}

TEST_F(SignalsTest, ASignalBeforeResumeWaitsForIt) {
  auto source = desktop.signals().makeSource(SIGUSR1);
  int runs = 0;
  source->setEventHandler([&] { ++runs; });
  ASSERT_EQ(std::raise(SIGUSR1), 0);
  desktop.runDue();
  EXPECT_EQ(runs, 0);
  source->resume();
  desktop.runDue();
  EXPECT_EQ(runs, 1);
}

TEST_F(SignalsTest, TheHandlerRunsEvenWhileAMenuIsTracked) {
  auto source = desktop.signals().makeSource(SIGUSR1);
  int runs = 0;
  source->setEventHandler([&] { ++runs; });
  source->resume();
  // A timer limited to the default mode would be held back here; the signal's block must not be.
  desktop.loop().enterMode(RunLoopMode::eventTracking);
  ASSERT_EQ(std::raise(SIGUSR1), 0);
  desktop.runDue();
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace touchmute::sim
