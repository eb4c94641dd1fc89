// The debug log's file services over plain POSIX calls. The log lives in a directory every
// local user can write to, so these calls never follow a link planted at the log's path and
// never append to a file that is not the user's own.
#pragma once

#include <string_view>

#include "diag/debug_log_files.h"

namespace touchmute::posix {

class PosixDebugLogFiles final : public DebugLogFiles {
 public:
  PosixDebugLogFiles() = default;
  PosixDebugLogFiles(const PosixDebugLogFiles&) = delete;
  PosixDebugLogFiles& operator=(const PosixDebugLogFiles&) = delete;

  // One stat(), following links; asked for every log line, so nothing more.
  bool exists(const char* path) override;
  // True once the path opened, even when the file was then refused and nothing written.
  bool appendToExisting(const char* path, std::string_view bytes) override;
  void createWith(const char* path, std::string_view bytes) override;
};

}  // namespace touchmute::posix
