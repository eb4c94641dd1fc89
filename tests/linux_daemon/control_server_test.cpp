// The control server's policy for real sockets: who may have how many places, how many
// requests a user may make, and how kept clients (monitors, holds) end. The kernel's word on
// who a client is can be read for real only as the user the tests run as, so here the server
// is told whom each next connection comes from; kernelPeer itself is checked on a socketpair.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/daemon/control_server.h"
#include "platform/linux/daemon/event_loop.h"
#include "tests/linux_daemon/daemon_harness.h"
#include "tests/linux_daemon/fake_devices.h"

namespace touchmute::daemon::testing {
namespace {

constexpr uid_t root = 0;
constexpr uid_t alice = 1000;
constexpr uid_t bob = 1001;

// A server whose handler answers "status" at once, keeps "monitor" and "hold NAME" clients,
// and records the holds released.
class Server {
 public:
  explicit Server(ControlLimits limits = {})
      : server_(
            loop_, clock_,
            [this](std::string_view line, const Peer& peer) {
              asked.push_back(peer.uid);
              if (line == "monitor") return ControlAnswer::monitor("monitoring");
              if (line.starts_with("hold ")) {
                const std::string name(line.substr(5));
                return ControlAnswer::holding("held " + name,
                                              [this, name] { released.push_back(name); });
              }
              return ControlAnswer::once("answer");
            },
            limits,
            [this](int) {
              return std::optional<Peer>(Peer{from, 4242});
            }) {
    clock_.setNow(1'000'000'000);
    path_ = directory_.path() + "/control";
    std::string error;
    EXPECT_TRUE(server_.listen(path_, error)) << error;
  }
  ~Server() {
    for (const int fd : open_) ::close(fd);
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  void runReady() {
    for (int round = 0; round < 100000 && loop_.runOnce(0) > 0; ++round) {
    }
  }
  // A connection from `uid`, accepted before this returns; `request` sent when not empty.
  int connect(uid_t uid, const std::string& request = "") {
    from = uid;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
    EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    open_.push_back(fd);
    runReady();
    if (!request.empty()) {
      // A client refused at accept is closed already: what it sends is lost.
      const std::string line = request + "\n";
      ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
      runReady();
    }
    return fd;
  }
  // What the server sent so far; "+closed" after it when it has hung up.
  static std::string received(int fd) {
    std::string text;
    char buffer[512];
    for (;;) {
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
        continue;
      }
      return got == 0 ? text + "+closed" : text;
    }
  }
  void close(int fd) {
    ::close(fd);
    std::erase(open_, fd);
    runReady();
  }

  ControlServer& server() { return server_; }
  VirtualClock& clock() { return clock_; }

  uid_t from = alice;
  std::vector<uid_t> asked;
  std::vector<std::string> released;

 private:
  TemporaryDirectory directory_;
  EventLoop loop_;
  VirtualClock clock_;
  ControlServer server_;
  std::string path_;
  std::vector<int> open_;
};

const std::string tooMany = "{\"error\":\"too many clients\"}\n+closed";
const std::string tooManyOfUser = "{\"error\":\"too many clients of this user\"}\n+closed";

TEST(ControlPlaces, OneUserCannotShutOutAnotherOrRoot) {
  Server s;
  // An ordinary user opens as many monitors as it can, then silent connections.
  struct Step {
    uid_t uid;
    const char* request;
    std::string answer;
  };
  const std::vector<Step> steps{
      {alice, "monitor", "monitoring\n"},
      {alice, "monitor", "monitoring\n"},
      {alice, "monitor", "{\"error\":\"too many monitors of this user\"}\n+closed"},
      {alice, "", ""},
      {alice, "hold game", "held game\n"},
      {alice, "", tooManyOfUser},
      {alice, "monitor", tooManyOfUser},
      {bob, "status", "answer\n+closed"},
      {bob, "monitor", "monitoring\n"},
      {root, "status", "answer\n+closed"},
  };
  for (const Step& step : steps) {
    const int fd = s.connect(step.uid, step.request);
    EXPECT_EQ(Server::received(fd), step.answer) << step.uid << " " << step.request;
  }
  EXPECT_EQ(s.server().monitors(), 3u);
  EXPECT_EQ(s.server().clients(), 5u) << "alice's two monitors, a silent one and a hold; bob's";
}

TEST(ControlPlaces, AllUsersTogetherLeaveRootItsOwnPlaces) {
  ControlLimits limits;
  limits.maxClients = 6;
  limits.rootClients = 2;
  Server s(limits);
  for (uid_t uid = 2000; uid < 2003; ++uid) {
    EXPECT_EQ(Server::received(s.connect(uid)), "");
    EXPECT_EQ(Server::received(s.connect(uid)), "");
  }
  EXPECT_EQ(Server::received(s.connect(2003, "status")), tooMany);
  EXPECT_EQ(Server::received(s.connect(root, "status")), "answer\n+closed");
  EXPECT_EQ(Server::received(s.connect(root)), "");
  EXPECT_EQ(Server::received(s.connect(root)), "");
  EXPECT_EQ(Server::received(s.connect(root, "status")), tooMany) << "root's places are few too";
}

TEST(ControlRate, EachUserHasABurstThenASteadyAllowance) {
  ControlLimits limits;
  limits.requestBurst = 5;
  limits.requestIntervalUs = 100'000;
  Server s(limits);
  const std::string answered = "answer\n+closed";
  const std::string refused = "{\"error\":\"too many requests\"}\n+closed";
  const auto ask = [&](uid_t uid) { return Server::received(s.connect(uid, "status")); };
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ask(alice), answered) << i;
  EXPECT_EQ(ask(alice), refused);
  // Refused again at once, without its refusals costing it more.
  EXPECT_EQ(ask(alice), refused);
  // Others are not held to alice's allowance.
  EXPECT_EQ(ask(bob), answered);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(ask(root), answered) << i;

  const std::int64_t start = s.clock().nowUs();
  s.clock().setNow(start + 99'999);
  EXPECT_EQ(ask(alice), refused);
  s.clock().setNow(start + 100'000);
  EXPECT_EQ(ask(alice), answered) << "one interval later, one request";
  EXPECT_EQ(ask(alice), refused);
  s.clock().setNow(start + 10'000'000);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ask(alice), answered) << i;
  EXPECT_EQ(ask(alice), refused);
  // A user flooding the socket costs the handler nothing beyond its allowance.
  const std::size_t asked = s.asked.size();
  for (int i = 0; i < 200; ++i) ask(alice);
  EXPECT_EQ(s.asked.size(), asked);
}

TEST(ControlHolds, AHoldEndsWhenItsClientGoesHoweverItGoes) {
  Server s;
  const int closes = s.connect(alice, "hold closes");
  const int talks = s.connect(alice, "hold talks");
  const int monitor = s.connect(bob, "monitor");
  EXPECT_EQ(Server::received(closes), "held closes\n");
  EXPECT_TRUE(s.released.empty());
  // Kept clients have no deadline: an hour later the holds stand.
  EXPECT_FALSE(s.clock().deadline().has_value());
  s.clock().setNow(s.clock().nowUs() + 3'600'000'000);
  s.runReady();
  EXPECT_TRUE(s.released.empty());
  // Holds get no broadcast lines; monitors do.
  s.server().broadcast("touchpad grabbed");
  EXPECT_EQ(Server::received(talks), "held talks\n");
  EXPECT_EQ(Server::received(monitor), "monitoring\ntouchpad grabbed\n");

  s.close(closes);
  EXPECT_EQ(s.released, std::vector<std::string>{"closes"});
  // A holder that sends anything more is no client of ours.
  ASSERT_EQ(::send(talks, "x", 1, MSG_NOSIGNAL), 1);
  s.runReady();
  EXPECT_EQ(s.released, (std::vector<std::string>{"closes", "talks"}));
  EXPECT_EQ(Server::received(talks), "+closed");
  ASSERT_EQ(::send(monitor, "x", 1, MSG_NOSIGNAL), 1);
  s.runReady();
  EXPECT_EQ(s.server().clients(), 0u);
}

TEST(ControlPeer, TheKernelNamesTheProcessAtTheOtherEnd) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const std::optional<Peer> peer = kernelPeer(pair[0]);
  ASSERT_TRUE(peer.has_value());
  EXPECT_EQ(peer->uid, ::getuid());
  EXPECT_EQ(peer->pid, ::getpid());
  ::close(pair[0]);
  ::close(pair[1]);
  EXPECT_FALSE(kernelPeer(pair[0]).has_value()) << "a closed descriptor";
}

}  // namespace
}  // namespace touchmute::daemon::testing
