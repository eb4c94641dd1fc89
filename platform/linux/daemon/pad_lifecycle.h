// The touchpad's life in the daemon, from the moment it is taken to the moment it is let go.
// Its clone is made first; udev's report of the clone is awaited and the pad grabbed only at a
// quiet moment after libinput had time to open the clone. Until then libinput reads the pad
// itself, so no touch is lost or cut in two, and nothing is ever buffered. Each failure (the
// pad cannot be opened, uinput refuses the clone, udev never reports it, another program holds
// the pad) is retried with a back-off and told as it is.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/linux/daemon/device_host.h"
#include "platform/linux/daemon/event_loop.h"
#include "platform/linux/daemon/log.h"
#include "platform/linux/daemon/pad_activity.h"
#include "touchpad/input_event.h"

namespace touchmute::daemon {

class PadLifecycle final {
 public:
  enum class Stage : std::uint8_t {
    awaitingClone,  // the clone is made; udev has not reported it yet
    settling,       // udev reported it; libinput is given time to open it
    awaitingQuiet,  // ready to grab at the first moment nothing touches the pad
    grabbed,
    retrying,  // after a failure: all is closed, or after a refused grab, the grab alone waits
  };

  // How long udev may take to report the clone before it is made again.
  static constexpr std::int64_t cloneReportTimeoutUs = 5'000'000;
  // From udev's report of the clone to the earliest grab: libinput opens the clone on the same
  // report, and what is written to the clone before that is lost to it.
  static constexpr std::int64_t cloneSettleUs = 300'000;
  static constexpr std::int64_t firstRetryUs = 1'000'000;
  static constexpr std::int64_t longestRetryUs = 32'000'000;

  // `readable` runs when the open pad has events to read, `stageChanged` after each change of
  // stage.
  PadLifecycle(DeviceHost& host, EventLoop& loop, const Log& log, DeviceInfo pad,
               std::function<void()> readable, std::function<void()> stageChanged);
  // Lets go: the grab released, the clone destroyed, the pad closed.
  ~PadLifecycle();
  PadLifecycle(const PadLifecycle&) = delete;
  PadLifecycle& operator=(const PadLifecycle&) = delete;

  // Opens the pad and makes its clone.
  void start(std::int64_t nowUs);

  // udev reported `device`; true when it is this pad's clone.
  bool cloneReported(const DeviceInfo& device, std::int64_t nowUs);
  // A frame the pad sent while it was not grabbed, which libinput read too.
  void follow(std::span<const touchpad::InputEvent> frame) { activity_.apply(frame); }
  // Reads what the pad sent, grabs it if the stage allows it and nothing touches it, and reads
  // again at once: anything read then, libinput read too, and the grab is let go. True when it
  // grabbed now.
  bool grabIfQuiet(std::int64_t nowUs);
  // The moment something is due: the end of settling, udev's time to report the clone, or a
  // retry.
  std::optional<std::int64_t> deadline() const;
  // Called at or after deadline().
  void reachDeadline(std::int64_t nowUs);

  Stage stage() const { return stage_; }
  bool grabbed() const { return stage_ == Stage::grabbed; }
  const DeviceInfo& info() const { return info_; }
  InputDevice* device() const { return device_.get(); }
  CloneDevice* clone() const { return clone_.get(); }
  const touchpad::DeviceDescription& cloneDescription() const { return cloneDescription_; }
  // What the kernel held on the pad as it was grabbed.
  const DeviceState& stateAtGrab() const { return stateAtGrab_; }
  // What the pad is waiting for, or why it is not filtered, for the status.
  std::string stageText(std::int64_t nowUs) const;
  // The stage as one word of a fixed set, for scripts: awaiting-clone, settling, waiting-quiet,
  // grabbed, retrying.
  static const char* stageWord(Stage stage);
  // Why the last attempt failed, while retrying; and when the next one is due.
  const std::string& failure() const { return failure_; }
  std::optional<std::int64_t> retryDueUs() const {
    return stage_ == Stage::retrying ? std::optional(dueUs_) : std::nullopt;
  }

 private:
  void enter(Stage stage);
  // Closes everything and tries again later.
  void fail(const std::string& reason, std::int64_t nowUs);
  void retryLater(const std::string& reason, std::int64_t nowUs);
  bool drain();
  bool grabStands();
  bool open(std::string& error);
  bool makeClone(std::string& error);
  void close();

  DeviceHost& host_;
  EventLoop& loop_;
  const Log& log_;
  DeviceInfo info_;
  std::function<void()> readable_;
  std::function<void()> stageChanged_;

  Stage stage_ = Stage::retrying;
  std::unique_ptr<InputDevice> device_;
  PadActivity activity_{DeviceState{}};
  std::unique_ptr<CloneDevice> clone_;
  touchpad::DeviceDescription cloneDescription_;
  DeviceState stateAtGrab_;
  std::vector<touchpad::InputEvent> scratch_;  // what a grab reads for itself
  std::int64_t dueUs_ = 0;                     // of the stage, when it has a deadline
  std::int64_t nextRetryDelayUs_ = firstRetryUs;
  std::string failure_;
};

}  // namespace touchmute::daemon
