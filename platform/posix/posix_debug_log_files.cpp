#include "platform/posix/posix_debug_log_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/file_descriptor.h"

namespace touchmute::posix {

namespace {

// A hard link to another of the user's files shows as a second link; a file of another user,
// a pipe or a device is never the log.
bool isOwnPlainFile(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1;
}

}  // namespace

bool PosixDebugLogFiles::exists(const char* path) {
  struct stat info {};
  return ::stat(path, &info) == 0;
}

bool PosixDebugLogFiles::appendToExisting(const char* path, std::string_view bytes) {
  // No O_CREAT: a missing log is the caller's to create. O_NOFOLLOW refuses a symbolic link;
  // O_NONBLOCK keeps a planted pipe without a reader from hanging the open.
  FileDescriptor log(
      ::open(path, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!log.isOpen()) return false;
  if (isOwnPlainFile(log.get())) log.writeAll(bytes);
  return true;
}

void PosixDebugLogFiles::createWith(const char* path, std::string_view bytes) {
  // O_EXCL never goes through whatever already stands at the path, a dangling link included.
  FileDescriptor log(::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  log.writeAll(bytes);
}

}  // namespace touchmute::posix
