#include "touchpad/touchpad_filter.h"

namespace touchmute::touchpad {

namespace {

// The clone of a pad with slots advertises ABS_MT_TOOL_TYPE up to MT_TOOL_PALM, so a palm mark
// always has an axis to land on.
DeviceDescription cloneOf(const DeviceDescription& pad) {
  DeviceDescription clone = pad;
  if (pad.slotCount() > 0) {
    clone.codes[ev::syn].set(ev::abs);
    clone.codes[ev::abs].set(abs::mtToolType);
    AbsAxis& tool = clone.axes[abs::mtToolType];
    if (!pad.has(ev::abs, abs::mtToolType)) tool = AbsAxis{};
    if (tool.maximum < mt_tool::palm) tool.maximum = mt_tool::palm;
  }
  return clone;
}

}  // namespace

struct TouchpadFilter::State {
  DeviceDescription clone;
  TouchpadSettings settings;
  FilterCounters counters;
};

TouchpadFilter::TouchpadFilter(const DeviceDescription& pad, const TouchpadSettings& settings)
    : state_(std::make_unique<State>(State{cloneOf(pad), settings, {}})) {}

TouchpadFilter::~TouchpadFilter() = default;

void TouchpadFilter::key(int, const InputEvent&) {}

void TouchpadFilter::frame(std::span<const InputEvent> events, std::vector<InputEvent>& out) {
  FilterCounters& counters = state_->counters;
  ++counters.framesIn;
  ++counters.framesOut;
  for (const InputEvent& event : events) {
    if (event.type == ev::abs && event.code == abs::mtTrackingId && event.value >= 0)
      ++counters.contactsSeen;
    if (event.type == ev::key && event.value == 1 && event.code != btn::touch &&
        (event.code < btn::toolFinger || event.code > btn::toolQuadTap))
      ++counters.pressesSeen;
  }
  out.insert(out.end(), events.begin(), events.end());
}

std::optional<std::int64_t> TouchpadFilter::nextDeadlineUs() const {
  return std::nullopt;
}

void TouchpadFilter::advanceTo(std::int64_t, std::vector<InputEvent>&) {}

void TouchpadFilter::changeSettings(std::int64_t, const TouchpadSettings& settings) {
  state_->settings = settings;
}

void TouchpadFilter::stop(std::vector<InputEvent>&) {}

const DeviceDescription& TouchpadFilter::cloneDescription() const {
  return state_->clone;
}

const FilterCounters& TouchpadFilter::counters() const {
  return state_->counters;
}

}  // namespace touchmute::touchpad
