#include "platform/posix/file_descriptor.h"

#include <cerrno>

#include <unistd.h>

namespace touchmute::posix {

FileDescriptor::~FileDescriptor() {
  close();
}

bool FileDescriptor::writeAll(std::string_view bytes) {
  if (!isOpen()) return false;
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A zero-byte write makes no progress; stop rather than spin.
    if (written == 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool FileDescriptor::close() {
  if (!isOpen()) return true;
  const int fd = fd_;
  fd_ = -1;
  // Never retried after EINTR: the descriptor is gone either way and may already be reused.
  return ::close(fd) == 0;
}

}  // namespace touchmute::posix
