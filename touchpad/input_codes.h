// The Linux input codes the filter and its readers name, as <linux/input-event-codes.h> numbers
// them; the core includes no platform header, so the numbers it needs are spelt out here.
#pragma once

#include <cstdint>

namespace touchmute::touchpad {

namespace ev {
constexpr std::uint16_t syn = 0x00, key = 0x01, rel = 0x02, abs = 0x03, msc = 0x04, sw = 0x05,
                        led = 0x11, snd = 0x12, rep = 0x14, ff = 0x15, pwr = 0x16, ffStatus = 0x17;
constexpr std::uint16_t count = 0x20;
}  // namespace ev

namespace syn {
constexpr std::uint16_t report = 0, config = 1, mtReport = 2, dropped = 3;
}

// Highest code of each event type, from the kernel's *_MAX constants.
constexpr std::uint16_t maxCode(std::uint16_t type) {
  switch (type) {
    case ev::syn:
      return 0x0f;
    case ev::key:
      return 0x2ff;
    case ev::rel:
      return 0x0f;
    case ev::abs:
      return 0x3f;
    case ev::msc:
      return 0x07;
    case ev::sw:
      return 0x11;
    case ev::led:
      return 0x0f;
    case ev::snd:
      return 0x07;
    case ev::rep:
      return 0x01;
    case ev::ff:
      return 0x7f;
    case ev::pwr:
      return 0x00;
    case ev::ffStatus:
      return 0x01;
    default:
      return 0;
  }
}

// True for the event types the kernel defines.
constexpr bool knownType(std::uint16_t type) {
  switch (type) {
    case ev::syn:
    case ev::key:
    case ev::rel:
    case ev::abs:
    case ev::msc:
    case ev::sw:
    case ev::led:
    case ev::snd:
    case ev::rep:
    case ev::ff:
    case ev::pwr:
    case ev::ffStatus:
      return true;
    default:
      return false;
  }
}

namespace key {
constexpr std::uint16_t leftCtrl = 29, leftShift = 42, rightShift = 54, leftAlt = 56, capsLock = 58,
                        rightCtrl = 97, rightAlt = 100, leftMeta = 125, rightMeta = 126, a = 30,
                        c = 46, enter = 28;
}  // namespace key

namespace btn {
constexpr std::uint16_t misc = 0x100, zero = 0x100, one = 0x101, two = 0x102, left = 0x110,
                        right = 0x111, middle = 0x112, toolFinger = 0x145, toolQuintTap = 0x148,
                        touch = 0x14a, toolDoubleTap = 0x14d, toolTripleTap = 0x14e,
                        toolQuadTap = 0x14f;
}  // namespace btn

namespace abs {
constexpr std::uint16_t x = 0x00, y = 0x01, pressure = 0x18, mtSlot = 0x2f, mtTouchMajor = 0x30,
                        mtPositionX = 0x35, mtPositionY = 0x36, mtToolType = 0x37,
                        mtTrackingId = 0x39, mtPressure = 0x3a, toolWidth = 0x1c;
constexpr std::uint16_t count = 0x40;
}  // namespace abs

namespace prop {
constexpr std::uint16_t pointer = 0, direct = 1, buttonPad = 2, semiMt = 3, topButtonPad = 4;
constexpr std::uint16_t count = 0x20;
}  // namespace prop

namespace mt_tool {
constexpr std::int32_t finger = 0, pen = 1, palm = 2;
}

}  // namespace touchmute::touchpad
