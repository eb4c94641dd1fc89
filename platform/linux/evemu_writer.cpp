/*
 * Formats input events and device descriptions as lines of text. Both public functions print the
 * numeric parts into a fixed stack buffer and append the result to a string, and the description's
 * property and code bitmaps share appendBytes, which handles 64 bits per call. Nothing is kept
 * between calls.
 */
#include "platform/linux/evemu_writer.h"

#include <cinttypes>
#include <cstdio>

#include "touchpad/input_codes.h"

namespace touchmute::linux_input {

namespace {

namespace tp = touchmute::touchpad;

// One line of eight bitmap bytes, the unit evemu's P: and B: lines come in.
template <std::size_t N>
void appendBytes(std::string& out, const std::bitset<N>& bits, std::size_t firstBit) {
  char text[8];
  for (std::size_t byte = 0; byte < 8; ++byte) {
    unsigned value = 0;
    for (std::size_t bit = 0; bit < 8; ++bit) {
      const std::size_t index = firstBit + byte * 8 + bit;
      // The lowest index goes in the lowest bit, so indexes 0 and 3 alone give 09. A bitmap that
      // ends inside the line is padded with zeros, as test() would throw past N.
      if (index < N && bits.test(index)) value |= 1U << bit;
    }
    std::snprintf(text, sizeof text, " %02x", value);
    out += text;
  }
  out += '\n';
}

}  // namespace

void appendEvemuEvent(std::string& out, const tp::InputEvent& event) {
  // evemu's layout, the value in plain decimal (a zero-padded "0117" could read as octal); a
  // time before the clock's epoch keeps its sign on the seconds.
  const std::int64_t magnitude = event.timeUs < 0 ? -event.timeUs : event.timeUs;
  // The sign is printed apart because whole seconds can be zero: -500000 gives "-0.500000", where
  // a signed division would lose the minus.
  char text[80];
  std::snprintf(text, sizeof text, "E: %s%" PRId64 ".%06" PRId64 " %04x %04x %d\n",
                event.timeUs < 0 ? "-" : "", magnitude / 1'000'000, magnitude % 1'000'000,
                static_cast<unsigned>(event.type), static_cast<unsigned>(event.code), event.value);
  out += text;
}

std::string evemuDescription(const tp::DeviceDescription& device) {
  std::string out = "# EVEMU 1.3\n";
  out += "N: " + device.name + "\n";
  char text[96];
  std::snprintf(text, sizeof text, "I: %04x %04x %04x %04x\n", device.bustype, device.vendor,
                device.product, device.version);
  out += text;
  out += "P:";
  appendBytes(out, device.properties, 0);
  for (std::uint16_t type = 0; type < tp::ev::count; ++type) {
    if (type != tp::ev::syn && !tp::knownType(type)) continue;
    // maxCode is the last code, not a count, hence the 1 added. The syn row is sized by the number
    // of event types instead. A count of 65 takes two lines.
    const std::size_t codes = type == tp::ev::syn ? tp::ev::count : tp::maxCode(type) + 1U;
    for (std::size_t first = 0; first < codes; first += 64) {
      std::snprintf(text, sizeof text, "B: %02x", type);
      out += text;
      appendBytes(out, device.codes[type], first);
    }
  }
  for (std::uint16_t code = 0; code < tp::abs::count; ++code) {
    if (!device.has(tp::ev::abs, code)) continue;
    const tp::AbsAxis& a = device.axes[code];
    std::snprintf(text, sizeof text, "A: %02x %d %d %d %d %d\n", code, a.minimum, a.maximum, a.fuzz,
                  a.flat, a.resolution);
    out += text;
  }
  return out;
}

}  // namespace touchmute::linux_input
