// The daemon's log: one line per message on standard error, which systemd hands to the journal.
// Under the journal each line starts with its syslog priority (`<6>`), so `journalctl -p` can
// sort them. Debug lines are written only with --debug. No line ever names a key.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace touchmute::daemon {

class Log final {
 public:
  enum class Level : int { error = 3, warning = 4, notice = 5, info = 6, debug = 7 };
  using Sink = std::function<void(Level, std::string_view)>;

  Log(Sink sink, bool debug) : sink_(std::move(sink)), debug_(debug) {}
  // Standard error, with priority prefixes when it is connected to the journal.
  static Log standardError(bool debug);

  void error(std::string_view line) const { write(Level::error, line); }
  void warning(std::string_view line) const { write(Level::warning, line); }
  void notice(std::string_view line) const { write(Level::notice, line); }
  void info(std::string_view line) const { write(Level::info, line); }
  void debug(std::string_view line) const {
    if (debug_) write(Level::debug, line);
  }
  bool debugging() const { return debug_; }

 private:
  void write(Level level, std::string_view line) const { sink_(level, line); }
  Sink sink_;
  bool debug_;
};

}  // namespace touchmute::daemon
