/*
 * Reduces each stream to the state changes a reader of the clone would see, frame by frame, then
 * compares the two lists by index and puts the differences into words. Both streams start from the
 * same fresh device state, so a difference comes from the events alone. The exact comparison skips
 * that reduction and looks at the raw events.
 */
#include "tests/touchpad_checker/frame_comparison.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "tests/touchpad_checker/frames.h"
#include "tests/touchpad_checker/kernel_normalisation.h"
#include "touchpad/input_codes.h"

namespace touchmute::touchpad_checker {

namespace ev = touchpad::ev;
namespace abs = touchpad::abs;
using touchpad::DeviceDescription;
using touchpad::InputEvent;

// Replays the normalised events. Values gather in `frameEnd` until a SYN_REPORT, where they are
// checked against `state` and become one frame. Delivered events with no SYN_REPORT after them
// make no frame.
std::vector<FrameChanges> stateChangesOf(const DeviceDescription& clone,
                                         std::span<const InputEvent> written) {
  KernelDeviceState kernel = freshKernelState(clone);
  const std::vector<InputEvent> delivered = normaliseLikeKernel(clone, written, kernel);

  // State before the stream, as a fresh device holds it.
  const KernelDeviceState fresh = freshKernelState(clone);
  // Holds just the values delivered so far, keyed by type, code and slot (-1 outside slot data);
  // `valueOf` falls back to the fresh device for the rest, and to 0 for keys.
  std::map<std::tuple<std::uint16_t, std::uint16_t, int>, std::int32_t> state;
  const auto valueOf = [&](std::uint16_t type, std::uint16_t code, int slot) {
    const auto it = state.find({type, code, slot});
    if (it != state.end()) return it->second;
    if (type == ev::abs && slot >= 0) {
      return fresh.slots[static_cast<std::size_t>(slot)][code];
    }
    if (type == ev::abs) return fresh.axes[code];
    return 0;
  };

  std::vector<FrameChanges> frames;
  // Slot data can come before any ABS_MT_SLOT, so the replay starts in the slot the fresh device
  // has.
  int slot = fresh.deliveredSlot;
  std::map<std::tuple<std::uint16_t, std::uint16_t, int>, std::int32_t> frameEnd;
  std::vector<StateChange> messages;
  for (const InputEvent& e : delivered) {
    if (isSynReport(e)) {
      FrameChanges frame{e.timeUs, {}};
      for (const auto& [key, value] : frameEnd) {
        const auto& [type, code, s] = key;
        // The last value in the frame counts: a position that goes from 100 to 110 and back to 100
        // before the SYN_REPORT is no change.
        if (valueOf(type, code, s) != value) frame.changes.push_back({type, code, s, value});
        state[key] = value;
      }
      std::sort(frame.changes.begin(), frame.changes.end());
      // Added after the sort so that messages keep their order of arrival, which therefore does
      // count when frames are compared.
      frame.changes.insert(frame.changes.end(), messages.begin(), messages.end());
      if (!frame.changes.empty()) frames.push_back(std::move(frame));
      frameEnd.clear();
      messages.clear();
      continue;
    }
    // Only steers the slot data that follows. It is not recorded as a change, so a frame that
    // merely switches slot yields nothing.
    if (e.type == ev::abs && e.code == abs::mtSlot) {
      slot = e.value;
      continue;
    }
    if (e.type == ev::key || e.type == ev::abs) {
      // Without slots these codes are plain axes and go under slot -1, where `valueOf` looks in
      // `axes` and does not index the empty `slots`.
      const bool slotData = e.type == ev::abs && e.code >= abs::mtTouchMajor && e.code <= 0x3d &&
                            !fresh.slots.empty();
      std::int32_t value = e.value;
      if (e.type == ev::key && value != 2) value = value != 0;
      // Value 2 is a key's autorepeat, which leaves the key down. As state it would overwrite the
      // 1 of the press, and a second repeat would pass for unchanged; as a message each one is
      // kept.
      if (e.type == ev::key && value == 2) {
        messages.push_back({e.type, e.code, -1, 2});
        continue;
      }
      frameEnd[{e.type, e.code, slotData ? slot : -1}] = value;
      continue;
    }
    messages.push_back({e.type, e.code, -1, e.value});
  }
  return frames;
}

std::string changesText(const FrameChanges& frame) {
  std::string text = timeText(frame.timeUs) + " {";
  for (std::size_t i = 0; i < frame.changes.size(); ++i) {
    const StateChange& c = frame.changes[i];
    if (i) text += ", ";
    if (c.slot >= 0) text += "slot " + std::to_string(c.slot) + " ";
    text += codeText(c.type, c.code) + "=" + std::to_string(c.value);
  }
  return text + "}";
}

// Frames are paired by index, so one extra frame early on makes later pairs differ too. The list
// is held to ten differing pairs plus one line on the number of frames. Times are part of the
// comparison: the same changes at another time are a difference.
std::vector<std::string> compareAsKernelDelivers(const DeviceDescription& clone,
                                                 std::span<const InputEvent> expected,
                                                 std::span<const InputEvent> actual) {
  const std::vector<FrameChanges> want = stateChangesOf(clone, expected);
  const std::vector<FrameChanges> got = stateChangesOf(clone, actual);
  std::vector<std::string> differences;
  const std::size_t common = std::min(want.size(), got.size());
  for (std::size_t i = 0; i < common && differences.size() < 10; ++i) {
    if (want[i] == got[i]) continue;
    differences.push_back("delivered frame " + std::to_string(i) + ": expected " +
                          changesText(want[i]) + ", got " + changesText(got[i]));
  }
  if (want.size() != got.size()) {
    const auto& longer = want.size() > got.size() ? want : got;
    // The sizes differ here, so `longer[common]` exists: it is the first frame with no partner.
    differences.push_back("expected " + std::to_string(want.size()) + " delivered frames, got " +
                          std::to_string(got.size()) + "; the first unmatched is " +
                          changesText(longer[common]));
  }
  return differences;
}

// Returns at the first mismatch, so the result has at most one entry. If one stream is the start
// of the other, the entry tells where the shorter one ends.
std::vector<std::string> compareExactly(std::span<const InputEvent> expected,
                                        std::span<const InputEvent> actual) {
  // The time is in the text because two events may differ in nothing else.
  const auto text = [](const InputEvent& e) { return eventText(e) + " at " + timeText(e.timeUs); };
  const std::size_t common = std::min(expected.size(), actual.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (expected[i] == actual[i]) continue;
    return {"event " + std::to_string(i) + ": expected " + text(expected[i]) + ", got " +
            text(actual[i])};
  }
  if (expected.size() == actual.size()) return {};
  if (expected.size() > actual.size()) {
    return {"the output stops after " + std::to_string(common) + " events; next expected " +
            text(expected[common])};
  }
  return {"the output has " + std::to_string(actual.size() - common) +
          " events more than expected, first " + text(actual[common])};
}

}  // namespace touchmute::touchpad_checker
