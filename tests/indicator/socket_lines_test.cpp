// One exchange with the control socket, on real sockets and the main loop: lines handed over
// as they come, a line past the cap ending the exchange instead of growing without end, an
// exchange cancelled from its own line handler closing its connection without a word more, and
// no answer for a link that has gone.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/linux/indicator/gio_daemon_link.h"
#include "platform/linux/indicator/socket_lines.h"

namespace touchmute::indicator {
namespace {

using daemon::ControlReach;

// A listening socket whose single client is served by `serve` on a thread of its own.
class Peer final {
 public:
  explicit Peer(std::function<void(int fd, std::atomic<bool>& sent)> serve) {
    char dir[] = "/tmp/touchmute-lines-XXXXXX";
    dir_ = ::mkdtemp(dir);
    path_ = dir_ + "/control";
    listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path_.copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listener_, 1), 0);
    thread_ = std::thread([this, serve = std::move(serve)] {
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      char request[64];
      [[maybe_unused]] const ssize_t got = ::recv(fd, request, sizeof request, 0);
      serve(fd, sent);
      ::close(fd);
      done = true;
    });
  }
  ~Peer() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
    ::unlink(path_.c_str());
    ::rmdir(dir_.c_str());
  }
  const std::string& path() const { return path_; }
  std::atomic<bool> sent{false};
  std::atomic<bool> done{false};

 private:
  std::string dir_;
  std::string path_;
  int listener_ = -1;
  std::thread thread_;
};

struct Outcome {
  std::vector<std::string> lines;
  bool ended = false;
  ControlReach reach = ControlReach::ok;
  std::string error;
};

void sendAll(int fd, const std::string& bytes) {
  for (std::size_t sent = 0; sent < bytes.size();) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

TEST(SocketLines, ALineLongerThanTheCapEndsTheExchange) {
  struct Case {
    std::string sent;
    std::vector<std::string> lines;
    bool cut;
  };
  const std::string justUnder(maxLineBytes - 1, 'x');
  for (const Case& c : {Case{"monitoring pad\n{\"a\":1}\n", {"monitoring pad", "{\"a\":1}"}, false},
                        Case{justUnder + "\n", {justUnder}, false},
                        Case{"first\n" + std::string(1 << 20, 'y'), {"first"}, true}}) {
    SCOPED_TRACE(c.sent.size());
    // The peer sends, then keeps its end open until the test is done with it.
    int keepOpen[2];
    ASSERT_EQ(::pipe(keepOpen), 0);
    Outcome outcome;
    {
      Peer peer([&c, &keepOpen](int fd, std::atomic<bool>& sent) {
        sendAll(fd, c.sent);
        sent = true;
        char byte;
        [[maybe_unused]] const ssize_t got = ::read(keepOpen[0], &byte, 1);
      });
      exchangeLines(
          peer.path(), "monitor",
          [&outcome](std::string_view line) { outcome.lines.emplace_back(line); },
          [&outcome](ControlReach reach, const std::string& error) {
            outcome.ended = true;
            outcome.reach = reach;
            outcome.error = error;
          });
      // Until the exchange ends, or the peer has sent everything and nothing is left to read.
      for (int quiet = 0; !outcome.ended && quiet < 1000;) {
        if (g_main_context_iteration(nullptr, FALSE)) {
          quiet = 0;
        } else if (peer.sent) {
          ++quiet;
        }
      }
      EXPECT_EQ(outcome.lines.size(), c.lines.size());
      EXPECT_TRUE(outcome.lines == c.lines) << "the lines differ";
      EXPECT_EQ(outcome.ended, c.cut) << "only a line past the cap ends it while the peer waits";
      if (c.cut) {
        EXPECT_EQ(outcome.reach, ControlReach::failed);
        EXPECT_EQ(outcome.error, "a line longer than 64 KiB");
      }
      ::close(keepOpen[1]);
    }
    ::close(keepOpen[0]);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
}

TEST(SocketLines, CancelledFromItsOwnHandlerItSaysNoMoreAndHangsUp) {
  std::atomic<bool> hungUp{false};
  Peer peer([&hungUp](int fd, std::atomic<bool>&) {
    sendAll(fd, "one\ntwo\nthree\n");
    char byte;
    hungUp = ::recv(fd, &byte, 1, 0) == 0;
  });
  std::vector<std::string> lines;
  bool ended = false;
  std::weak_ptr<ExchangeHandle> handle;
  handle = exchangeLines(
      peer.path(), "monitor",
      [&](std::string_view line) {
        lines.emplace_back(line);
        if (const auto exchange = handle.lock()) exchange->cancel();
      },
      [&ended](ControlReach, const std::string&) { ended = true; });
  while (!peer.done) g_main_context_iteration(nullptr, FALSE);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(lines, std::vector<std::string>{"one"});
  EXPECT_FALSE(ended);
  EXPECT_TRUE(hungUp);
  EXPECT_TRUE(handle.expired());
}

// The session that owns the link (and the model its answers go to) may go while a request is
// out, when the panel's watcher leaves: the answer must not reach it.
TEST(SocketLines, ARequestOutWhenItsLinkGoesIsNeverAnswered) {
  int release[2];
  ASSERT_EQ(::pipe(release), 0);
  bool answered = false;
  {
    // The peer answers only once the link has gone, then hangs up.
    Peer peer([&release](int fd, std::atomic<bool>& sent) {
      char byte;
      [[maybe_unused]] const ssize_t got = ::read(release[0], &byte, 1);
      sendAll(fd, "{\"enabled\":true}\n");
      sent = true;
    });
    {
      GioDaemonLink link(peer.path());
      link.ask("status", [&answered](const DaemonAnswer&) { answered = true; });
      for (int i = 0; i < 100; ++i) g_main_context_iteration(nullptr, FALSE);
    }
    ::close(release[1]);
    while (!peer.done) g_main_context_iteration(nullptr, FALSE);
    for (int quiet = 0; quiet < 1000;)
      quiet = g_main_context_iteration(nullptr, FALSE) ? 0 : quiet + 1;
  }
  ::close(release[0]);
  EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace touchmute::indicator
