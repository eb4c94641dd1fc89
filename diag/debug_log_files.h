// The file services and wall clock the debug log writes through. An implementation refuses to
// write through links or into files that are not the user's own (the log lives in /tmp).
#pragma once

#include <string_view>

namespace touchmute {

class DebugLogFiles {
 public:
  virtual ~DebugLogFiles() = default;
  // Whether anything exists at the path now; asked on every call, never cached.
  virtual bool exists(const char* path) = 0;
  // Opens an existing log for writing (never creating it), appends the bytes and closes it.
  // False when it could not be opened, so that the caller may create it instead.
  virtual bool appendToExisting(const char* path, std::string_view bytes) = 0;
  // Creates the file, exclusively and owner-only, holding just the bytes. Errors are ignored.
  virtual void createWith(const char* path, std::string_view bytes) = 0;
};

class WallClock {
 public:
  virtual ~WallClock() = default;
  // Seconds since 1970-01-01 00:00:00 UTC.
  virtual double secondsSince1970() = 0;
};

}  // namespace touchmute
