// Who listens on a control socket's path. A second touchmuted started on the same path (by
// hand, with --debug, beside the service) must refuse to start instead of taking the path over:
// otherwise the service keeps running where nothing can reach it.
#pragma once

#include <optional>
#include <string>

#include <sys/types.h>

namespace touchmute::daemon {

// The pid of the process that listens on `path`, when one answers there; nullopt when nothing
// does (no such path, or a stale socket left by a daemon that died).
std::optional<pid_t> socketListener(const std::string& path);

// The file at a path, told apart from a later one made at the same path.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> fileIdentity(const std::string& path);

}  // namespace touchmute::daemon
