#include "platform/linux/daemon/frame_pipeline.h"

#include <algorithm>

#include "guard/typing_window.h"
#include "touchpad/input_codes.h"

namespace touchmute::daemon {

using touchpad::InputEvent;

namespace {

bool startsSomething(std::span<const InputEvent> frame) {
  return std::any_of(frame.begin(), frame.end(), [](const InputEvent& e) {
    return (e.type == touchpad::ev::abs && e.code == touchpad::abs::mtTrackingId && e.value >= 0) ||
           (e.type == touchpad::ev::key && e.value == 1 &&
            (e.code == touchpad::btn::touch || e.code == touchpad::btn::left ||
             e.code == touchpad::btn::right || e.code == touchpad::btn::middle));
  });
}

}  // namespace

FramePipeline::FramePipeline(const Clock& clock, const Log& log,
                             const touchpad::TouchpadSettings& settings, Hooks hooks)
    : clock_(clock), log_(log), settings_(settings), hooks_(std::move(hooks)) {}

void FramePipeline::attach(PadLifecycle* pad) {
  pad_ = pad;
  padQueue_.clear();
}

bool FramePipeline::readPad() {
  return pad_ != nullptr && pad_->device() != nullptr &&
         pad_->device()->read(padQueue_) == ReadStatus::ok;
}

void FramePipeline::process() {
  // The keys and the pad's frames, merged by time: a key stamped at or before a frame's time
  // goes first.
  std::size_t frameStart = 0;
  for (std::size_t i = 0; i < padQueue_.size(); ++i) {
    const InputEvent& e = padQueue_[i];
    if (e.type != touchpad::ev::syn || e.code != touchpad::syn::report) continue;
    hooks_.keysUpTo(e.timeUs);
    frame(std::span<const InputEvent>(padQueue_.data() + frameStart, i + 1 - frameStart), e.timeUs);
    frameStart = i + 1;
  }
  hooks_.keysUpTo(INT64_MAX);
  if (frameStart > 0)
    padQueue_.erase(padQueue_.begin(), padQueue_.begin() + static_cast<std::ptrdiff_t>(frameStart));
}

void FramePipeline::frame(std::span<const InputEvent> frame, std::int64_t timeUs) {
  if (filter_) {
    advance(timeUs);
    // In the window, a held modifier makes a touch or a click deliberate.
    if (typing().windowOpen(timeUs) && startsSomething(frame)) hooks_.confirmModifiers(timeUs);
    filter_->frame(frame, out_);
    flush();
    hooks_.decided(timeUs);
  } else if (pad_) {
    // libinput read this frame from the pad itself; only whether the pad is quiet matters.
    pad_->follow(frame);
    lastTimeUs_ = std::max(lastTimeUs_, timeUs);
  }
}

// The filter starts from what the keyboards hold and the window already open, and from what the
// kernel holds in the pad's slots and in the fresh clone's.
void FramePipeline::startFilter() {
  touchpad::DeviceDescription pad = pad_->device()->description();
  const DeviceState& state = pad_->stateAtGrab();
  if (pad.slotCount() > 0) pad.axes[touchpad::abs::mtSlot].value = state.slot;
  filter_ = std::make_unique<touchpad::TouchpadFilter>(pad, settings_);
  filter_->startLive(typing_, pad_->cloneDescription(), state.slotValues);
}

void FramePipeline::stopFilter() {
  if (!filter_) return;
  out_.clear();
  filter_->advanceTo(now(), out_);
  filter_->stop(out_);
  flush();
  earlier_ += filter_->counters();
  typing_ = filter_->typing();
  filter_.reset();
}

void FramePipeline::key(int keyboard, InputEvent event) {
  if (filter_) {
    advance(event.timeUs);
    filter_->key(keyboard, event);
  } else {
    // With no contact to wait for, a change of settings holds at once, as it does in the filter
    // once the pad is free.
    typing_.key(keyboard, event, static_cast<std::int64_t>(windowNanos(settings_.windowMs) / 1000));
  }
  lastTimeUs_ = event.timeUs;
}

void FramePipeline::openWindow(std::int64_t lengthUs) {
  const std::int64_t time = now();
  typing_.openFor(time, lengthUs);
  if (filter_) {
    advance(time);
    filter_->openWindow(time, lengthUs);
  }
  lastTimeUs_ = time;
}

void FramePipeline::deadlineReached(std::int64_t timeUs) {
  if (!filter_) return;
  advance(timeUs);
  flush();
  hooks_.decided(timeUs);
}

void FramePipeline::changeSettings(const touchpad::TouchpadSettings& settings) {
  settings_ = settings;
  if (!filter_) return;
  const std::int64_t time = now();
  advance(time);
  filter_->changeSettings(time, settings);
  flush();
}

std::optional<std::int64_t> FramePipeline::deadline() const {
  if (!filter_) return std::nullopt;
  return filter_->nextDeadlineUs();
}

void FramePipeline::advance(std::int64_t timeUs) {
  lastTimeUs_ = std::max(lastTimeUs_, timeUs);
  filter_->advanceTo(lastTimeUs_, out_);
  if (!out_.empty()) flush();
}

void FramePipeline::flush() {
  if (out_.empty()) return;
  // The filter exists only while the pad is grabbed, and so its clone.
  if (filter_ && !pad_->clone()->write(out_)) log_.warning("the clone refused frames");
  out_.clear();
}

touchpad::FilterCounters FramePipeline::counters() const {
  touchpad::FilterCounters c = earlier_;
  if (filter_) c += filter_->counters();
  return c;
}

const touchpad::FilterCounters* FramePipeline::filterCounters() const {
  return filter_ ? &filter_->counters() : nullptr;
}

}  // namespace touchmute::daemon
