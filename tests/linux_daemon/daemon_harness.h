// A daemon on fake devices and a virtual clock, driven through its real epoll loop: time jumps
// from one due event or deadline to the next, and every handler that is ready runs.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/daemon/daemon.h"
#include "platform/linux/daemon/event_loop.h"
#include "platform/linux/daemon/log.h"
#include "platform/linux/daemon/settings_file.h"
#include "tests/linux_daemon/fake_devices.h"

namespace touchmute::daemon::testing {

inline constexpr const char* recordings = TOUCHMUTE_RECORDINGS_DIR;

// Who asks, for requests handed to the daemon without a socket.
inline constexpr Peer asRoot{0, 1};
inline constexpr Peer asMember{1000, 4242};

// A fresh directory, removed with what it holds.
class TemporaryDirectory final {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// udev's words for the common kinds of device.
DeviceInfo touchpadInfo(const std::string& devnode, const std::string& name,
                        const char* integration = "internal");
DeviceInfo keyboardInfo(const std::string& devnode, const std::string& name);

// The Synaptics clickpad with one of its recordings ("button-rpress", ..., or "" for the long
// session), its events moved
// to start at `startUs` (0: at the recording's own times).
FakeDeviceSpec synapticsPad(const std::string& devnode, const std::string& recording,
                            std::int64_t startUs);
// A keyboard that types `code` (press, release 30 ms later) at each of `timesUs`.
FakeDeviceSpec typingKeyboard(const std::string& devnode, const std::string& name,
                              const std::vector<std::int64_t>& timesUs, std::uint16_t code = 30);

// A made-up touchpad with the Synaptics pad's axes: `slots` slots (0: a pad without slots),
// semi-multitouch or not.
touchpad::DeviceDescription madePad(int slots, bool semiMt);

// A made-up pad's frames as a kernel driver sends them, one frame a call: a slot is named only
// when it changes and a value only when it changes. The single-touch axes follow the
// lowest slot that is down.
class PadScript final {
 public:
  explicit PadScript(const touchpad::DeviceDescription& pad);
  PadScript& down(std::int64_t timeUs, int slot, std::int32_t x, std::int32_t y);
  PadScript& move(std::int64_t timeUs, int slot, std::int32_t x, std::int32_t y);
  PadScript& up(std::int64_t timeUs, int slot);
  PadScript& button(std::int64_t timeUs, std::uint16_t code, bool down);

  std::vector<touchpad::InputEvent> events;

 private:
  struct Finger {
    bool down = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
  };
  void set(std::uint16_t type, std::uint16_t code, std::int32_t value);
  void slotValue(int slot, std::uint16_t code, std::int32_t value);
  void report();

  bool slotted_;
  std::int64_t timeUs_ = 0;
  int selected_ = 0;
  int nextId_ = 1;
  std::vector<Finger> fingers_;
  std::map<std::pair<int, std::uint16_t>, std::int32_t> slotValues_;
  std::map<std::pair<std::uint16_t, std::uint16_t>, std::int32_t> values_;
};

class DaemonHarness final {
 public:
  explicit DaemonHarness(std::int64_t startUs = 1'000'000'000);
  ~DaemonHarness();

  void start(const std::string& touchpadName = "");
  // Runs every handler that is ready now, then moves time from one due moment to the next
  // until `timeUs`.
  void runUntil(std::int64_t timeUs);
  void runReady();
  bool logged(const std::string& part) const;

  TemporaryDirectory directory;
  VirtualClock clock;
  FakeDeviceHost host{clock};
  EventLoop loop;
  SettingsFile settings;
  std::vector<std::string> logLines;
  Log log;
  std::vector<std::string> monitorLines;
  std::unique_ptr<Daemon> daemon;
};

}  // namespace touchmute::daemon::testing
