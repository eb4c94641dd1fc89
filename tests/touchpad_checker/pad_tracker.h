// What a touchpad holds, read from its own stream: contacts per slot with their ages (slot
// restarts keeping the old contact's age), slotless contacts beyond the slots, BTN_TOUCH, the
// BTN_TOOL_* count and the buttons down. The checker keeps one for the pad's input and compares
// the clone's output with it frame by frame.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "touchpad/device_description.h"
#include "touchpad/input_event.h"

namespace touchmute::touchpad_checker {

using touchpad::DeviceDescription;
using touchpad::InputEvent;

// The begin time of a contact that was down before the stream's first event: never young.
constexpr std::int64_t kBeforeStreamUs = std::numeric_limits<std::int64_t>::min() / 4;
// The id of such a contact, which the stream never told.
constexpr std::int32_t kUnknownId = -2;
// ABS_MT_TOUCH_MAJOR (0x30) to ABS_MT_TOOL_Y (0x3d) and the two codes after them.
constexpr int kSlotCodes = 16;
constexpr std::uint16_t kFirstSlotCode = 0x30;

bool isSlotCode(std::uint16_t type, std::uint16_t code);
bool isFingerKey(std::uint16_t code);  // BTN_TOUCH or a BTN_TOOL_*

struct PadSlot {
  bool present = false;
  std::int32_t id = -1;
  std::int64_t beganUs = 0;
  std::array<std::int32_t, kSlotCodes> values{};
  // The slot's last end, kept so that a restart within two frames keeps the old contact's age.
  bool restartable = false;
  std::size_t endedFrame = 0;
  std::int64_t endedBeganUs = 0;
};

// A finger beyond the slots: when it began, and which of the pad's it is (numbered in the order
// they began), so that the clone's fingers can be matched with the pad's.
struct SlotlessFinger {
  std::int64_t beganUs = kBeforeStreamUs;
  std::int64_t serial = -1;  // -1 on the clone: matched with none of the pad's
};

struct PadState {
  std::vector<PadSlot> slots;
  int currentSlot = 0;
  bool touch = false;
  std::uint8_t tools = 0;                       // bit n-1: BTN_TOOL_* for n fingers is down
  std::bitset<0x300> buttons;                   // EV_KEY codes down, BTN_TOUCH and BTN_TOOL_* aside
  std::vector<SlotlessFinger> slotless;         // oldest first
  std::int64_t slotlessSerials = 0;             // serials given so far
  std::int64_t touchBeganUs = kBeforeStreamUs;  // the last rise of BTN_TOUCH

  int presentSlots() const;
};

// The finger count BTN_TOOL_* says (the highest down), or on a pad without any BTN_TOOL_* the
// contacts it shows.
int fingerCount(const DeviceDescription& pad, const PadState& state);
// Fingers beyond the slots: a pad without slots counts as having one, and has them only while
// BTN_TOUCH is 1.
int slotlessCount(const DeviceDescription& pad, bool touch, int fingers);

// The state before the stream's first event, as the stream shows it: a slot whose first event is
// slot data or an end held a contact, and a key whose first event is a release was down.
PadState stateBeforeStream(const DeviceDescription& pad, std::span<const InputEvent> events);

struct PadFrame {
  PadState before;
  PadState after;
  std::vector<int> slotOfEvent;  // per event of the frame: the slot it went to, or -1
  std::uint64_t endedSlots = 0;  // bit s: a contact of slot s ended in this frame
  int slotlessEnded = 0;         // slotless contacts that ended in this frame
  bool touchFell = false;
};

class PadTracker final {
 public:
  PadTracker(const DeviceDescription& pad, std::span<const InputEvent> stream);

  const PadState& state() const { return state_; }
  // Applies one input frame (its events, SYN_REPORT last) and says what it did.
  PadFrame advance(std::span<const InputEvent> frame, std::size_t frameIndex);

 private:
  const DeviceDescription& pad_;
  int slots_;
  PadState state_;
};

}  // namespace touchmute::touchpad_checker
