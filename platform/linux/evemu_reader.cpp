/*
 * Reads an evemu text recording into a Recording: the device's description, then its events, each
 * with its line number. readEvemu() splits the text and gives every line to the parser, which
 * picks a handler by the letter before the colon. finish() must follow the last line, since it
 * checks and completes the description. Input that does not fit ends the reading with a
 * RecordingError that names the file, the line and what was expected. Events without any
 * description are accepted here.
 */
#include "platform/linux/evemu_reader.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/linux/recording_error.h"
#include "platform/linux/text_numbers.h"
#include "touchpad/input_codes.h"

namespace touchmute::linux_input {

namespace {

namespace tp = touchmute::touchpad;

// Splits at spaces and tabs, and runs of them give no empty words. The results are views into text
// and are valid only as long as its characters are.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // The carriage return is dropped too, so files with CRLF line ends read the same.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// Reads the lines of one file, keeping the state a description is assembled in.
class EvemuParser final {
 public:
  EvemuParser(const std::string& file, Recording& out) : file_(file), out_(out) {}

  void line(std::string_view text, int number) {
    line_ = number;
    text = trimmed(text);
    if (text.empty() || text.front() == '#') return;
    if (text.size() < 2 || text[1] != ':') fail("a line of evemu text (N:, I:, P:, B:, A:, E:)");
    const char kind = text[0];
    const std::string_view rest = text.substr(2);
    if (kind == 'E') return event(rest);
    // Unknown letters are refused before the order is checked, so after an event they still get
    // the message about the kinds of line.
    if (std::string_view("NIPBALS").find(kind) == std::string_view::npos)
      fail("a line of evemu text (N:, I:, P:, B:, A:, E:)");
    if (!out_.events.empty()) fail("an E: line; the description comes before the events");
    switch (kind) {
      case 'N':
        return name(rest);
      case 'I':
        return ids(rest);
      case 'P':
        return properties(rest);
      case 'B':
        return bits(rest);
      case 'A':
        return axis(rest);
      case 'L':
      case 'S':
        return state(rest);
      default:
        fail("a line of evemu text (N:, I:, P:, B:, A:, E:)");
    }
  }

  void finish() {
    if (out_.described && !sawIds_) {
      // A missing line has no number of its own, so the error points at the N: line.
      line_ = out_.descriptionLine;
      fail("an I: line after the N: line");
    }
    // The kernel's type bitmap holds every type the device has codes of.
    auto& codes = out_.description.codes;
    for (std::uint16_t type = 1; type < tp::ev::count; ++type)
      if (codes[type].any()) codes[tp::ev::syn].set(type);
    // Axis details of codes the device does not send describe nothing.
    for (std::uint16_t code = 0; code < tp::abs::count; ++code)
      if (!codes[tp::ev::abs].test(code)) out_.description.axes[code] = tp::AbsAxis{};
  }

 private:
  // Throws, so the code after a failed check never runs; hex() and int32() rely on this when they
  // dereference value.
  [[noreturn]] void fail(const std::string& expected) const {
    throw RecordingError(file_, line_, expected);
  }

  void name(std::string_view rest) {
    if (out_.described) fail("one N: line, the first of the description");
    out_.described = true;
    out_.descriptionLine = line_;
    out_.description.name = std::string(trimmed(rest));
  }

  // Guards the handlers of P:, B:, A:, L: and S: lines: N: must come first, then I:, then these in
  // any order.
  void beginsDescription() {
    if (!out_.described) fail("an N: line with the device's name first");
    if (!sawIds_) fail("an I: line after the N: line");
  }

  std::uint32_t hex(std::string_view word, std::uint32_t max, const char* expected) const {
    const auto value = parseHex(word);
    if (!value || *value > max) fail(expected);
    return *value;
  }

  std::int32_t int32(std::string_view word, const char* expected) const {
    const auto value = parseDecimal(word);
    if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::int32_t>::max())
      fail(expected);
    return static_cast<std::int32_t>(*value);
  }

  void ids(std::string_view rest) {
    if (!out_.described) fail("an N: line with the device's name first");
    if (sawIds_) fail("one I: line");
    const char* expected = "I: with bus, vendor, product and version in hex";
    const auto w = words(rest);
    if (w.size() != 4) fail(expected);
    tp::DeviceDescription& d = out_.description;
    d.bustype = static_cast<std::uint16_t>(hex(w[0], 0xffff, expected));
    d.vendor = static_cast<std::uint16_t>(hex(w[1], 0xffff, expected));
    d.product = static_cast<std::uint16_t>(hex(w[2], 0xffff, expected));
    d.version = static_cast<std::uint16_t>(hex(w[3], 0xffff, expected));
    sawIds_ = true;
  }

  // Each P: line carries the next 64 bits of the property bitmap, lowest bit of each byte first.
  // On the second line, value 0x02 in byte 1 means index 64 + 8 + 1 = 73. Bits at or beyond the
  // property count are dropped.
  void properties(std::string_view rest) {
    beginsDescription();
    const char* expected = "P: with eight bytes in hex";
    const auto w = words(rest);
    if (w.size() != 8) fail(expected);
    for (std::size_t byte = 0; byte < 8; ++byte) {
      const std::uint32_t value = hex(w[byte], 0xff, expected);
      for (std::size_t bit = 0; bit < 8; ++bit) {
        const std::size_t index = propertyBytes_ * 8 + byte * 8 + bit;
        if ((value >> bit & 1U) != 0 && index < tp::prop::count)
          out_.description.properties.set(index);
      }
    }
    propertyBytes_ += 8;
  }

  // Works like properties(), but with a separate offset for each event type, so lines of different
  // types may be mixed while those of one type must stay in order. The fifth line of a type starts
  // at code 4 * 64 = 256.
  void bits(std::string_view rest) {
    beginsDescription();
    const char* expected = "B: with an event type and eight bytes in hex";
    const auto w = words(rest);
    if (w.size() != 9) fail(expected);
    const std::uint32_t type = hex(w[0], tp::ev::count - 1, expected);
    auto& codes = out_.description.codes[type];
    for (std::size_t byte = 0; byte < 8; ++byte) {
      const std::uint32_t value = hex(w[byte + 1], 0xff, expected);
      for (std::size_t bit = 0; bit < 8; ++bit) {
        const std::size_t code = maskBytes_[type] * 8 + byte * 8 + bit;
        // Masks come in blocks of eight bytes, so the last one may reach past the codes that
        // exist; those bits are ignored.
        if ((value >> bit & 1U) != 0 && code < codes.size()) codes.set(code);
      }
    }
    maskBytes_[type] += 8;
  }

  // A second line for the same axis replaces the first. Whether the device sends the axis at all
  // is settled in finish(), because the B: lines may come after this one.
  void axis(std::string_view rest) {
    beginsDescription();
    const char* expected =
        "A: with an axis in hex, then minimum, maximum, fuzz, flat and resolution";
    const auto w = words(rest);
    if (w.size() != 5 && w.size() != 6) fail(expected);
    const std::uint32_t code = hex(w[0], tp::abs::count - 1, expected);
    tp::AbsAxis& a = out_.description.axes[code];
    a.minimum = int32(w[1], expected);
    a.maximum = int32(w[2], expected);
    a.fuzz = int32(w[3], expected);
    a.flat = int32(w[4], expected);
    // The form with five words has no resolution, which is then 0.
    a.resolution = w.size() == 6 ? int32(w[5], expected) : 0;
  }

  // Checks the form of the line and stores nothing: the Recording takes no initial state from it.
  void state(std::string_view rest) {
    beginsDescription();
    const char* expected = "L: or S: with a code in hex and a state";
    const auto w = words(rest);
    if (w.size() != 2) fail(expected);
    hex(w[0], 0xffff, expected);
    int32(w[1], expected);
  }

  void event(std::string_view rest) {
    const char* expected = "E: <sec>.<usec> <type hex> <code hex> <value>";
    // Whatever follows a # is a remark and is cut off before the words are counted.
    const auto w = words(rest.substr(0, rest.find('#')));
    if (w.size() != 4) fail(expected);
    const std::string_view time = w[0];
    const std::size_t dot = time.find('.');
    // Six places after the dot make the fraction microseconds without scaling: 12.000345 becomes
    // 12'000'345.
    if (dot == std::string_view::npos || time.size() - dot - 1 != 6) fail(expected);
    const auto seconds = parseDecimal(time.substr(0, dot));
    const auto micros = parseDecimal(time.substr(dot + 1));
    // The limit on seconds keeps the sum in microseconds near 10^18 at most, which fits in 64
    // bits.
    if (!seconds || !micros || time.front() == '-' || time.front() == '+' ||
        *seconds > std::int64_t{1'000'000'000'000})
      fail(expected);
    const auto type = parseHex(w[1]);
    const auto code = parseHex(w[2]);
    if (!type || !code) fail(expected);
    // Values up to 4294967295 pass the range check below, and that one is stored as -1.
    const auto value = parseDecimal(w[3]);
    // Tells a number too wide to read from text that is no number, so that each gets a fitting
    // message.
    if (!value) fail(isNumber(w[3]) ? "a value within 32 bits" : expected);
    // A value within 32 bits, signed or not: an unsigned one reads as the kernel stores it.
    if (*value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::uint32_t>::max())
      fail("a value within 32 bits");
    // Types and codes beyond 16 bits stay beyond their maximum, for checkRecording to refuse.
    out_.events.push_back(tp::InputEvent{
        *seconds * 1'000'000 + *micros, static_cast<std::uint16_t>(std::min(*type, 0xffffU)),
        static_cast<std::uint16_t>(std::min(*code, 0xffffU)),
        static_cast<std::int32_t>(static_cast<std::uint32_t>(*value))});
    // Grows together with events: the entry at an index is the line of the event at that index.
    out_.eventLines.push_back(line_);
  }

  // Digits, maybe signed: a number, even when too wide to read.
  static bool isNumber(std::string_view text) {
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    if (text.empty()) return false;
    for (char c : text)
      if (c < '0' || c > '9') return false;
    return true;
  }

  // Both references are to objects of the caller, which must outlive the parser.
  const std::string& file_;
  Recording& out_;
  int line_ = 0;
  bool sawIds_ = false;
  // Bytes of the bitmap read so far, which give the offset of the next P: line.
  std::size_t propertyBytes_ = 0;
  std::size_t maskBytes_[tp::ev::count] = {};
};

}  // namespace

Recording readEvemu(const std::string& file, std::string_view text) {
  Recording out;
  out.file = file;
  EvemuParser parser(file, out);
  int number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // The last line may lack its newline; a newline at the very end does not add an empty line.
    if (end == std::string_view::npos) end = text.size();
    parser.line(text.substr(start, end - start), ++number);
    start = end + 1;
  }
  // Lines count from 1, so empty text gives 1 and not 0.
  out.lastLine = number == 0 ? 1 : number;
  parser.finish();
  return out;
}

}  // namespace touchmute::linux_input
