/*
 * Replays written events against a KernelDeviceState and collects what gets through, frame by
 * frame. cloneOf gives the description whose codes filter the events, freshKernelState builds the
 * starting state from it, and normaliseLikeKernel updates that state in place. A stream can
 * therefore be fed in several calls with one state, provided each piece ends with a SYN_REPORT:
 * events still pending when a call returns are left out of its result, though the state already
 * holds their values.
 */
#include "tests/touchpad_checker/kernel_normalisation.h"

#include <algorithm>

namespace touchmute::touchpad_checker {

namespace ev = touchpad::ev;
namespace abs = touchpad::abs;
using touchpad::DeviceDescription;
using touchpad::InputEvent;

namespace {
// input_is_mt_value(): ABS_MT_TOUCH_MAJOR to ABS_MT_TOOL_Y.
bool isMtValue(std::uint16_t code) {
  return code >= abs::mtTouchMajor && code <= 0x3d;
}
}  // namespace

DeviceDescription cloneOf(const DeviceDescription& pad) {
  DeviceDescription clone = pad;
  if (pad.slotCount() > 0) {
    clone.codes[ev::syn].set(ev::abs);
    clone.codes[ev::abs].set(abs::mtToolType);
    auto& tool = clone.axes[abs::mtToolType];
    // Asks the pad, not the clone, whose bit was set just above. Without the code on the pad, the
    // range starts from defaults instead of whatever the axis entry held.
    if (!pad.has(ev::abs, abs::mtToolType)) tool = {};
    tool.maximum = std::max(tool.maximum, touchpad::mt_tool::palm);
  }
  return clone;
}

KernelDeviceState freshKernelState(const DeviceDescription& clone) {
  KernelDeviceState state;
  for (std::size_t code = 0; code < state.axes.size(); ++code) {
    state.axes[code] = clone.axes[code].value;
  }
  const int slots = clone.slotCount();
  state.slots.resize(static_cast<std::size_t>(std::max(slots, 0)));
  for (auto& slot : state.slots) {
    slot.fill(0);
    // 0 is a valid tracking id, so an empty slot needs -1; a first -1 written to it then counts as
    // unchanged.
    slot[abs::mtTrackingId] = -1;
  }
  const int slot = clone.axes[abs::mtSlot].value;
  state.stagedSlot = state.deliveredSlot = slot >= 0 && slot < slots ? slot : 0;
  return state;
}

std::vector<InputEvent> normaliseLikeKernel(const DeviceDescription& clone,
                                            std::span<const InputEvent> written,
                                            KernelDeviceState& state) {
  std::vector<InputEvent> delivered;
  std::vector<InputEvent> pending;
  const int slots = static_cast<int>(state.slots.size());
  for (const InputEvent& e : written) {
    if (e.type == ev::syn) {
      if (e.code == touchpad::syn::report) {
        if (!pending.empty()) {
          delivered.insert(delivered.end(), pending.begin(), pending.end());
          delivered.push_back(e);
        }
        pending.clear();
      } else {
        pending.push_back(e);
      }
      continue;
    }
    if (!clone.has(e.type, e.code)) continue;
    if (e.type == ev::key) {
      // Value 2 is autorepeat: it passes without touching the key's up or down state.
      if (e.value == 2) {
        pending.push_back(e);
      } else if (state.keys.test(e.code) != (e.value != 0)) {
        state.keys.flip(e.code);
        pending.push_back(e);
      }
      continue;
    }
    if (e.type != ev::abs) {
      pending.push_back(e);
      continue;
    }
    if (e.code == abs::mtSlot) {
      // Selecting slot 1 and then slot 0 again with no changed data between delivers no
      // ABS_MT_SLOT at all. An out-of-range value leaves the staged slot as it was, which keeps
      // the index below valid.
      if (e.value >= 0 && e.value < slots) state.stagedSlot = e.value;
      continue;
    }
    if (isMtValue(e.code) && slots == 0) {
      pending.push_back(e);  // no slots: the kernel passes MT values unfiltered
      continue;
    }
    std::int32_t& old = isMtValue(e.code)
                            ? state.slots[static_cast<std::size_t>(state.stagedSlot)][e.code]
                            : state.axes[e.code];
    if (old == e.value) continue;
    old = e.value;
    // With slot 0 delivered and slot 1 staged, a new tracking id 7 comes out as ABS_MT_SLOT 1,
    // then the id. The slot must go first, or the reader would file the id under slot 0.
    if (isMtValue(e.code) && state.stagedSlot != state.deliveredSlot) {
      state.deliveredSlot = state.stagedSlot;
      pending.push_back({e.timeUs, ev::abs, abs::mtSlot, state.deliveredSlot});
    }
    pending.push_back(e);
  }
  return delivered;
}

std::vector<InputEvent> normaliseLikeKernel(const DeviceDescription& clone,
                                            std::span<const InputEvent> written) {
  KernelDeviceState state = freshKernelState(clone);
  return normaliseLikeKernel(clone, written, state);
}

}  // namespace touchmute::touchpad_checker
