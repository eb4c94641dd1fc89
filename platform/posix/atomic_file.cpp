#include "platform/posix/atomic_file.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/file_descriptor.h"

namespace touchmute::posix {

bool writeFileAtomically(const char* path, std::string_view bytes) {
  if (path == nullptr) return false;
  // Beside the target, so the rename stays within one file system; an unpredictable name
  // opened exclusively, so nothing planted in advance can receive the bytes.
  std::string temporary = std::string(path) + ".XXXXXX";
  FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!file.isOpen()) return false;
  const bool written = file.writeAll(bytes);
  const bool closed = file.close();
  if (!written || !closed || std::rename(temporary.c_str(), path) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace touchmute::posix
