// touchmuted's pipeline: it takes the built-in touchpad and every keyboard that udev names,
// runs the pad's frames and the keyboards' keys through the filter in time order once the pad is
// grabbed, writes the result to the pad's clone, follows hotplug, and answers the control
// socket. The pad's own life (clone, grab, retries) is PadLifecycle's. It runs on one loop and
// reaches devices and time only through its interfaces.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/daemon/control_server.h"
#include "platform/linux/daemon/device_host.h"
#include "platform/linux/daemon/event_loop.h"
#include "platform/linux/daemon/log.h"
#include "platform/linux/daemon/pad_lifecycle.h"
#include "platform/linux/daemon/settings_file.h"
#include "touchpad/filter_counters.h"
#include "touchpad/touchpad_filter.h"
#include "touchpad/typing_keys.h"

namespace touchmute::daemon {

class Daemon final {
 public:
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

  // Reads the settings file again (SIGHUP), as a change made through the socket would; a file
  // that cannot be read leaves the settings in force.
  void reloadSettings();

  // One control request; see control_protocol.h.
  ControlAnswer handle(std::string_view line);
  // Where the monitor's lines go (the control server's broadcast).
  void setMonitor(std::function<void(std::string_view)> monitor) { monitor_ = std::move(monitor); }
  // Told each time the pad is grabbed (true) or let go (false).
  void setGrabListener(std::function<void(bool)> listener) { grabListener_ = std::move(listener); }

  const touchpad::TouchpadSettings& settings() const { return settings_; }
  touchpad::FilterCounters counters() const;
  bool padGrabbed() const { return filter_ != nullptr; }
  const PadLifecycle* pad() const { return pad_.get(); }
  std::size_t keyboardCount() const { return keyboards_.size(); }

 private:
  struct Keyboard {
    int id = 0;
    DeviceInfo info;
    std::unique_ptr<InputDevice> device;
    std::vector<touchpad::InputEvent> queue;
  };

  void consider(const DeviceInfo& device);
  bool isPadCandidate(const DeviceInfo& device) const;
  bool isKeyboard(const DeviceInfo& device) const;
  void takePad(const DeviceInfo& device);
  void startFilter();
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
  void grabIfQuiet();
  void feedKey(int keyboard, touchpad::InputEvent event);
  void confirmModifiers(std::int64_t timeUs);
  bool startsSomething(std::span<const touchpad::InputEvent> frame) const;
  void advance(std::int64_t timeUs);
  void flush();
  void rearm();
  void report(std::int64_t timeUs);
  void setSettings(const touchpad::TouchpadSettings& settings);
  std::string statusJson() const;
  void say(std::string_view line);
  std::int64_t now() const;

  EventLoop& loop_;
  DeviceHost& host_;
  Clock& clock_;
  SettingsFile& settingsFile_;
  const Log& log_;
  std::string touchpadName_;
  touchpad::TouchpadSettings settings_;
  std::function<void(std::string_view)> monitor_;
  std::function<void(bool)> grabListener_;

  std::unique_ptr<PadLifecycle> pad_;
  std::vector<touchpad::InputEvent> padQueue_;
  std::unique_ptr<touchpad::TouchpadFilter> filter_;  // while the pad is grabbed
  std::vector<Keyboard> keyboards_;
  int nextKeyboardId_ = 1;
  // All that is kept of the keys: the modifiers held and the typing window, which a filter
  // made at a later grab starts from. No key itself is kept.
  touchpad::TypingKeys typing_;
  std::int64_t lastTimeUs_ = INT64_MIN;
  touchpad::FilterCounters earlier_;   // of the filters of pads since let go
  touchpad::FilterCounters reported_;  // of the current filter, as the monitor last told them
  std::vector<touchpad::InputEvent> out_;
  std::vector<DeviceChange> changes_;
  bool started_ = false;
  bool readSomething_ = false;  // since the last wake-up's end
  bool timerFired_ = false;
  std::optional<std::int64_t> armedAt_;
};

}  // namespace touchmute::daemon
