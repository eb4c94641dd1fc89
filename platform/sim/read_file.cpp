/*
 * Reads a file in chunks of up to 4096 bytes until read returns 0, the end of the file.
 */
#include "platform/sim/read_file.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/file_descriptor.h"

namespace touchmute::sim {

ReadStatus readWholeFile(const std::string& path, std::string& bytes) {
  // Cleared first, so a missing file gives no bytes; a read failing midway leaves those already
  // read.
  bytes.clear();
  posix::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.isOpen()) return errno == ENOENT ? ReadStatus::missing : ReadStatus::failed;
  char buffer[4096];
  while (true) {
    const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
    if (count == 0) return ReadStatus::ok;
    if (count < 0) {
      if (errno == EINTR) continue;
      return ReadStatus::failed;
    }
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
}

}  // namespace touchmute::sim
