// The indicator's calls to the daemon on virtual time, against stand-ins for the socket: one
// that accepts and closes, one that answers an error and closes (the daemon at its client
// cap), one that answers garbage, one that never answers, one that greets and hangs up at once,
// a socket nobody listens on, and no socket at all. None may make the indicator call in a loop,
// none may silence it for good, and each gives way to the real daemon as soon as it answers.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/indicator/daemon_rounds.h"

namespace touchmute::indicator {
namespace {

using daemon::ControlReach;

enum class Peer {
  acceptsAndCloses,
  errorAndClose,  // what touchmuted answers at its client cap
  garbage,
  silent,
  greetsAndHangsUp,
  absent,   // no socket
  stale,    // a socket, and no daemon listening on it
  refused,  // the user may not use it
  daemon,   // the real thing: greets, answers its status, stays
  daemonUnreadableStatus,
  greetsOnly,  // and its status answer never comes
};

// The socket, the timer and the model around the rounds, on a virtual clock. Whatever the
// peer does arrives later, from the "main loop", never inside the call that caused it.
class StandIn final : public DaemonRounds::Io, public DaemonRounds::Listener {
 public:
  void openMonitor() override {
    opens.push_back(nowMs_);
    const int connection = ++connection_;
    switch (peer) {
      case Peer::acceptsAndCloses:
        return later([this, connection] { end(connection, ControlReach::ok); });
      case Peer::errorAndClose:
        return later([this, connection] {
          line(connection, R"({"error": "too many clients"})");
          end(connection, ControlReach::ok);
        });
      case Peer::garbage:
        return later([this, connection] {
          line(connection, "\x7f\x45LF garbage");
          end(connection, ControlReach::ok);
        });
      case Peer::silent:
        return;
      case Peer::greetsAndHangsUp:
      case Peer::daemon:
      case Peer::daemonUnreadableStatus:
      case Peer::greetsOnly:
        return later([this, connection] { line(connection, "monitoring SynPS/2 TouchPad"); });
      case Peer::absent:
      case Peer::stale:
        return later([this, connection] { end(connection, ControlReach::notRunning); });
      case Peer::refused:
        return later([this, connection] { end(connection, ControlReach::denied); });
    }
  }
  void closeMonitor() override { ++connection_; }
  void wakeAfter(std::int64_t ms) override { wakeAt_ = nowMs_ + ms; }
  void cancelWake() override { wakeAt_.reset(); }
  void watchForSocket(bool on) override { watching = on; }
  bool socketExists() override { return peer != Peer::absent; }
  std::int64_t nowMs() override { return nowMs_; }
  double jitter() override { return 0.5; }

  void daemonGreeted() override {
    ++greetings;
    if (peer == Peer::greetsOnly) return;
    const bool readable = peer != Peer::daemonUnreadableStatus;
    later([this, readable] { rounds->onStatus(readable); });
    if (peer == Peer::greetsAndHangsUp) {
      const int connection = connection_;
      later([this, connection] { end(connection, ControlReach::ok); }, 200);
    }
  }
  void daemonChanged() override {}
  void daemonLost(const DaemonAnswer& answer) override { lost.push_back(answer); }

  // Runs the loop until `untilMs`, virtual.
  void runUntil(std::int64_t untilMs) {
    for (;;) {
      std::optional<std::int64_t> next = wakeAt_;
      for (const Event& event : events_)
        if (!next || event.atMs < *next) next = event.atMs;
      if (!next || *next > untilMs) break;
      nowMs_ = std::max(nowMs_, *next);
      if (wakeAt_ && *wakeAt_ <= nowMs_ && (events_.empty() || earliestEvent() > nowMs_)) {
        wakeAt_.reset();
        rounds->onWake();
        continue;
      }
      for (auto it = events_.begin(); it != events_.end(); ++it) {
        if (it->atMs > nowMs_) continue;
        const std::function<void()> run = std::move(it->run);
        events_.erase(it);
        run();
        break;
      }
    }
    nowMs_ = untilMs;
  }
  int opensBetween(std::int64_t fromMs, std::int64_t toMs) const {
    int count = 0;
    for (const std::int64_t at : opens) count += at >= fromMs && at < toMs;
    return count;
  }
  std::int64_t now() const { return nowMs_; }

  DaemonRounds* rounds = nullptr;
  Peer peer = Peer::absent;
  std::vector<std::int64_t> opens;
  std::vector<DaemonAnswer> lost;
  int greetings = 0;
  bool watching = false;

 private:
  struct Event {
    std::int64_t atMs;
    std::function<void()> run;
  };
  void later(std::function<void()> run, std::int64_t afterMs = 0) {
    events_.push_back({nowMs_ + afterMs, std::move(run)});
  }
  std::int64_t earliestEvent() const {
    std::int64_t earliest = INT64_MAX;
    for (const Event& event : events_) earliest = std::min(earliest, event.atMs);
    return earliest;
  }
  // A closed connection says nothing more.
  void line(int connection, const std::string& text) {
    if (connection == connection_) rounds->onLine(text);
  }
  void end(int connection, ControlReach reach) {
    if (connection == connection_) rounds->onEnd(reach, reach == ControlReach::ok ? "" : "gone");
  }

  std::int64_t nowMs_ = 0;
  std::optional<std::int64_t> wakeAt_;
  std::deque<Event> events_;
  int connection_ = 0;
};

struct RoundsFixture : ::testing::Test {
  RoundsFixture() { standIn.rounds = &rounds; }
  StandIn standIn;
  DaemonRounds rounds{standIn, standIn};
};

TEST(RedialWait, DoublesFromATenthOfASecondToAMinuteWithALittleJitter) {
  RedialWait wait;
  std::vector<std::int64_t> waits;
  for (int i = 0; i < 12; ++i) waits.push_back(wait.next(0.5));
  EXPECT_EQ(waits, (std::vector<std::int64_t>{100, 200, 400, 800, 1600, 3200, 6400, 12800, 25600,
                                              51200, 60000, 60000}));
  struct Case {
    double unit;
    std::int64_t low, high;
  };
  for (const Case& c : {Case{0.0, 54000, 54000}, Case{0.999, 65900, 66000},
                        Case{-3.0, 54000, 54000}, Case{7.0, 66000, 66000}}) {
    const std::int64_t got = wait.next(c.unit);
    EXPECT_GE(got, c.low) << c.unit;
    EXPECT_LE(got, c.high) << c.unit;
  }
  wait.reset();
  EXPECT_EQ(wait.next(0.5), 100);
}

TEST_F(RoundsFixture, NoStandInMakesItCallInALoopAndEachGivesWayToTheDaemon) {
  for (const Peer peer : {Peer::acceptsAndCloses, Peer::errorAndClose, Peer::garbage, Peer::silent,
                          Peer::greetsAndHangsUp, Peer::stale, Peer::daemonUnreadableStatus}) {
    SCOPED_TRACE(static_cast<int>(peer));
    StandIn io;
    DaemonRounds under(io, io);
    io.rounds = &under;
    io.peer = peer;
    under.start();
    io.runUntil(12'000);
    EXPECT_LE(io.opensBetween(7'000, 12'000), 2);
    EXPECT_GE(io.opens.size(), 2u) << "it tried again";
    // Still trying, minutes later, at about a minute apart.
    io.runUntil(600'000);
    EXPECT_GE(io.opensBetween(300'000, 600'000), 4);
    EXPECT_LE(io.opensBetween(300'000, 600'000), 6);
    // The daemon answers: at the next try, or as soon as its socket appears.
    io.peer = Peer::daemon;
    const int greeted = io.greetings;
    under.onSocketHint();
    io.runUntil(io.now() + 1'000);
    if (peer == Peer::silent) io.runUntil(io.now() + DaemonRounds::greetingTimeoutMs + 61'000);
    EXPECT_EQ(io.greetings, greeted + 1);
    EXPECT_TRUE(under.monitoring());
  }
}

TEST_F(RoundsFixture, TheModelHearsWhatWentWrongInTheDaemonsOwnWords) {
  struct Case {
    Peer peer;
    ControlReach reach;
    std::string text;
    std::string error;
  };
  for (const Case& c :
       {Case{Peer::errorAndClose, ControlReach::ok, R"({"error": "too many clients"})", ""},
        Case{Peer::garbage, ControlReach::ok, "\x7f\x45LF garbage", ""},
        Case{Peer::acceptsAndCloses, ControlReach::failed, "",
             "touchmuted closed the connection without a greeting"},
        Case{Peer::silent, ControlReach::failed, "", "touchmuted did not answer"},
        Case{Peer::greetsAndHangsUp, ControlReach::failed, "",
             "touchmuted ended its monitor at once"},
        Case{Peer::absent, ControlReach::notRunning, "", "gone"},
        Case{Peer::stale, ControlReach::notRunning, "", "gone"},
        Case{Peer::refused, ControlReach::denied, "", "gone"}}) {
    StandIn io;
    DaemonRounds under(io, io);
    io.rounds = &under;
    io.peer = c.peer;
    under.start();
    io.runUntil(DaemonRounds::greetingTimeoutMs + 50);
    ASSERT_FALSE(io.lost.empty()) << c.error;
    EXPECT_EQ(io.lost.front().reach, c.reach) << c.error;
    EXPECT_EQ(io.lost.front().text, c.text);
    EXPECT_EQ(io.lost.front().error, c.error);
    // A socket made anew may be the daemon's: it is watched for after each bad answer, but a
    // user refused stays refused until a new login.
    EXPECT_EQ(io.watching, c.peer != Peer::refused);
  }
}

TEST_F(RoundsFixture, AStoppedDaemonCostsNothingUntilItsSocketAppears) {
  standIn.peer = Peer::absent;
  rounds.start();
  standIn.runUntil(3'600'000);
  EXPECT_EQ(standIn.opens.size(), 1u) << "no try while there is no socket to call";
  EXPECT_TRUE(standIn.watching);
  // The daemon starts: its socket appears, and the next try comes at once.
  standIn.peer = Peer::daemon;
  rounds.onSocketHint();
  standIn.runUntil(3'600'000 + 100);
  EXPECT_EQ(standIn.opens.back(), 3'600'000 + DaemonRounds::hintGatherMs);
  EXPECT_TRUE(rounds.monitoring());
  // It stops again (the service's directory goes with it): one try, then quiet again.
  standIn.peer = Peer::absent;
  rounds.onEnd(ControlReach::ok, "");
  standIn.runUntil(7'200'000);
  EXPECT_EQ(standIn.opensBetween(3'600'100, 7'200'000), 1);
}

TEST_F(RoundsFixture, OnlyAGoodAnswerShortensTheWait) {
  standIn.peer = Peer::stale;
  rounds.start();
  standIn.runUntil(6'000);
  EXPECT_EQ(rounds.waitLevel(), 6'400);
  // A hint brings the next try forward but does not shorten the wait after it...
  rounds.onSocketHint();
  standIn.runUntil(6'100);
  EXPECT_EQ(standIn.opens.back(), 6'050);
  EXPECT_EQ(rounds.waitLevel(), 12'800);
  // ... and the try after a hinted one waits its full time, whatever hints come.
  for (std::int64_t at = 6'100; at < 12'000; at += 100) {
    rounds.onSocketHint();
    standIn.runUntil(at + 100);
  }
  EXPECT_EQ(standIn.opensBetween(6'100, 12'000), 0);

  // Greeted with a readable status: the wait is the first again.
  standIn.peer = Peer::daemon;
  standIn.runUntil(20'000);
  EXPECT_TRUE(rounds.monitoring());
  EXPECT_EQ(rounds.waitLevel(), RedialWait::firstMs);
  // The daemon stops after a while: the next try comes a tenth of a second later.
  standIn.peer = Peer::stale;
  rounds.onEnd(ControlReach::ok, "");
  standIn.runUntil(20'150);
  EXPECT_EQ(standIn.opens.back(), 20'000 + 100);
}

TEST_F(RoundsFixture, AMonitorUpForTenSecondsIsAGoodAnswerByItself) {
  standIn.peer = Peer::stale;
  rounds.start();
  standIn.runUntil(6'000);
  // A daemon that greets, and whose status answer never comes.
  standIn.peer = Peer::greetsOnly;
  rounds.onSocketHint();
  standIn.runUntil(6'100);
  ASSERT_TRUE(rounds.monitoring());
  standIn.runUntil(6'050 + DaemonRounds::stayedUpMs - 100);
  EXPECT_EQ(rounds.waitLevel(), 6'400);
  standIn.runUntil(6'050 + DaemonRounds::stayedUpMs + 100);
  EXPECT_EQ(rounds.waitLevel(), RedialWait::firstMs);
}

}  // namespace
}  // namespace touchmute::indicator
