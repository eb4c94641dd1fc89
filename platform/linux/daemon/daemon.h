// touchmuted's one object: it takes the built-in touchpad and every keyboard that udev names,
// grabs the pad when it is quiet, runs its frames and the keyboards' keys through the filter in
// time order, writes the result to the pad's clone, follows hotplug, and answers the control
// socket. It runs on one loop and reaches devices and time only through its interfaces.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/daemon/control_server.h"
#include "platform/linux/daemon/device_host.h"
#include "platform/linux/daemon/event_loop.h"
#include "platform/linux/daemon/key_history.h"
#include "platform/linux/daemon/log.h"
#include "platform/linux/daemon/pad_activity.h"
#include "platform/linux/daemon/settings_file.h"
#include "touchpad/filter_counters.h"
#include "touchpad/touchpad_filter.h"
#include "touchpad/typing_keys.h"

namespace touchmute::daemon {

class Daemon final {
 public:
  // How long a new clone may wait for udev before frames are written to it all the same.
  static constexpr std::int64_t cloneSettleUs = 2'000'000;

  Daemon(EventLoop& loop, DeviceHost& host, Clock& clock, SettingsFile& settings, const Log& log,
         std::string touchpadName);
  ~Daemon();
  Daemon(const Daemon&) = delete;
  Daemon& operator=(const Daemon&) = delete;

  // Reads the settings, takes the devices present and starts following hotplug. False when
  // the loop cannot watch the monitor or the timer.
  bool start();
  // The fail-open stop: the filter's last frames, the clone destroyed, the pad let go.
  void stop();

  // Reads the settings file again (SIGHUP), as a change made through the socket would.
  void reloadSettings();

  // One control request; see control_protocol.h.
  ControlAnswer handle(std::string_view line);
  // Where the monitor's lines go (the control server's broadcast).
  void setMonitor(std::function<void(std::string_view)> monitor) { monitor_ = std::move(monitor); }

  const touchpad::TouchpadSettings& settings() const { return settings_; }
  touchpad::FilterCounters counters() const;
  bool padGrabbed() const { return pad_ && pad_->filter != nullptr; }
  bool cloneReady() const { return pad_ && pad_->clone && pad_->cloneReady; }
  std::size_t keyboardCount() const { return keyboards_.size(); }

 private:
  struct Keyboard {
    int id = 0;
    DeviceInfo info;
    std::unique_ptr<InputDevice> device;
    std::vector<touchpad::InputEvent> queue;
  };
  struct Pad {
    DeviceInfo info;
    std::unique_ptr<InputDevice> device;
    PadActivity activity;
    std::vector<touchpad::InputEvent> queue;
    std::unique_ptr<touchpad::TouchpadFilter> filter;
    std::unique_ptr<CloneDevice> clone;
    bool cloneReady = false;
    std::int64_t cloneDeadlineUs = 0;
    std::vector<touchpad::InputEvent> unwritten;  // frames made before udev took the clone
    bool grabRefused = false;  // by the kernel: tried once per appearance of the pad
  };

  void consider(const DeviceInfo& device);
  bool isPadCandidate(const DeviceInfo& device) const;
  bool isKeyboard(const DeviceInfo& device) const;
  void takePad(const DeviceInfo& device);
  void grabPad();
  void releasePad(const char* why);
  void takeKeyboard(const DeviceInfo& device);
  void dropKeyboard(int id, const char* why);
  void findPad();

  void onMonitor();
  void onPadReadable();
  void onKeyboardReadable(int id);
  void onTimer();
  void afterWake();
  void process();
  void feedKey(int keyboard, touchpad::InputEvent event);
  void advance(std::int64_t timeUs);
  void flush();
  void rearm();
  void report(std::int64_t timeUs);
  void setSettings(const touchpad::TouchpadSettings& settings);
  std::string statusJson() const;
  void say(std::string_view line);

  EventLoop& loop_;
  DeviceHost& host_;
  Clock& clock_;
  SettingsFile& settingsFile_;
  const Log& log_;
  std::string touchpadName_;
  touchpad::TouchpadSettings settings_;
  std::function<void(std::string_view)> monitor_;

  std::optional<Pad> pad_;
  std::vector<Keyboard> keyboards_;
  int nextKeyboardId_ = 1;
  KeyHistory keys_;
  touchpad::TypingKeys typing_;  // for the status: whether the window is open now
  std::int64_t lastTimeUs_ = INT64_MIN;
  touchpad::FilterCounters earlier_;   // of the filters of pads since let go
  touchpad::FilterCounters reported_;  // of the current filter, as the monitor last told them
  std::vector<touchpad::InputEvent> out_;
  std::vector<touchpad::InputEvent> frame_;
  std::vector<DeviceChange> changes_;
  bool started_ = false;
  bool readSomething_ = false;  // since the last wake-up's end
  bool timerFired_ = false;
  std::optional<std::int64_t> armedAt_;
};

}  // namespace touchmute::daemon
