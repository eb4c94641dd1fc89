/*
 * Rebuilds a byte string as valid UTF-8 without control or bidirectional characters. printableName
 * takes one code point at a time off the front of its view: decode reads it and says how many
 * bytes it used, hidden decides whether it is dropped, and append encodes it again. The output
 * comes from code points and not from copied input bytes, so an ill-formed byte cannot pass
 * through.
 */
#include "platform/linux/daemon/printable_name.h"

#include <cstdint>

namespace touchmute::daemon {

namespace {

constexpr char32_t replacement = 0xfffd;

// The code point at the start of `text` and its length in bytes; an ill-formed sequence
// (overlong, a surrogate, beyond U+10FFFF, cut short) is one replacement per maximal bad
// subpart, as Unicode recommends.
std::pair<char32_t, std::size_t> decode(std::string_view text) {
  // The text must not be empty, as its first byte is read without a check.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t code = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    code = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    code = lead & 0x0f;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    code = lead & 0x07;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return {replacement, 1};
  }
  for (std::size_t i = 1; i < length; ++i) {
    // The bad byte itself is not consumed: E2 82 41 gives one replacement of length 2, and the
    // next call reads 41 as "A".
    if (i >= text.size() || byte(i) < low || byte(i) > high) return {replacement, i};
    code = (code << 6) | (byte(i) & 0x3f);
    low = 0x80;
    high = 0xbf;
  }
  return {code, length};
}

bool hidden(char32_t c) {
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) ||       // C0, DEL, C1
         c == 0x061c || c == 0x200e || c == 0x200f ||  // the bidirectional marks
         (c >= 0x202a && c <= 0x202e) ||               // embeddings and overrides
         (c >= 0x2066 && c <= 0x2069);                 // isolates
}

void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xc0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xe0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
  } else {
    out.push_back(static_cast<char>(0xf0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
  }
}

}  // namespace

std::string printableName(std::string_view raw) {
  std::string shown;
  shown.reserve(raw.size());
  std::size_t kept = 0;
  while (!raw.empty()) {
    const auto [code, length] = decode(raw);
    raw.remove_prefix(length);
    if (hidden(code)) continue;
    // Tested only once another visible character turns up, so a name of exactly 80 gets no
    // ellipsis, even with hidden characters after it.
    if (kept == printableNameMax) {
      shown += "\u2026";
      break;
    }
    append(shown, code);
    ++kept;
  }
  return shown;
}

}  // namespace touchmute::daemon
