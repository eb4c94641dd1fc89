/*
 * Splits console lines into views of the caller's text and renders single words for error
 * messages. `split` records the words and the trimmed body without copying, and `rest` turns a
 * word's address back into an offset in that body, so the line's storage must outlive every use of
 * the results. `quotedWord` works apart from the class, with the UTF-8 check deciding which bytes
 * may pass through unescaped.
 */
#include "platform/sim/console/console_words.h"

namespace touchmute::sim {

namespace {

constexpr std::size_t shownCharacters = 40;

// The length of the well-formed multi-byte UTF-8 sequence that `text` begins with, or 0.
std::size_t utf8SequenceLength(std::string_view text) {
  // Reads the first byte unchecked, so `text` must not be empty; `quotedWord` calls this only
  // while bytes remain.
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xbf;  // bounds of the second byte, which rule out overlong forms
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;  // no surrogates
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as malformed, so its bytes are escaped one by
  // one.
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xbf)) return 0;
  }
  return length;
}

}  // namespace

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

void LineWords::split(std::string_view line) {
  words_.clear();
  std::size_t end = line.size();
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && isBlank(line[at])) ++at;
    if (at == line.size()) break;
    if (line[at] == '#') {
      // Tested only where a word starts: `a#b` stays one word, while `a #b` ends at index 2 and is
      // then trimmed to a body of length 1.
      end = at;
      break;
    }
    const std::size_t start = at;
    while (at < line.size() && !isBlank(line[at])) ++at;
    words_.push_back(line.substr(start, at - start));
  }
  while (end > 0 && isBlank(line[end - 1])) --end;
  body_ = line.substr(0, end);
}

std::string_view LineWords::rest(std::size_t index) const {
  if (index >= words_.size()) return {};
  // Both views point into the same line and the body starts at its first character, so the
  // difference is the word's index in the line.
  const auto offset = static_cast<std::size_t>(words_[index].data() - body_.data());
  return body_.substr(offset);
}

std::string quotedWord(std::string_view word) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string text = "\"";
  std::size_t at = 0;
  for (std::size_t shown = 0; at < word.size() && shown < shownCharacters; ++shown) {
    const auto byte = static_cast<unsigned char>(word[at]);
    // ASCII yields 0 here, never 1, and falls through to the escaping below.
    if (const std::size_t length = utf8SequenceLength(word.substr(at)); length > 1) {
      text += word.substr(at, length);
      at += length;
      continue;
    }
    if (byte < 0x20 || byte >= 0x7f) {
      text += "\\x";
      text += hex[byte >> 4];
      text += hex[byte & 0xf];
    } else {
      if (byte == '"' || byte == '\\') text += '\\';
      text += static_cast<char>(byte);
    }
    ++at;
  }
  text += '"';
  if (at < word.size()) text += "...";
  return text;
}

}  // namespace touchmute::sim
