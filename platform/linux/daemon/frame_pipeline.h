// The path of the pad's frames and the keys through the filter: the pad's queue, merged with
// the keys by time; followed for quiet while the pad is not grabbed, filtered to its clone while
// it is; the filter's own deadline, and its counters over every grab. The keys come in already
// decided on by the keyboards.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/linux/daemon/device_host.h"
#include "platform/linux/daemon/log.h"
#include "platform/linux/daemon/pad_lifecycle.h"
#include "touchpad/filter_counters.h"
#include "touchpad/touchpad_filter.h"
#include "touchpad/typing_keys.h"

namespace touchmute::daemon {

class FramePipeline final {
 public:
  struct Hooks {
    // Hands down every key stamped at or before the moment, oldest first.
    std::function<void(std::int64_t timeUs)> keysUpTo;
    // A frame that starts a contact or a press comes next, in the window.
    std::function<void(std::int64_t timeUs)> confirmModifiers;
    // The filter decided up to this moment: its counters may have moved.
    std::function<void(std::int64_t timeUs)> decided;
  };

  // `settings` are the ones in force until changeSettings.
  FramePipeline(const Clock& clock, const Log& log, const touchpad::TouchpadSettings& settings,
                Hooks hooks);
  FramePipeline(const FramePipeline&) = delete;
  FramePipeline& operator=(const FramePipeline&) = delete;

  // Now, never before what was already decided.
  std::int64_t now() const { return std::max(lastTimeUs_, clock_.nowUs()); }
  std::int64_t lastTimeUs() const { return lastTimeUs_; }

  // The pad whose frames come in, or none; what was queued of the one before is dropped.
  void attach(PadLifecycle* pad);
  // Queues what the pad has to read; false when it is gone.
  bool readPad();
  // No part of a frame waits in the queue.
  bool queueEmpty() const { return padQueue_.empty(); }
  // Takes the keys and the frames read, in time order.
  void process();

  // The filter of the attached pad, grabbed now; it starts from the keys as they stand.
  void startFilter();
  // The filter's last frames, its counters kept.
  void stopFilter();
  bool filtering() const { return filter_ != nullptr; }

  // A key the keyboards decided to hand down.
  void key(int keyboard, touchpad::InputEvent event);
  // The window opened now for `lengthUs`, as a press would open it (touchmutectl test).
  void openWindow(std::int64_t lengthUs);
  // The filter's own frames due by `timeUs`, then the counters told.
  void deadlineReached(std::int64_t timeUs);
  void changeSettings(const touchpad::TouchpadSettings& settings);
  std::optional<std::int64_t> deadline() const;

  // The one record of the keys: the modifiers held and the typing window. The filter holds it
  // while the pad is grabbed; otherwise it is kept here, for the filter of the next grab to
  // start from. No key itself is kept.
  const touchpad::TypingKeys& typing() const { return filter_ ? filter_->typing() : typing_; }
  // Of every filter so far.
  touchpad::FilterCounters counters() const;
  // Of the current filter; null while the pad is not grabbed.
  const touchpad::FilterCounters* filterCounters() const;

 private:
  void frame(std::span<const touchpad::InputEvent> frame, std::int64_t timeUs);
  void advance(std::int64_t timeUs);
  void flush();

  const Clock& clock_;
  const Log& log_;
  touchpad::TouchpadSettings settings_;
  Hooks hooks_;
  PadLifecycle* pad_ = nullptr;
  std::vector<touchpad::InputEvent> padQueue_;
  std::unique_ptr<touchpad::TouchpadFilter> filter_;  // while the pad is grabbed
  touchpad::TypingKeys typing_;                       // while the pad is not grabbed
  std::int64_t lastTimeUs_ = INT64_MIN;
  touchpad::FilterCounters earlier_;  // of the filters of pads since let go
  std::vector<touchpad::InputEvent> out_;
};

}  // namespace touchmute::daemon
