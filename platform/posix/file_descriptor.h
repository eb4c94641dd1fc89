// An open file descriptor that closes itself, so that no early return in the file helpers can
// leak one.
#pragma once

#include <string_view>

namespace touchmute::posix {

class FileDescriptor final {
 public:
  explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  int get() const { return fd_; }

  // Writes every byte, going on after partial writes and interruptions. False on any error.
  bool writeAll(std::string_view bytes);
  // Closes now; false when the close reports an error (a delayed write error can surface here).
  bool close();

 private:
  int fd_;
};

}  // namespace touchmute::posix
