/*
 * Parses evemu text line by line into a device description and an event list: the letter before
 * the colon picks how the rest of the line is read. Everything is added to the caller's object, so
 * two files read in turn fill one result. The P: and B: lines hold bare bitmap bytes with no
 * offset, so each byte's place comes from counters that run across the lines of one call.
 */
#include "tests/touchpad_checker/evemu_lines.h"

#include <array>
#include <fstream>
#include <sstream>

#include "touchpad/input_codes.h"

namespace touchmute::touchpad_checker {

namespace ev = touchpad::ev;

bool readEvemuFile(const std::string& path, EvemuText& into) {
  std::ifstream file(path);
  if (!file) return false;
  // Bytes seen so far for each event type. A bitmap spread over several B: lines continues where
  // the last one stopped, so these counts must outlive the line; they start from zero again on
  // each call.
  std::array<std::size_t, ev::count> bitmapBytes{};
  std::size_t propertyBytes = 0;
  std::string line;
  while (std::getline(file, line)) {
    // Passes over lines with no colon in second place, such as blank ones and "# " comments.
    if (line.size() < 2 || line[1] != ':') continue;
    std::istringstream fields(line.substr(2));
    switch (line[0]) {
      case 'N':
        std::getline(fields >> std::ws, into.description.name);
        break;
      case 'I': {
        unsigned bus = 0, vendor = 0, product = 0, version = 0;
        fields >> std::hex >> bus >> vendor >> product >> version;
        into.description.bustype = static_cast<std::uint16_t>(bus);
        into.description.vendor = static_cast<std::uint16_t>(vendor);
        into.description.product = static_cast<std::uint16_t>(product);
        into.description.version = static_cast<std::uint16_t>(version);
        break;
      }
      case 'P': {
        unsigned byte = 0;
        while (fields >> std::hex >> byte) {
          for (int bit = 0; bit < 8; ++bit) {
            const std::size_t p = propertyBytes * 8 + static_cast<std::size_t>(bit);
            // The lowest bit comes first: bit 2 of the second byte is property 1 * 8 + 2 = 10.
            if ((byte >> bit & 1) && p < into.description.properties.size()) {
              into.description.properties.set(p);
            }
          }
          ++propertyBytes;
        }
        break;
      }
      case 'B': {
        unsigned type = 0, byte = 0;
        fields >> std::hex >> type;
        // The type indexes both arrays below, so one past their end has to be dropped here.
        if (type >= ev::count) break;
        while (fields >> std::hex >> byte) {
          for (int bit = 0; bit < 8; ++bit) {
            const std::size_t code = bitmapBytes[type] * 8 + static_cast<std::size_t>(bit);
            if ((byte >> bit & 1) && code < 0x300) into.description.codes[type].set(code);
          }
          // Counted for zero bytes too, or every later code would land eight too low.
          ++bitmapBytes[type];
        }
        break;
      }
      case 'A': {
        unsigned code = 0;
        touchpad::AbsAxis axis;
        fields >> std::hex >> code >> std::dec >> axis.minimum >> axis.maximum >> axis.fuzz >>
            axis.flat;
        // The resolution may be absent from the line; the axis then gets 0.
        if (!(fields >> axis.resolution)) axis.resolution = 0;
        if (code < into.description.axes.size()) into.description.axes[code] = axis;
        break;
      }
      case 'E': {
        std::string time;
        unsigned type = 0, code = 0;
        long value = 0;
        fields >> time >> std::hex >> type >> code >> std::dec >> value;
        const std::size_t dot = time.find('.');
        const std::int64_t seconds = std::stoll(time.substr(0, dot));
        // The fraction is read as a whole number of microseconds, so it needs all six digits:
        // 12.000345 gives 12 * 1000000 + 345 = 12000345.
        const std::int64_t micros = std::stoll(time.substr(dot + 1));
        into.events.push_back({seconds * 1000000 + micros, static_cast<std::uint16_t>(type),
                               static_cast<std::uint16_t>(code), static_cast<std::int32_t>(value)});
        break;
      }
      default:
        break;
    }
  }
  return true;
}

}  // namespace touchmute::touchpad_checker
