#include "platform/linux/daemon/socket_owner.h"

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace touchmute::daemon {

std::optional<pid_t> socketListener(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // Non-blocking, so a listener whose backlog is full answers EAGAIN instead of holding us.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  std::optional<pid_t> listener;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    // The credentials a connected peer reports are the listener's, taken when it listened.
    ucred peer{};
    socklen_t size = sizeof peer;
    listener = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 ? peer.pid : 0;
  } else if (errno == EAGAIN) {
    listener = 0;  // alive, too busy to tell who it is
  }
  ::close(fd);
  return listener;
}

std::optional<FileIdentity> fileIdentity(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

}  // namespace touchmute::daemon
