/*
 * Cuts an event stream into frames at its SYN_REPORTs, turns times, codes and events into text for
 * messages, and converts between tool keys and finger counts. The functions keep no state. Frames
 * are index ranges into the caller's events, not copies, so they mean something only next to the
 * same stream.
 */
#include "tests/touchpad_checker/frames.h"

#include <cstdio>

#include "touchpad/input_codes.h"

namespace touchmute::touchpad_checker {

namespace ev = touchpad::ev;
namespace abs = touchpad::abs;
namespace btn = touchpad::btn;

// Each range is half open and includes its SYN_REPORT, whose time becomes the frame's. Five events
// with SYN_REPORTs at 2 and 3 give the ranges 0 to 3 and 3 to 4, and the event at 4 is left
// unended.
SplitStream splitFrames(std::span<const InputEvent> events) {
  SplitStream split;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (!isSynReport(events[i])) continue;
    split.frames.push_back({begin, i + 1, events[i].timeUs});
    begin = i + 1;
  }
  // Equals the number of events when the stream ends on a SYN_REPORT or is empty, and `hasUnended`
  // is then false.
  split.unendedBegin = begin;
  split.hasUnended = begin < events.size();
  return split;
}

// The code is checked too, as other EV_SYN events, such as SYN_DROPPED, do not end a frame.
bool isSynReport(const InputEvent& event) {
  return event.type == ev::syn && event.code == touchpad::syn::report;
}

std::string timeText(std::int64_t timeUs) {
  const bool negative = timeUs < 0;
  // Negated as unsigned, because the lowest 64-bit value has no positive counterpart. The sign is
  // printed apart from the number: -500000 has zero whole seconds and would otherwise lose it,
  // where this gives -0.500000.
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(timeUs) : static_cast<std::uint64_t>(timeUs);
  char text[48];
  std::snprintf(text, sizeof text, "%s%llu.%06llu", negative ? "-" : "",
                static_cast<unsigned long long>(magnitude / 1000000),
                static_cast<unsigned long long>(magnitude % 1000000));
  return text;
}

namespace {

// The type is checked first, since the same code number means different things under different
// types. Returns null for a code without a name here, which `codeText` takes as its cue to print
// numbers.
const char* codeName(std::uint16_t type, std::uint16_t code) {
  if (type == ev::syn && code == touchpad::syn::report) return "SYN_REPORT";
  if (type == ev::msc && code == 5) return "MSC_TIMESTAMP";
  if (type == ev::key) {
    switch (code) {
      case btn::left:
        return "BTN_LEFT";
      case btn::right:
        return "BTN_RIGHT";
      case btn::middle:
        return "BTN_MIDDLE";
      case btn::zero:
        return "BTN_0";
      case btn::one:
        return "BTN_1";
      case btn::two:
        return "BTN_2";
      case btn::touch:
        return "BTN_TOUCH";
      case btn::toolFinger:
        return "BTN_TOOL_FINGER";
      case btn::toolDoubleTap:
        return "BTN_TOOL_DOUBLETAP";
      case btn::toolTripleTap:
        return "BTN_TOOL_TRIPLETAP";
      case btn::toolQuadTap:
        return "BTN_TOOL_QUADTAP";
      case btn::toolQuintTap:
        return "BTN_TOOL_QUINTTAP";
      default:
        return nullptr;
    }
  }
  if (type == ev::abs) {
    switch (code) {
      case abs::x:
        return "ABS_X";
      case abs::y:
        return "ABS_Y";
      case abs::pressure:
        return "ABS_PRESSURE";
      case abs::mtSlot:
        return "ABS_MT_SLOT";
      case abs::mtTouchMajor:
        return "ABS_MT_TOUCH_MAJOR";
      case abs::mtPositionX:
        return "ABS_MT_POSITION_X";
      case abs::mtPositionY:
        return "ABS_MT_POSITION_Y";
      case abs::mtToolType:
        return "ABS_MT_TOOL_TYPE";
      case abs::mtTrackingId:
        return "ABS_MT_TRACKING_ID";
      case abs::mtPressure:
        return "ABS_MT_PRESSURE";
      default:
        return nullptr;
    }
  }
  return nullptr;
}

}  // namespace

std::string codeText(std::uint16_t type, std::uint16_t code) {
  if (const char* name = codeName(type, code)) return name;
  char text[16];
  // Type and code as four hex digits each: type 4 with code 3 reads 0004:0003.
  std::snprintf(text, sizeof text, "%04x:%04x", type, code);
  return text;
}

std::string eventText(const InputEvent& event) {
  return codeText(event.type, event.code) + " " + std::to_string(event.value);
}

// Returns 0 for a key that tells no finger count. The key codes do not run in finger order, so the
// count cannot be worked out by subtraction.
int toolFingers(std::uint16_t code) {
  switch (code) {
    case btn::toolFinger:
      return 1;
    case btn::toolDoubleTap:
      return 2;
    case btn::toolTripleTap:
      return 3;
    case btn::toolQuadTap:
      return 4;
    case btn::toolQuintTap:
      return 5;
    default:
      return 0;
  }
}

// Undoes `toolFingers` for one to five fingers. Every other count, zero included, gives
// BTN_TOOL_QUINTTAP, so a caller with no fingers down has to deal with that before asking.
std::uint16_t toolCode(int fingers) {
  switch (fingers) {
    case 1:
      return btn::toolFinger;
    case 2:
      return btn::toolDoubleTap;
    case 3:
      return btn::toolTripleTap;
    case 4:
      return btn::toolQuadTap;
    default:
      return btn::toolQuintTap;
  }
}

}  // namespace touchmute::touchpad_checker
