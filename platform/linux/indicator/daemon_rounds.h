// The indicator's calls to the daemon, one round at a time: a round opens a `monitor` stream,
// takes its first line as the greeting only if it is one, then asks for one status. A round
// that ends badly (a close before the greeting, any other first line, silence, a status that
// does not parse, a monitor that ends at once) is followed by a longer wait; only a good answer
// shortens it again, so no answer at all from the daemon can make the indicator call it in a
// loop. A hint that the socket appeared brings the next try forward, at most every other try,
// without shortening the wait after it. While the socket does not exist at all (the daemon is
// stopped), nothing but that hint wakes the indicator: a stopped daemon costs nothing. Time and the
// socket come through Io, so that the rules run on virtual time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/linux/indicator/daemon_link.h"
#include "platform/linux/indicator/redial_wait.h"

namespace touchmute::indicator {

class DaemonRounds final {
 public:
  // A greeting must come this soon after connecting.
  static constexpr std::int64_t greetingTimeoutMs = 5'000;
  // A monitor that ends this soon after its greeting was no good answer.
  static constexpr std::int64_t shortLivedMs = 3'000;
  // A monitor up this long is a good answer by itself.
  static constexpr std::int64_t stayedUpMs = 10'000;
  // Socket hints that arrive together are taken as one.
  static constexpr std::int64_t hintGatherMs = 50;

  class Io {
   public:
    virtual ~Io() = default;
    // Opens the monitor stream; its lines and end come back through onLine and onEnd.
    virtual void openMonitor() = 0;
    // Closes it; no onEnd follows.
    virtual void closeMonitor() = 0;
    // One wake at a time: a new one replaces the last.
    virtual void wakeAfter(std::int64_t ms) = 0;
    virtual void cancelWake() = 0;
    // While on, the socket's appearing (anew) calls onSocketHint.
    virtual void watchForSocket(bool on) = 0;
    virtual bool socketExists() = 0;
    virtual std::int64_t nowMs() = 0;
    // In [0, 1).
    virtual double jitter() = 0;
  };

  class Listener {
   public:
    virtual ~Listener() = default;
    // The daemon greeted: ask it for its status once, and answer onStatus.
    virtual void daemonGreeted() = 0;
    // Something changed in the daemon since.
    virtual void daemonChanged() = 0;
    // The daemon cannot be used, as `answer` says.
    virtual void daemonLost(const DaemonAnswer& answer) = 0;
  };

  DaemonRounds(Io& io, Listener& listener) : io_(io), listener_(listener) {}

  void start() { open(); }
  void stop();

  void onLine(std::string_view line);
  void onEnd(daemon::ControlReach reach, const std::string& error);
  // Whether the status asked for after the greeting parsed.
  void onStatus(bool parsed);
  void onWake();
  void onSocketHint();

  bool monitoring() const { return stage_ == Stage::monitoring; }
  std::int64_t waitLevel() const { return wait_.level(); }

 private:
  // awaitingSocket: no socket to call; only its appearing wakes the rounds.
  enum class Stage { waiting, awaitingSocket, greeting, monitoring, stopped };
  void open();
  void bad(const DaemonAnswer& answer, bool tell);
  void retryLater();

  Io& io_;
  Listener& listener_;
  Stage stage_ = Stage::waiting;
  RedialWait wait_;
  std::int64_t levelAtOpen_ = RedialWait::firstMs;
  std::int64_t greetedAtMs_ = 0;
  std::int64_t retryAtMs_ = 0;
  // A hint brought the next try forward, or the last one: the try after a hinted one that
  // failed waits its full time, whatever the hints.
  bool hintPending_ = false;
  bool lastTryHinted_ = false;
};

}  // namespace touchmute::indicator
