// Valid outputs pass: real recordings passed through unchanged, and outputs a correct filter
// writes when it hides, freezes, palms and stops.
#include <gtest/gtest.h>

#include <string>

#include "tests/touchpad_checker/checker_scenarios.h"
#include "tests/touchpad_checker/evemu_lines.h"
#include "tests/touchpad_checker/frame_comparison.h"
#include "tests/touchpad_checker/kernel_normalisation.h"
#include "tests/touchpad_checker/protocol_checker.h"

namespace touchmute::touchpad_checker::test {
namespace {

// No violations give an empty string, so comparing with "" makes a failing test print every
// violation in full instead of a count.
std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& line : lines) all += line + "\n";
  return all;
}

TEST(CheckerGoodStreams, ValidOutputsPass) {
  // The first part of each pair is only the label printed on failure. These streams include the
  // ones that the fault table breaks, so a checker that grows too strict fails here as well.
  for (const auto& [name, scenario] :
       {std::pair{"pass-through", passThrough()}, std::pair{"hidden", secondFingerHidden()},
        std::pair{"palm at the stop", youngPalmAtStop()},
        std::pair{"frozen without slots", frozenWithoutSlots()},
        std::pair{"slotless", slotlessThirdFinger()},
        std::pair{"slotless held while a slot lifts", slotlessHeldWhileASlotLifts()},
        std::pair{"count follows a slot's end", countFollowsASlotsEnd()},
        std::pair{"count within the slots at the stop", countWithinSlotsAtTheStop()},
        std::pair{"restarted id keeps its contact's age", restartedIdLiftedWhenItsContactIsOld()},
        std::pair{"frozen lift beside a held end", frozenLiftBesideAHeldEnd()},
        std::pair{"count falls within the slots", countFallsWithinTheSlots()},
        std::pair{"revealed beside a held finger", revealedBesideAHeldFinger()},
        std::pair{"begun before the stream", begunBeforeTheStream()},
        std::pair{"button down from the start", rightButtonDownFromTheStart()}}) {
    EXPECT_EQ(joined(checkProtocol(scenario.pad, scenario.input, scenario.output,
                                   {scenario.stopBegin, true})),
              "")
        << name;
  }
}

TEST(CheckerGoodStreams, StopFramesAreFoundWithoutBeingTold) {
  const Scenario s = youngPalmAtStop();
  // Without the options argument the checker is not given the index where the stop begins and has
  // to tell the stop's frames from the two streams alone.
  EXPECT_EQ(joined(checkProtocol(s.pad, s.input, s.output)), "");
}

TEST(CheckerGoodStreams, StopDelayedUntilTheYoungestIsOld) {
  Scenario s = youngPalmAtStop();
  // Cuts the output just before the scenario's own stop, which needs a palm mark for its young
  // contact. A single plain lift at 250 ms takes its place, and it needs no mark because the
  // contact is old by then. The new stop starts at the same index, so stopBegin still holds. The
  // scenario must have set it, as it is dereferenced here.
  s.output.resize(*s.stopBegin);
  const auto stop =
      StreamBuilder().frame(250, {id(-1), key(btn::touch, 0), key(btn::toolFinger, 0)}).build();
  s.output.insert(s.output.end(), stop.begin(), stop.end());
  EXPECT_EQ(joined(checkProtocol(s.pad, s.input, s.output, {s.stopBegin, true})), "");
}

const std::string kRecordings = TOUCHMUTE_RECORDINGS_DIR;

class RealRecording : public ::testing::TestWithParam<const char*> {};

TEST_P(RealRecording, PassesThroughUnchanged) {
  // The path is fixed when the test is built, and an empty one fails here with a hint instead of
  // as an unreadable file.
  ASSERT_FALSE(kRecordings.empty()) << "configure TOUCHMUTE_RECORDINGS_DIR";
  EvemuText pad;
  const std::string base = kRecordings + "/touchpads/SynPS2 Synaptics TouchPad";
  // Both reads fill the same object: the description comes from the .desc file, the events from
  // the recording.
  ASSERT_TRUE(readEvemuFile(base + ".desc", pad));
  ASSERT_TRUE(readEvemuFile(base + GetParam(), pad));
  // These check that the files are the pad the test expects, and that there are enough events for
  // an empty or cut recording not to pass unnoticed.
  ASSERT_EQ(pad.description.slotCount(), 2);
  ASSERT_EQ(highestToolFingers(pad.description), 5);  // it advertises BTN_TOOL_QUINTTAP
  ASSERT_GT(pad.events.size(), 100u);
  // The recording serves as both input and output, which is what a filter with nothing to hide
  // would write.
  EXPECT_EQ(joined(checkProtocol(pad.description, pad.events, pad.events)), "");
  // And libinput would read the stream as the pad sent it.
  EXPECT_EQ(joined(compareAsKernelDelivers(cloneOf(pad.description), pad.events, pad.events)), "");
}

// Each value is appended directly to the base path, so it starts with its own dot; ".events" alone
// is the plain recording.
INSTANTIATE_TEST_SUITE_P(Synaptics, RealRecording,
                         ::testing::Values(".events", ".button-rpress.events", ".leftmove.events",
                                           ".two-finger-vert-scroll.events"));

}  // namespace
}  // namespace touchmute::touchpad_checker::test
