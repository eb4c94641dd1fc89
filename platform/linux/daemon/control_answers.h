// What the daemon tells its clients: the answers to control requests (status, settings, holds,
// the start of a monitor) and the lines the monitors get as the pad's life and the filter's
// decisions go. The daemon reads every keyboard, and the times between keys identify a person
// and can tell what they type: no client but root learns anything that changes with each key.
// So the window's state goes to root alone, and the decisions reach the monitors without times,
// merged, at each whole second after them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/daemon/control_server.h"
#include "platform/linux/daemon/device_routing.h"
#include "platform/linux/daemon/frame_pipeline.h"
#include "platform/linux/daemon/holds.h"
#include "platform/linux/daemon/keyboards.h"
#include "platform/linux/daemon/log.h"
#include "platform/linux/daemon/pad_lifecycle.h"
#include "platform/linux/daemon/settings_keeper.h"
#include "touchpad/filter_counters.h"

namespace touchmute::daemon {

// The decisions are told at most once in this long, at its whole multiples of the clock.
inline constexpr std::int64_t decisionReportUs = 1'000'000;

class ControlAnswers final {
 public:
  // `pad` gives the pad held now, if any.
  ControlAnswers(const Log& log, SettingsKeeper& settings, FramePipeline& pipeline,
                 const Keyboards& keyboards, Holds& holds,
                 std::function<const PadLifecycle*()> pad);
  ControlAnswers(const ControlAnswers&) = delete;
  ControlAnswers& operator=(const ControlAnswers&) = delete;

  // One control request from `peer`; see control_protocol.h.
  ControlAnswer handle(std::string_view line, const Peer& peer);
  // Which devices are used and why the others are not, for the devices request.
  void setRouting(const DeviceRouting* routing) { routing_ = routing; }
  // Where the monitor's lines go (the control server's broadcast).
  void setMonitor(std::function<void(std::string_view)> monitor) { monitor_ = std::move(monitor); }

  // One line to the monitors, and to the log when debugging.
  void say(std::string_view line);
  // A new filter starts counting.
  void filterStarted();
  // The filter decided up to `timeUs`: what it decided since it was last told waits for the
  // next whole second.
  void report(std::int64_t timeUs);
  // When the decisions waiting are due to be told.
  std::optional<std::int64_t> deadline() const { return reportAtUs_; }
  void deadlineReached(std::int64_t timeUs);

 private:
  std::string statusJson(const Peer& peer) const;
  std::string devicesJson() const;

  const Log& log_;
  SettingsKeeper& settings_;
  FramePipeline& pipeline_;
  const DeviceRouting* routing_ = nullptr;
  const Keyboards& keyboards_;
  Holds& holds_;
  std::function<const PadLifecycle*()> pad_;
  std::function<void(std::string_view)> monitor_;
  touchpad::FilterCounters reported_;  // of the current filter, as the monitor was last told
  touchpad::FilterCounters waiting_;   // decided since then, of every filter
  std::optional<std::int64_t> reportAtUs_;
};

}  // namespace touchmute::daemon
