#include "platform/linux/daemon/pad_activity.h"

#include <algorithm>

#include "touchpad/input_codes.h"

namespace touchmute::daemon {

using namespace touchpad;

namespace {
// More than any pad has; a slot beyond it is not followed.
constexpr std::size_t maxSlots = 64;
}  // namespace

// The kernel names a slot only when it changes: what the pad sends next goes to the slot it has
// selected now, not to slot 0.
PadActivity::PadActivity(const DeviceState& state)
    : trackingIds_(state.trackingIds), slot_(static_cast<std::size_t>(std::max(state.slot, 0))) {
  for (const std::uint16_t code : state.keysDown)
    if (code >= btn::misc && code < keysDown_.size()) keysDown_.set(code);
}

void PadActivity::apply(std::span<const InputEvent> events) {
  for (const InputEvent& event : events) {
    if (event.type == ev::key && event.code >= btn::misc && event.code < keysDown_.size()) {
      keysDown_.set(event.code, event.value != 0);
    } else if (event.type == ev::abs && event.code == abs::mtSlot) {
      // A negative slot becomes 0, as the cast alone would turn it into a huge index.
      slot_ = event.value < 0 ? 0 : static_cast<std::size_t>(event.value);
    } else if (event.type == ev::abs && event.code == abs::mtTrackingId) {
      if (slot_ >= maxSlots) continue;
      // Slots added in between get -1, which activeSlots() counts as no contact.
      if (slot_ >= trackingIds_.size()) trackingIds_.resize(slot_ + 1, -1);
      trackingIds_[slot_] = event.value;
    }
  }
}

int PadActivity::activeSlots() const {
  return static_cast<int>(std::count_if(trackingIds_.begin(), trackingIds_.end(),
                                        [](std::int32_t id) { return id >= 0; }));
}

}  // namespace touchmute::daemon
