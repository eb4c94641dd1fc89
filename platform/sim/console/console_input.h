// The console's input, a script or standard input, read line by line. While no whole line has
// come, the run loop keeps serving timers, queued work and signals, so the program lives on in
// real time between the user's commands. Memory stays bounded whatever the input holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/run_loop.h"

namespace touchmute::sim {

// One line of input, numbered from 1, without its line feed.
struct InputLine {
  std::uint64_t number = 0;
  std::string_view text;  // of a line that is too long, only its first maxLineBytes bytes
  bool tooLong = false;
};

// Cuts input bytes into lines. Of a line longer than maxLineBytes only the beginning is kept;
// the rest is skipped as it arrives.
class LineSplitter final {
 public:
  static constexpr std::size_t maxLineBytes = 64 * 1024;

  LineSplitter() = default;
  LineSplitter(const LineSplitter&) = delete;
  LineSplitter& operator=(const LineSplitter&) = delete;

  // Lines handed out before are no longer valid afterwards.
  void append(std::string_view bytes);
  // The next whole line, if one has arrived.
  bool next(InputLine& line);
  // At the end of input: the last line, when it has no line feed; then nothing.
  bool finish(InputLine& line);

 private:
  InputLine take(std::size_t end);

  std::string buffer_;
  std::size_t begin_ = 0;     // where the current line starts
  std::size_t scanned_ = 0;   // no line feed before this
  bool skipping_ = false;     // the current line passed its cap: its rest is dropped
  std::uint64_t number_ = 0;  // lines handed out so far
};

class ConsoleInput final {
 public:
  enum class Status : std::uint8_t { line, end, stopped, failed };

  // Reads `fd`, which it does not own.
  explicit ConsoleInput(int fd);
  ConsoleInput(const ConsoleInput&) = delete;
  ConsoleInput& operator=(const ConsoleInput&) = delete;

  // The next line, serving the loop until one has come. `stopped` when the loop was interrupted
  // (the application is terminating); `failed` when the input cannot be read (see error()).
  Status next(SimRunLoop& loop, InputLine& line);
  int error() const { return error_; }
  // The number the next line would have.
  std::uint64_t nextNumber() const { return lines_ + 1; }

 private:
  int fd_;
  LineSplitter splitter_;
  std::vector<char> chunk_;
  bool ended_ = false;
  int error_ = 0;
  std::uint64_t lines_ = 0;
};

}  // namespace touchmute::sim
