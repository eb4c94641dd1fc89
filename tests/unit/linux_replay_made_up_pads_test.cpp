// The replay on the project's made-up pads (tests/unit/data), each a case real recordings showed
// the filter getting wrong: the frame that matters is compared as the kernel would deliver it,
// and every output also passes the protocol checker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/recording_file.h"
#include "tests/touchpad_checker/frame_comparison.h"
#include "tests/touchpad_checker/kernel_normalisation.h"
#include "tests/touchpad_checker/protocol_checker.h"
#include "tests/unit/linux_recordings.h"

namespace touchmute::linux_input {
namespace {

using namespace touchmute::linux_input::testing;
using touchpad_checker::StateChange;

std::string madeUp(const std::string& name) {
  return std::string(TOUCHMUTE_TEST_DATA_DIR) + "/" + name;
}

StateChange key(std::uint16_t code, std::int32_t value) {
  return {tp::ev::key, code, -1, value};
}
StateChange axis(std::uint16_t code, std::int32_t value) {
  return {tp::ev::abs, code, -1, value};
}
StateChange slotAxis(int slot, std::uint16_t code, std::int32_t value) {
  return {tp::ev::abs, code, slot, value};
}

struct MadeUpCase {
  const char* events;
  std::int64_t frameUs;
  std::vector<StateChange> expected;  // the frame's changes as the kernel delivers them
};

// Two fingers frozen by a key typed with Shift held, then a third begins visible with Shift
// still held: it brings the pad's single-touch position, wherever the new finger lives.
TEST(ReplayMadeUpPads, VisibleContactBegunAmongFrozenOnesBringsTheSingleTouchAxes) {
  const std::string dir = "slotless-begins-among-frozen/";
  const std::vector<std::string> keys{"--hold", "KEY_LEFTSHIFT:0-100", "--type", "0.01", "--window",
                                      "2000"};
  const std::vector<MadeUpCase> cases{
      {"slotless.events",
       10'030'000,
       {key(tp::btn::toolDoubleTap, 0), key(tp::btn::toolTripleTap, 1), axis(tp::abs::x, 320),
        axis(tp::abs::y, 330)}},
      {"slotted.events",
       10'030'000,
       {key(tp::btn::toolFinger, 0), key(tp::btn::toolDoubleTap, 1), axis(tp::abs::x, 320),
        axis(tp::abs::y, 330), slotAxis(1, tp::abs::mtTrackingId, 2),
        slotAxis(1, tp::abs::mtPositionX, 600), slotAxis(1, tp::abs::mtPositionY, 400)}},
  };
  for (const MadeUpCase& c : cases) {
    SCOPED_TRACE(c.events);
    std::vector<std::string> args{"--touchpad", madeUp(dir + c.events), "--touchpad-desc",
                                  madeUp(dir + "semimt.desc")};
    args.insert(args.end(), keys.begin(), keys.end());
    const ReplayOptions options = parseReplayOptions(args);
    const TouchpadRecording pad = readTouchpad(options.touchpad, options.touchpadDescription);
    const std::vector<tp::InputEvent> output = eventsOf(runReplay(options).output);
    for (const std::string& violation :
         touchpad_checker::checkProtocol(pad.description, pad.recording.events, output))
      ADD_FAILURE() << violation;

    const auto frames =
        touchpad_checker::stateChangesOf(touchpad_checker::cloneOf(pad.description), output);
    const auto frame = std::find_if(frames.begin(), frames.end(),
                                    [&](const auto& f) { return f.timeUs == c.frameUs; });
    ASSERT_NE(frame, frames.end());
    touchpad_checker::FrameChanges expected{c.frameUs, c.expected};
    std::sort(expected.changes.begin(), expected.changes.end());
    EXPECT_EQ(touchpad_checker::changesText(*frame), touchpad_checker::changesText(expected));
  }
}

}  // namespace
}  // namespace touchmute::linux_input
