#include "platform/linux/ctl/held_command.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace touchmute::daemon {

namespace {

// While the command runs, a Ctrl+C or Ctrl+\ at the terminal is the command's to act on, as
// under a shell; a SIGTERM or SIGHUP sent to touchmutectl is passed on to it.
volatile sig_atomic_t running = -1;
void passOn(int signal) {
  if (running > 0) ::kill(running, signal);
}

class SignalsWhileRunning final {
 public:
  SignalsWhileRunning() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGINT, &ignore, &interrupt_);
    ::sigaction(SIGQUIT, &ignore, &quit_);
    struct sigaction forward {};
    forward.sa_handler = passOn;
    ::sigaction(SIGTERM, &forward, &terminate_);
    ::sigaction(SIGHUP, &forward, &hangUp_);
  }
  ~SignalsWhileRunning() { restore(); }
  // As touchmutectl was started: for the command, and after it.
  void restore() const {
    ::sigaction(SIGINT, &interrupt_, nullptr);
    ::sigaction(SIGQUIT, &quit_, nullptr);
    ::sigaction(SIGTERM, &terminate_, nullptr);
    ::sigaction(SIGHUP, &hangUp_, nullptr);
  }
  SignalsWhileRunning(const SignalsWhileRunning&) = delete;
  SignalsWhileRunning& operator=(const SignalsWhileRunning&) = delete;

 private:
  struct sigaction interrupt_ {};
  struct sigaction quit_ {};
  struct sigaction terminate_ {};
  struct sigaction hangUp_ {};
};

}  // namespace

int runCommand(const std::vector<std::string>& command, std::string& error) {
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  // The child writes exec's errno here; a pipe closed with nothing in it means exec worked.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    return 126;
  }
  const SignalsWhileRunning signals;
  // Held back until the child is known, so that none is lost between the fork and then.
  sigset_t passed;
  sigset_t before;
  sigemptyset(&passed);
  sigaddset(&passed, SIGTERM);
  sigaddset(&passed, SIGHUP);
  ::sigprocmask(SIG_BLOCK, &passed, &before);
  const pid_t child = ::fork();
  if (child < 0) {
    error = std::string("fork: ") + std::strerror(errno);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    ::close(report[0]);
    ::close(report[1]);
    return 126;
  }
  if (child == 0) {
    ::close(report[0]);
    signals.restore();
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    ::execvp(argv[0], argv.data());
    const int reason = errno;
    [[maybe_unused]] const ssize_t written = ::write(report[1], &reason, sizeof reason);
    ::_exit(127);
  }
  running = child;
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  ::close(report[1]);
  int reason = 0;
  ssize_t got = 0;
  while ((got = ::read(report[0], &reason, sizeof reason)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  running = -1;
  if (got == static_cast<ssize_t>(sizeof reason)) {
    error = command[0] + ": " + std::strerror(reason);
    return reason == ENOENT ? 127 : 126;
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace touchmute::daemon
