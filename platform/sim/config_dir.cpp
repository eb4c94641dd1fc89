/*
 * Picks the directory for persistent state from the environment, falling back to the password
 * database and then the root, and creates directory chains.
 */
#include "platform/sim/config_dir.h"

#include <cerrno>
#include <cstdlib>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace touchmute::sim {

namespace {

std::string homeDirectory() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return entry->pw_dir;
  }
  return "/";
}

}  // namespace

std::string configDirFromEnvironment() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    return std::string(xdg) + "/touchmute";
  }
  return homeDirectory() + "/.config/touchmute";
}

bool makeDirectories(const std::string& path) {
  if (path.empty()) return false;
  // The search starts at 1 so that a leading slash does not yield an empty prefix: "/a/b/c" makes
  // "/a", then "/a/b". Failures are ignored here, as an existing parent is normal and a missing
  // one makes the last mkdir fail.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    ::mkdir(path.substr(0, slash).c_str(), 0700);
  }
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  // EEXIST is also reported for a plain file, so the type decides; a link to a directory passes.
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace touchmute::sim
