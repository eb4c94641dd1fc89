// What the daemon tells its clients: the answers to control requests (status, settings, the
// start of a monitor) and the lines the monitors get as the pad's life and the filter's
// decisions go.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/linux/daemon/control_server.h"
#include "platform/linux/daemon/device_routing.h"
#include "platform/linux/daemon/frame_pipeline.h"
#include "platform/linux/daemon/keyboards.h"
#include "platform/linux/daemon/log.h"
#include "platform/linux/daemon/pad_lifecycle.h"
#include "platform/linux/daemon/settings_keeper.h"
#include "touchpad/filter_counters.h"

namespace touchmute::daemon {

class ControlAnswers final {
 public:
  // `pad` gives the pad held now, if any.
  ControlAnswers(const Log& log, SettingsKeeper& settings, FramePipeline& pipeline,
                 const Keyboards& keyboards, std::function<const PadLifecycle*()> pad);
  ControlAnswers(const ControlAnswers&) = delete;
  ControlAnswers& operator=(const ControlAnswers&) = delete;

  // One control request; see control_protocol.h.
  ControlAnswer handle(std::string_view line);
  // Which devices are used and why the others are not, for the devices request.
  void setRouting(const DeviceRouting* routing) { routing_ = routing; }
  // Where the monitor's lines go (the control server's broadcast).
  void setMonitor(std::function<void(std::string_view)> monitor) { monitor_ = std::move(monitor); }

  // One line to the monitors, and to the log when debugging.
  void say(std::string_view line);
  // A new filter starts counting.
  void filterStarted();
  // The decisions the filter made since the last report, one line each, at `timeUs`.
  void report(std::int64_t timeUs);

 private:
  std::string statusJson() const;
  std::string devicesJson() const;

  const Log& log_;
  SettingsKeeper& settings_;
  FramePipeline& pipeline_;
  const DeviceRouting* routing_ = nullptr;
  const Keyboards& keyboards_;
  std::function<const PadLifecycle*()> pad_;
  std::function<void(std::string_view)> monitor_;
  touchpad::FilterCounters reported_;  // of the current filter, as the monitor last told them
};

}  // namespace touchmute::daemon
