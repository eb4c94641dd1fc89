// Cuts one console line into words. Words are separated by blanks (space, tab, and the carriage
// return of a script saved with CRLF line ends); a `#` that begins a word starts a comment that
// runs to the end of the line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace touchmute::sim {

class LineWords final {
 public:
  LineWords() = default;

  // Replaces the words with those of `line`; the words point into `line`.
  void split(std::string_view line);

  const std::vector<std::string_view>& words() const { return words_; }
  bool empty() const { return words_.empty(); }
  std::size_t size() const { return words_.size(); }
  std::string_view operator[](std::size_t index) const { return words_[index]; }

  // The line from word `index` to its end, inner blanks kept as they are, the comment and the
  // trailing blanks left out; empty when there is no such word.
  std::string_view rest(std::size_t index) const;

 private:
  std::string_view body_;  // the line without its comment and trailing blanks
  std::vector<std::string_view> words_;
};

bool isBlank(char c);

// A word as an error message shows it: in double quotes, with `"` and `\` escaped by a
// backslash, control bytes and bytes that are not UTF-8 as \xHH, and cut short after 40
// characters, so that a line of binary junk still gives a readable one-line message.
std::string quotedWord(std::string_view word);

}  // namespace touchmute::sim
