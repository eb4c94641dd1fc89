// The debug log's file services with a count of flag checks, so a benchmark can show that a
// traced decision asks whether the flag file exists exactly once, and others never.
#pragma once

#include <cstdint>
#include <string_view>

#include "diag/debug_log_files.h"

namespace touchmute::bench {

class CountingLogFiles final : public DebugLogFiles {
 public:
  explicit CountingLogFiles(DebugLogFiles& files) : files_(files) {}
  CountingLogFiles(const CountingLogFiles&) = delete;
  CountingLogFiles& operator=(const CountingLogFiles&) = delete;

  bool exists(const char* path) override {
    ++existsCalls_;
    return files_.exists(path);
  }
  bool appendToExisting(const char* path, std::string_view bytes) override {
    return files_.appendToExisting(path, bytes);
  }
  void createWith(const char* path, std::string_view bytes) override {
    files_.createWith(path, bytes);
  }

  std::uint64_t existsCalls() const { return existsCalls_; }

 private:
  DebugLogFiles& files_;
  std::uint64_t existsCalls_ = 0;
};

}  // namespace touchmute::bench
