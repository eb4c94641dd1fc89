#include "platform/linux/daemon/daemon.h"

#include <algorithm>

namespace touchmute::daemon {

Daemon::Daemon(EventLoop& loop, DeviceHost& host, Clock& clock, SettingsFile& settings,
               const Log& log, std::string touchpadName)
    : loop_(loop),
      host_(host),
      clock_(clock),
      log_(log),
      settings_(settings, log, [this](const touchpad::TouchpadSettings&) { settingsChanged(); }),
      holds_(log, [this] { holdsChanged(); }),
      pipeline_(clock, log, settings_.settings(),
                FramePipeline::Hooks{
                    [this](std::int64_t t) { keyboards_.passUpTo(t); },
                    [this](std::int64_t t) { keyboards_.confirmModifiers(t); },
                    [this](std::int64_t t) { answers_.report(t); },
                }),
      keyboards_(host, loop, log, pipeline_, [this] { readSomething_ = true; }),
      answers_(log, settings_, pipeline_, keyboards_, holds_, [this] { return pad_.get(); }),
      routing_(host, log, std::move(touchpadName), keyboards_,
               DeviceRouting::Pad{
                   [this] { return pad_.get(); },
                   [this](const DeviceInfo& device) { takePad(device); },
                   [this](const char* why) { releasePad(why); },
                   [this](const DeviceInfo& device) {
                     if (pad_ && pad_->cloneReported(device, pipeline_.now())) rearm();
                   },
               }) {
  answers_.setRouting(&routing_);
  settings_.onDevicesChanged([this](const DeviceChoice& choice) {
    routing_.choose(choice);
    rearm();
  });
}

Daemon::~Daemon() {
  stop();
}

bool Daemon::start() {
  settings_.load();
  pipeline_.changeSettings(inForce());
  if (!loop_.watch(host_.monitorFd(), [this] { routing_.readChanges(); }) ||
      !loop_.watch(clock_.timerFd(), [this] { onTimer(); })) {
    log_.error("cannot watch the udev monitor or the timer");
    return false;
  }
  loop_.setAfterWake([this] { afterWake(); });
  started_ = true;
  routing_.setChoice(settings_.devices());
  routing_.takePresent();
  return true;
}

void Daemon::stop() {
  if (!started_) return;
  releasePad("stopping");
  keyboards_.dropAll("stopping");
  loop_.unwatch(host_.monitorFd());
  loop_.unwatch(clock_.timerFd());
  loop_.setAfterWake(nullptr);
  clock_.disarm();
  armedAt_.reset();
  started_ = false;
}

void Daemon::takePad(const DeviceInfo& device) {
  log_.info("touchpad: " + device.shownName + " (" + device.devnode + ")");
  // Each step of the pad's life is told to the monitors (the panel indicator among them); the
  // grab has its own line.
  const auto tellStage = [this] {
    if (!pad_->grabbed()) answers_.say("touchpad: " + pad_->stageText(pipeline_.now()));
  };
  pad_ = std::make_unique<PadLifecycle>(
      host_, loop_, log_, device, [this] { onPadReadable(); }, tellStage);
  pipeline_.attach(pad_.get());
  pad_->start(pipeline_.now());
  rearm();
}

void Daemon::grabIfQuiet() {
  if (!pad_ || pipeline_.filtering() || !pipeline_.queueEmpty()) return;
  if (pad_->grabIfQuiet(pipeline_.now())) startFilter();
}

void Daemon::startFilter() {
  pipeline_.startFilter();
  answers_.filterStarted();
  log_.info("touchpad grabbed; its clone is " + pad_->clone()->devnode());
  answers_.say("touchpad grabbed: " + pad_->info().shownName);
  if (grabListener_) grabListener_(true);
  rearm();
}

void Daemon::releasePad(const char* why) {
  if (!pad_) return;
  if (pipeline_.filtering()) {
    pipeline_.stopFilter();
    log_.info(std::string("touchpad let go (") + why + ")");
    answers_.say(std::string("touchpad let go: ") + why);
    if (grabListener_) grabListener_(false);
  }
  pipeline_.attach(nullptr);
  pad_.reset();
  rearm();
}

touchpad::TouchpadSettings Daemon::inForce() const {
  touchpad::TouchpadSettings settings = settings_.settings();
  if (holds_.active()) settings.enabled = false;
  return settings;
}

void Daemon::settingsChanged() {
  pipeline_.changeSettings(inForce());
  answers_.say("settings: " + describeSettings(settings_.settings()));
  rearm();
}

void Daemon::holdsChanged() {
  pipeline_.changeSettings(inForce());
  answers_.say(holds_.active() ? "held: yes" : "held: no");
  rearm();
}

// The handlers only read: what was read is decided once every ready device has been read,
// so that a key and a frame that woke the loop together are taken in time order.
void Daemon::onPadReadable() {
  if (!pad_ || pad_->device() == nullptr) return;
  if (!pipeline_.readPad()) {
    releasePad("read failed");
    routing_.findPad();
    return;
  }
  readSomething_ = true;
}

void Daemon::onTimer() {
  clock_.acknowledge();
  armedAt_.reset();  // one-shot: it is disarmed now
  timerFired_ = true;
}

void Daemon::afterWake() {
  if (readSomething_) {
    readSomething_ = false;
    process();
  }
  if (timerFired_) {
    timerFired_ = false;
    const std::int64_t time = clock_.nowUs();
    if (pad_ && !pipeline_.filtering()) {
      pad_->reachDeadline(time);
      grabIfQuiet();
    }
    pipeline_.deadlineReached(time);
    answers_.deadlineReached(time);
    rearm();
  }
}

void Daemon::process() {
  pipeline_.process();
  // Only once all that was read is done with: the pad's state is only known at the end of what
  // was read.
  grabIfQuiet();
  rearm();
}

void Daemon::rearm() {
  if (!started_) return;
  std::optional<std::int64_t> due = pipeline_.deadline();
  if (const std::optional<std::int64_t> report = answers_.deadline())
    due = std::min(due.value_or(INT64_MAX), *report);
  if (pad_) {
    if (const std::optional<std::int64_t> padDue = pad_->deadline())
      due = std::min(due.value_or(INT64_MAX), *padDue);
  }
  // A microsecond late, so that the pad's own frame at the due moment, if one comes, is
  // decided before the filter writes a frame of its own.
  if (due) *due += 1;
  // The timer is set only when its moment changes: most frames change none.
  if (due == armedAt_) return;
  armedAt_ = due;
  if (due) {
    clock_.armAt(*due);
  } else {
    clock_.disarm();
  }
}

}  // namespace touchmute::daemon
