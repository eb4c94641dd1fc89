// Why a recording was refused, as `FILE:LINE: what was expected`: the replay prints it after
// "error: " and exits with status 2, having written nothing.
#pragma once

#include <stdexcept>
#include <string>

namespace touchmute::linux_input {

class RecordingError final : public std::runtime_error {
 public:
  RecordingError(const std::string& file, int line, const std::string& expected)
      : std::runtime_error(file + ":" + std::to_string(line) + ": " + expected),
        line_(line),
        expected_(expected) {}

  int line() const { return line_; }
  const std::string& expected() const { return expected_; }

 private:
  int line_;
  std::string expected_;
};

}  // namespace touchmute::linux_input
