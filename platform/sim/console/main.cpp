// The `touchmute` program on the simulated desktop: reads the desktop's options, sets up the
// world they describe, puts the console in the user's place and runs the whole program.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "app/entry.h"
#include "platform/posix/file_descriptor.h"
#include "platform/sim/console/console.h"
#include "platform/sim/console/console_options.h"
#include "platform/sim/desktop.h"

namespace {

using touchmute::posix::FileDescriptor;
using touchmute::sim::ConsoleOptions;

// A descriptor the program opens later (a signal or file watch) must never land on a closed
// standard descriptor and be read as the console's input or written as its output.
void keepStandardDescriptorsOpen() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) ::open("/dev/null", O_RDWR);
  }
}

int usageError(const std::string& error) {
  std::fprintf(stderr, "error: %s\n", error.c_str());
  const std::string_view usage = touchmute::sim::consoleUsage();
  std::fwrite(usage.data(), 1, usage.size(), stderr);
  return 2;
}

// Opens the script, so that one that cannot be read stops the run before anything starts: its
// descriptor, or -1 with `error` saying why.
int openScript(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status {};
  int problem = fd < 0 ? errno : 0;
  if (problem == 0 && ::fstat(fd, &status) != 0) problem = errno;
  if (problem == 0 && S_ISDIR(status.st_mode)) problem = EISDIR;
  if (problem == 0) return fd;
  if (fd >= 0) ::close(fd);
  error = "cannot read script '" + path + "': " + std::strerror(problem);
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  keepStandardDescriptorsOpen();
  const ConsoleOptions options = touchmute::sim::parseConsoleOptions(
      std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)));
  switch (options.action) {
    case ConsoleOptions::Action::help:
      std::fwrite(touchmute::sim::consoleUsage().data(), 1, touchmute::sim::consoleUsage().size(),
                  stdout);
      return 0;
    case ConsoleOptions::Action::version:
      std::puts("touchmute " TOUCHMUTE_VERSION);
      return 0;
    case ConsoleOptions::Action::error:
      return usageError(options.error);
    case ConsoleOptions::Action::run:
      break;
  }

  std::string error;
  const FileDescriptor script(options.scriptPath ? openScript(*options.scriptPath, error) : -1);
  if (!error.empty()) return usageError(error);

  touchmute::sim::SimDesktop desktop(options.desktop);
  touchmute::sim::Console console(desktop, script.isOpen() ? script.get() : STDIN_FILENO, stdout,
                                  stderr, options.echo);
  console.install();
  return touchmute::touchmuteMain(desktop.platform());
}
