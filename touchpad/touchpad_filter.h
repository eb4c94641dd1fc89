// The Linux touchpad filter: keyboard events and the grabbed pad's frames in, the frames for the
// pad's uinput clone out. It is fed in time order by its driver (the replay or the daemon); it
// reads no clock of its own, so time is only ever the events' own timestamps.
//
// Output is appended to a caller-owned vector, frame by frame, each frame ended by its own
// SYN_REPORT; the caller clears it between calls and keeps its capacity, so a frame costs no
// allocation.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "touchpad/device_description.h"
#include "touchpad/filter_counters.h"
#include "touchpad/input_event.h"
#include "touchpad/touchpad_settings.h"
#include "touchpad/typing_keys.h"

namespace touchmute::touchpad {

// One per-slot value the kernel holds for a pad (EVIOCGMTSLOTS).
struct SlotValue {
  int slot = 0;
  std::uint16_t code = 0;
  std::int32_t value = 0;
};

// The description a live clone is made from before the filter exists: the pad's, with the
// palm axis it needs, and slot 0 selected, as the kernel starts every new device.
DeviceDescription freshCloneDescription(const DeviceDescription& pad);

class TouchpadFilter final {
 public:
  TouchpadFilter(const DeviceDescription& pad, const TouchpadSettings& settings);
  ~TouchpadFilter();
  TouchpadFilter(const TouchpadFilter&) = delete;
  TouchpadFilter& operator=(const TouchpadFilter&) = delete;

  // One EV_KEY event from keyboard `keyboard` (any small id the driver gives each keyboard;
  // modifier state is the union over them). Other event types are ignored. Writes nothing:
  // what a key changes reaches the clone in the pad's next frame.
  void key(int keyboard, const InputEvent& event);
  // The window opened at `timeUs` for `lengthUs` as a press would open it, with no key: the
  // user's way to try what a press does. Writes nothing, as key() writes nothing.
  void openWindow(std::int64_t timeUs, std::int64_t lengthUs);

  // For a filter made when a live pad is grabbed: the keyboards as they stand (the modifiers
  // held and the window open), and the clone as the kernel holds it, a device made fresh from
  // freshCloneDescription() that nothing wrote to yet, with 0 in every slot and slot 0 selected.
  // The pad's slots keep the values of its last contacts, which the pad will not send again
  // while they stay the same; `padSlots` says what they are, so that the clone gets them with
  // the next contact. So do its single-touch axes, taken from the description the filter was
  // made from: the clone gets those it holds differently with the first contact it shows.
  // Called once, before anything else, while nothing touches the pad.
  void startLive(const TypingKeys& keys, const DeviceDescription& cloneAsMade,
                 std::span<const SlotValue> padSlots);

  // One input frame of the pad, ending with its SYN_REPORT (whose time is the frame's time).
  void frame(std::span<const InputEvent> events, std::vector<InputEvent>& out);

  // The earliest moment at which the filter must write a frame of its own (a held lift that
  // comes due when no input frame does), if any.
  std::optional<std::int64_t> nextDeadlineUs() const;

  // Writes the frames of their own due strictly before `timeUs`. The driver calls it before
  // handing over any key, frame, setting or stop at `timeUs`.
  void advanceTo(std::int64_t timeUs, std::vector<InputEvent>& out);

  // A change of settings made at `timeUs`, taking effect as the settings rules say.
  void changeSettings(std::int64_t timeUs, const TouchpadSettings& settings);

  // The stop: releases and lifts all that the clone holds, in at most two frames.
  void stop(std::vector<InputEvent>& out);

  // The description the clone is made from.
  const DeviceDescription& cloneDescription() const;

  // The keyboards as the filter holds them: the modifiers held and the window, each window with
  // the length in force at its press.
  const TypingKeys& typing() const;

  const FilterCounters& counters() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace touchmute::touchpad
