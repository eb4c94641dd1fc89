// What a reader of an evdev node has been told of its device, kept event by event as the kernel
// keeps it, so that the pad can be read with one plain read() a wake-up and still resync after
// the kernel dropped events (SYN_DROPPED): the frames that take the reader from what it was
// told to what the kernel holds now, as libevdev's resync gives them.
#pragma once

#include <linux/input.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include "touchpad/input_event.h"

namespace touchmute::daemon {

// A device's keys, axes and slots at one moment; the kernel's answer to EVIOCG* ioctls.
struct EvdevSnapshot {
  static constexpr unsigned firstSlotCode = ABS_MT_SLOT + 1;
  static constexpr unsigned slotCodes = ABS_CNT - firstSlotCode;
  using Slot = std::array<std::int32_t, slotCodes>;

  std::bitset<KEY_CNT> keys;
  std::array<std::int32_t, ABS_CNT> abs{};  // the slot codes' entries unused
  int slot = 0;
  std::vector<Slot> slots;  // empty for a device without slots

  bool operator==(const EvdevSnapshot&) const = default;

  // A slot as the kernel holds one nobody touches.
  static Slot emptySlot() {
    Slot s{};
    s[ABS_MT_TRACKING_ID - firstSlotCode] = -1;
    return s;
  }
};

class EvdevState final {
 public:
  explicit EvdevState(EvdevSnapshot now) : told_(std::move(now)) {}

  // Takes one event read; false for an axis value the reader was told already, which the kernel
  // never repeats, save for an event read both in a resync's state and in the queue after it.
  bool apply(const touchpad::InputEvent& event);
  // Appends the frames, stamped `timeUs`, from what was told to `now`: first one that ends every
  // contact whose tracking id is gone, then one with all that changed. Nothing when nothing did.
  void resync(const EvdevSnapshot& now, std::int64_t timeUs,
              std::vector<touchpad::InputEvent>& out);

  const EvdevSnapshot& told() const { return told_; }

 private:
  EvdevSnapshot told_;
};

}  // namespace touchmute::daemon
