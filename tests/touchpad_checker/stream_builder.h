// Pads and event streams written by hand for the checker's tests: a pad with N slots and
// BTN_TOOL_* up to a count, and streams built frame by frame at millisecond times.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "touchpad/device_description.h"
#include "touchpad/input_codes.h"
#include "touchpad/input_event.h"

namespace touchmute::touchpad_checker::test {

namespace ev = touchpad::ev;
namespace abs = touchpad::abs;
namespace btn = touchpad::btn;
using touchpad::DeviceDescription;
using touchpad::InputEvent;

inline DeviceDescription padWith(int slots, int tools, bool buttonPad = true) {
  DeviceDescription pad;
  pad.name = "Test Pad";
  pad.properties.set(touchpad::prop::pointer);
  if (buttonPad) pad.properties.set(touchpad::prop::buttonPad);
  for (std::uint16_t type : {ev::syn, ev::key, ev::abs, ev::msc}) pad.codes[ev::syn].set(type);
  pad.codes[ev::msc].set(5);  // MSC_TIMESTAMP
  for (std::uint16_t code : {btn::left, btn::right, btn::touch}) pad.codes[ev::key].set(code);
  const std::uint16_t toolCodes[] = {btn::toolFinger, btn::toolDoubleTap, btn::toolTripleTap,
                                     btn::toolQuadTap, btn::toolQuintTap};
  for (int n = 0; n < tools; ++n) pad.codes[ev::key].set(toolCodes[n]);
  for (std::uint16_t code : {abs::x, abs::y}) {
    pad.codes[ev::abs].set(code);
    pad.axes[code] = {0, 0, 4000, 0, 0, 40};
  }
  if (slots > 0) {
    pad.codes[ev::abs].set(abs::mtSlot);
    pad.axes[abs::mtSlot] = {0, 0, slots - 1, 0, 0, 0};
    for (std::uint16_t code : {abs::mtPositionX, abs::mtPositionY}) {
      pad.codes[ev::abs].set(code);
      pad.axes[code] = {0, 0, 4000, 0, 0, 40};
    }
    pad.codes[ev::abs].set(abs::mtTrackingId);
    pad.axes[abs::mtTrackingId] = {0, 0, 65535, 0, 0, 0};
  }
  return pad;
}

// One event of a frame, its time given by the frame.
struct Ev {
  std::uint16_t type;
  std::uint16_t code;
  std::int32_t value;
};

inline Ev key(std::uint16_t code, std::int32_t value) {
  return {ev::key, code, value};
}
inline Ev absolute(std::uint16_t code, std::int32_t value) {
  return {ev::abs, code, value};
}
inline Ev slot(std::int32_t s) {
  return {ev::abs, abs::mtSlot, s};
}
inline Ev id(std::int32_t tracking) {
  return {ev::abs, abs::mtTrackingId, tracking};
}
inline Ev x(std::int32_t position) {
  return {ev::abs, abs::mtPositionX, position};
}
inline Ev palm() {
  return {ev::abs, abs::mtToolType, touchpad::mt_tool::palm};
}
inline Ev msc(std::int32_t value) {
  return {ev::msc, 5, value};
}

// Builds a stream frame by frame, each frame's events and SYN_REPORT stamped at `ms`.
class StreamBuilder {
 public:
  StreamBuilder& frame(std::int64_t ms, std::initializer_list<Ev> events) {
    for (const Ev& e : events) events_.push_back({ms * 1000, e.type, e.code, e.value});
    events_.push_back({ms * 1000, ev::syn, touchpad::syn::report, 0});
    return *this;
  }
  std::vector<InputEvent> build() const { return events_; }

 private:
  std::vector<InputEvent> events_;
};

}  // namespace touchmute::touchpad_checker::test
