// touchmuted's pipeline: it takes the built-in touchpad and every keyboard that udev names,
// runs the pad's frames and the keyboards' keys through the filter in time order once the pad is
// grabbed, writes the result to the pad's clone, follows hotplug, and answers the control
// socket. Each of those is a part of its own; the daemon puts them together, holds the pad
// through its life (PadLifecycle) and keeps the one timer. It runs on one loop and reaches
// devices and time only through their interfaces.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/daemon/control_answers.h"
#include "platform/linux/daemon/control_server.h"
#include "platform/linux/daemon/device_host.h"
#include "platform/linux/daemon/device_routing.h"
#include "platform/linux/daemon/event_loop.h"
#include "platform/linux/daemon/frame_pipeline.h"
#include "platform/linux/daemon/holds.h"
#include "platform/linux/daemon/keyboards.h"
#include "platform/linux/daemon/log.h"
#include "platform/linux/daemon/pad_lifecycle.h"
#include "platform/linux/daemon/settings_file.h"
#include "platform/linux/daemon/settings_keeper.h"
#include "touchpad/filter_counters.h"
#include "touchpad/touchpad_settings.h"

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
  void reloadSettings() { settings_.reload(); }

  // One control request from `peer`; see control_protocol.h.
  ControlAnswer handle(std::string_view line, const Peer& peer) {
    return answers_.handle(line, peer);
  }
  // Where the monitor's lines go (the control server's broadcast).
  void setMonitor(std::function<void(std::string_view)> monitor) {
    answers_.setMonitor(std::move(monitor));
  }
  // Told each time the pad is grabbed (true) or let go (false).
  void setGrabListener(std::function<void(bool)> listener) { grabListener_ = std::move(listener); }

  // As saved; a hold turns the guard off without changing them.
  const touchpad::TouchpadSettings& settings() const { return settings_.settings(); }
  bool held() const { return holds_.active(); }
  touchpad::FilterCounters counters() const { return pipeline_.counters(); }
  bool padGrabbed() const { return pipeline_.filtering(); }
  const PadLifecycle* pad() const { return pad_.get(); }
  std::size_t keyboardCount() const { return keyboards_.count(); }

 private:
  void takePad(const DeviceInfo& device);
  void grabIfQuiet();
  void startFilter();
  void releasePad(const char* why);
  // The saved settings, with the guard off while a hold lasts.
  touchpad::TouchpadSettings inForce() const;
  void settingsChanged();
  void holdsChanged();

  void onPadReadable();
  void onTimer();
  void afterWake();
  void process();
  void rearm();

  EventLoop& loop_;
  DeviceHost& host_;
  Clock& clock_;
  const Log& log_;
  std::function<void(bool)> grabListener_;

  SettingsKeeper settings_;
  Holds holds_;
  FramePipeline pipeline_;
  Keyboards keyboards_;
  ControlAnswers answers_;
  DeviceRouting routing_;
  std::unique_ptr<PadLifecycle> pad_;

  bool started_ = false;
  bool readSomething_ = false;  // since the last wake-up's end
  bool timerFired_ = false;
  std::optional<std::int64_t> armedAt_;
};

}  // namespace touchmute::daemon
