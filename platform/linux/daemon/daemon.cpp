#include "platform/linux/daemon/daemon.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "menu/status_menu.h"
#include "platform/linux/daemon/control_protocol.h"
#include "touchpad/input_codes.h"

namespace touchmute::daemon {

using touchpad::InputEvent;

namespace {

// udev's LIBINPUT_FUZZ_<code in hex> properties: libinput's rule moves the pad's fuzz there and
// zeroes it on the device, so the clone takes it from them.
void applyUdevFuzz(const DeviceInfo& pad, touchpad::DeviceDescription& clone) {
  constexpr std::string_view prefix = "LIBINPUT_FUZZ_";
  for (const auto& [key, value] : pad.properties) {
    if (!key.starts_with(prefix)) continue;
    char* end = nullptr;
    const unsigned long code = std::strtoul(key.c_str() + prefix.size(), &end, 16);
    const long fuzz = std::strtol(value.c_str(), nullptr, 10);
    if (*end != '\0' || code >= touchpad::abs::count || fuzz < 0) continue;
    if (clone.has(touchpad::ev::abs, static_cast<std::uint16_t>(code)))
      clone.axes[code].fuzz = static_cast<std::int32_t>(fuzz);
  }
}

std::string seconds(std::int64_t timeUs) {
  char text[32];
  std::snprintf(text, sizeof text, "%" PRId64 ".%06" PRId64, timeUs / 1'000'000,
                timeUs % 1'000'000);
  return text;
}

std::string describe(const touchpad::TouchpadSettings& s) {
  return std::string(s.enabled ? "on" : "off") + ", window " + delayTitle(s.windowMs) +
         ", freeze cursor " + (s.blockCursor ? "on" : "off") + ", block scroll " +
         (s.blockScroll ? "on" : "off");
}

}  // namespace

Daemon::Daemon(EventLoop& loop, DeviceHost& host, Clock& clock, SettingsFile& settings,
               const Log& log, std::string touchpadName)
    : loop_(loop),
      host_(host),
      clock_(clock),
      settingsFile_(settings),
      log_(log),
      touchpadName_(std::move(touchpadName)) {}

Daemon::~Daemon() {
  stop();
}

bool Daemon::start() {
  const LoadedSettings loaded = settingsFile_.load();
  if (!loaded.problem.empty()) log_.error("settings: " + loaded.problem);
  settings_ = loaded.settings;
  log_.info("settings: " + describe(settings_));
  if (!loop_.watch(host_.monitorFd(), [this] { onMonitor(); }) ||
      !loop_.watch(clock_.timerFd(), [this] { onTimer(); })) {
    log_.error("cannot watch the udev monitor or the timer");
    return false;
  }
  loop_.setAfterWake([this] { afterWake(); });
  started_ = true;
  for (const DeviceInfo& device : host_.enumerate()) consider(device);
  if (!pad_) {
    log_.warning(touchpadName_.empty()
                     ? "no built-in touchpad yet; waiting for one"
                     : "no touchpad named \"" + touchpadName_ + "\" yet; waiting for it");
  }
  return true;
}

void Daemon::stop() {
  if (!started_) return;
  releasePad("stopping");
  while (!keyboards_.empty()) dropKeyboard(keyboards_.back().id, "stopping");
  loop_.unwatch(host_.monitorFd());
  loop_.unwatch(clock_.timerFd());
  loop_.setAfterWake(nullptr);
  clock_.disarm();
  armedAt_.reset();
  started_ = false;
}

bool Daemon::isPadCandidate(const DeviceInfo& device) const {
  if (device.isClone() || !device.property("ID_INPUT_TOUCHPAD", "1")) return false;
  if (!touchpadName_.empty()) return device.name == touchpadName_;
  // The built-in pad: udev's word when it has one, and any pad it says nothing about.
  return !device.property("ID_INPUT_TOUCHPAD_INTEGRATION", "external");
}

bool Daemon::isKeyboard(const DeviceInfo& device) const {
  return !device.isClone() && device.property("ID_INPUT_KEYBOARD", "1") &&
         !(pad_ && pad_->info.devnode == device.devnode);
}

void Daemon::consider(const DeviceInfo& device) {
  if (device.devnode.empty()) return;
  if (device.isClone()) {
    if (pad_ && pad_->clone && !pad_->cloneReady && pad_->clone->devnode() == device.devnode) {
      log_.debug("udev has taken the clone " + device.devnode);
      pad_->cloneReady = true;
      flush();
      rearm();
    }
    return;
  }
  if (!pad_ && isPadCandidate(device)) {
    takePad(device);
  } else if (isPadCandidate(device)) {
    log_.notice("another touchpad, not taken: " + device.name + " (" + device.devnode +
                "); choose one with --touchpad NAME");
  }
  if (isKeyboard(device)) {
    const bool known = std::any_of(keyboards_.begin(), keyboards_.end(), [&](const Keyboard& k) {
      return k.info.devnode == device.devnode;
    });
    if (!known) takeKeyboard(device);
  }
}

void Daemon::takePad(const DeviceInfo& device) {
  std::string error;
  std::unique_ptr<InputDevice> opened = host_.open(device, error);
  if (!opened) {
    log_.error("cannot open the touchpad " + device.name + " (" + device.devnode + "): " + error);
    return;
  }
  const int fd = opened->fd();
  const DeviceState state = opened->state();
  pad_.emplace(Pad{device, std::move(opened), PadActivity(state), {}, {}, {}, false, 0, {}, false});
  if (!loop_.watch(fd, [this] { onPadReadable(); })) {
    log_.error("cannot watch the touchpad " + device.devnode);
    pad_.reset();
    return;
  }
  log_.info("touchpad: " + device.name + " (" + device.devnode + ")");
  if (pad_->activity.quiet()) {
    grabPad();
  } else {
    log_.info("the touchpad is in use; it will be grabbed when nothing touches it");
  }
}

void Daemon::grabPad() {
  Pad& pad = *pad_;
  if (pad.grabRefused) return;
  if (!pad.device->grab()) {
    pad.grabRefused = true;
    log_.error("cannot grab the touchpad " + pad.info.devnode + "; it stays unfiltered");
    return;
  }
  // A touch may have begun between the last read and the grab: then libinput saw its start,
  // so it must see the rest. Let go and wait for the next quiet moment.
  if (!PadActivity(pad.device->state()).quiet()) {
    pad.device->ungrab();
    log_.debug("the touchpad was touched as it was grabbed; waiting again");
    return;
  }
  pad.filter = std::make_unique<touchpad::TouchpadFilter>(pad.device->description(), settings_);
  // The filter learns what the keyboards hold and the window already open.
  for (const KeyboardEvent& key : keys_.replay()) {
    pad.filter->advanceTo(key.event.timeUs, out_);
    pad.filter->key(key.keyboard, key.event);
  }
  out_.clear();
  reported_ = pad.filter->counters();
  touchpad::DeviceDescription description = pad.filter->cloneDescription();
  applyUdevFuzz(pad.info, description);
  const std::string phys =
      std::string(clonePhysMarker) + (pad.info.phys.empty() ? "" : "/" + pad.info.phys);
  std::string error;
  pad.clone = host_.createClone(description, phys, error);
  if (!pad.clone) {
    log_.error("cannot create the touchpad's clone: " + error + "; the touchpad stays unfiltered");
    pad.grabRefused = true;  // until the pad comes again, rather than at every lift
    pad.filter.reset();
    pad.device->ungrab();
    return;
  }
  pad.cloneReady = false;
  pad.cloneDeadlineUs = clock_.nowUs() + cloneSettleUs;
  log_.info("touchpad grabbed; its clone is " + pad.clone->devnode());
  say("touchpad grabbed: " + pad.info.name);
  rearm();
}

void Daemon::releasePad(const char* why) {
  if (!pad_) return;
  Pad& pad = *pad_;
  if (pad.filter) {
    out_.clear();
    pad.filter->advanceTo(std::max(lastTimeUs_, clock_.nowUs()), out_);
    pad.filter->stop(out_);
    flush();
    earlier_ += pad.filter->counters();
    pad.clone.reset();
    pad.filter.reset();
    pad.device->ungrab();
    log_.info(std::string("touchpad let go (") + why + ")");
    say(std::string("touchpad let go: ") + why);
  }
  loop_.unwatch(pad.device->fd());
  pad_.reset();
  rearm();
}

void Daemon::findPad() {
  for (const DeviceInfo& device : host_.enumerate()) {
    if (pad_) return;
    if (isPadCandidate(device)) takePad(device);
  }
}

void Daemon::takeKeyboard(const DeviceInfo& device) {
  std::string error;
  std::unique_ptr<InputDevice> opened = host_.open(device, error);
  if (!opened) {
    log_.warning("cannot open the keyboard " + device.name + " (" + device.devnode + "): " + error);
    return;
  }
  const int id = nextKeyboardId_++;
  const int fd = opened->fd();
  // Only the modifiers held count from before: a held letter opened its window long ago.
  const std::int64_t now = std::max(lastTimeUs_, clock_.nowUs());
  for (const std::uint16_t code : opened->state().keysDown) {
    if (code >= touchpad::btn::misc) continue;
    const bool modifier = code == touchpad::key::leftCtrl || code == touchpad::key::rightCtrl ||
                          code == touchpad::key::leftShift || code == touchpad::key::rightShift ||
                          code == touchpad::key::leftAlt || code == touchpad::key::rightAlt ||
                          code == touchpad::key::leftMeta || code == touchpad::key::rightMeta;
    if (modifier) feedKey(id, InputEvent{now, touchpad::ev::key, code, 1});
  }
  keyboards_.push_back(Keyboard{id, device, std::move(opened), {}});
  if (!loop_.watch(fd, [this, id] { onKeyboardReadable(id); })) {
    keyboards_.pop_back();
    log_.warning("cannot watch the keyboard " + device.devnode);
    return;
  }
  log_.info("keyboard: " + device.name + " (" + device.devnode + ")");
}

void Daemon::dropKeyboard(int id, const char* why) {
  const auto found = std::find_if(keyboards_.begin(), keyboards_.end(),
                                  [id](const Keyboard& k) { return k.id == id; });
  if (found == keyboards_.end()) return;
  loop_.unwatch(found->device->fd());
  log_.info("keyboard gone (" + std::string(why) + "): " + found->info.name);
  keyboards_.erase(found);
  // What it held is let go, so no modifier stays down for ever.
  const std::int64_t now = std::max(lastTimeUs_, clock_.nowUs());
  for (const KeyboardEvent& release : keys_.forget(id, now)) {
    typing_.key(release.keyboard, release.event, settings_.windowMs * 1000);
    if (pad_ && pad_->filter) {
      advance(release.event.timeUs);
      pad_->filter->key(release.keyboard, release.event);
    }
  }
  flush();
}

void Daemon::onMonitor() {
  changes_.clear();
  host_.readChanges(changes_);
  for (const DeviceChange& change : changes_) {
    const DeviceInfo& device = change.device;
    if (change.action == DeviceChange::Action::add) {
      consider(device);
      continue;
    }
    if (pad_ && pad_->info.devnode == device.devnode) {
      releasePad("removed");
      findPad();
    }
    for (const Keyboard& keyboard : keyboards_) {
      if (keyboard.info.devnode == device.devnode) {
        dropKeyboard(keyboard.id, "removed");
        break;
      }
    }
  }
}

// The handlers only read: what was read is decided once every ready device has been read,
// so that a key and a frame that woke the loop together are taken in time order.
void Daemon::onPadReadable() {
  if (!pad_) return;
  if (pad_->device->read(pad_->queue) == ReadStatus::gone) {
    releasePad("read failed");
    findPad();
    return;
  }
  readSomething_ = true;
}

void Daemon::onKeyboardReadable(int id) {
  const auto found = std::find_if(keyboards_.begin(), keyboards_.end(),
                                  [id](const Keyboard& k) { return k.id == id; });
  if (found == keyboards_.end()) return;
  if (found->device->read(found->queue) == ReadStatus::gone) {
    dropKeyboard(id, "read failed");
    return;
  }
  readSomething_ = true;
}

void Daemon::afterWake() {
  if (readSomething_) {
    readSomething_ = false;
    process();
  }
  if (timerFired_) {
    timerFired_ = false;
    const std::int64_t now = clock_.nowUs();
    if (pad_ && pad_->clone && !pad_->cloneReady && now >= pad_->cloneDeadlineUs) {
      log_.warning("udev has not reported the clone " + pad_->clone->devnode() +
                   "; writing to it all the same");
      pad_->cloneReady = true;
    }
    if (pad_ && pad_->filter) {
      advance(now);
      flush();
      report(now);
    }
    rearm();
  }
}

void Daemon::feedKey(int keyboard, InputEvent event) {
  if (event.type != touchpad::ev::key) return;
  // A key read late keeps the order of what was already decided.
  event.timeUs = std::max(event.timeUs, lastTimeUs_);
  keys_.record(keyboard, event);
  typing_.key(keyboard, event, settings_.windowMs * 1000);
  if (pad_ && pad_->filter) {
    advance(event.timeUs);
    pad_->filter->key(keyboard, event);
  }
  lastTimeUs_ = event.timeUs;
}

void Daemon::advance(std::int64_t timeUs) {
  lastTimeUs_ = std::max(lastTimeUs_, timeUs);
  pad_->filter->advanceTo(lastTimeUs_, out_);
  if (!out_.empty()) flush();
}

void Daemon::process() {
  // The keys and the pad's frames, merged by time: a key stamped at or before a frame's time
  // goes first.
  std::size_t frameStart = 0;
  for (;;) {
    std::optional<std::int64_t> frameTime;
    std::size_t frameEnd = 0;
    if (pad_) {
      for (std::size_t i = frameStart; i < pad_->queue.size(); ++i) {
        const InputEvent& e = pad_->queue[i];
        if (e.type == touchpad::ev::syn && e.code == touchpad::syn::report) {
          frameTime = e.timeUs;
          frameEnd = i + 1;
          break;
        }
      }
    }
    // The earliest pending key, if it comes no later than the next frame.
    Keyboard* earliest = nullptr;
    for (Keyboard& keyboard : keyboards_)
      if (!keyboard.queue.empty() &&
          (earliest == nullptr || keyboard.queue.front().timeUs < earliest->queue.front().timeUs))
        earliest = &keyboard;
    if (earliest != nullptr && (!frameTime || earliest->queue.front().timeUs <= *frameTime)) {
      const InputEvent key = earliest->queue.front();
      earliest->queue.erase(earliest->queue.begin());
      feedKey(earliest->id, key);
      continue;
    }
    if (!frameTime) break;
    const std::span<const InputEvent> frame(pad_->queue.data() + frameStart, frameEnd - frameStart);
    if (pad_->filter) {
      advance(*frameTime);
      pad_->filter->frame(frame, out_);
      pad_->activity.apply(frame);
      flush();
      report(*frameTime);
    } else {
      pad_->activity.apply(frame);
      lastTimeUs_ = std::max(lastTimeUs_, *frameTime);
    }
    frameStart = frameEnd;
  }
  if (pad_ && frameStart > 0)
    pad_->queue.erase(pad_->queue.begin(),
                      pad_->queue.begin() + static_cast<std::ptrdiff_t>(frameStart));
  // Only once all that was read is done with: frames read before the grab reached libinput
  // too, and the pad's state is only known at the end of what was read.
  if (pad_ && !pad_->filter && pad_->queue.empty() && pad_->activity.quiet()) grabPad();
  rearm();
}

void Daemon::flush() {
  if (out_.empty() || !pad_ || !pad_->clone) {
    out_.clear();
    return;
  }
  Pad& pad = *pad_;
  if (!pad.cloneReady) {
    pad.unwritten.insert(pad.unwritten.end(), out_.begin(), out_.end());
    out_.clear();
    return;
  }
  if (!pad.unwritten.empty()) {
    if (!pad.clone->write(pad.unwritten)) log_.warning("the clone refused frames");
    pad.unwritten.clear();
  }
  if (!pad.clone->write(out_)) log_.warning("the clone refused frames");
  out_.clear();
}

void Daemon::rearm() {
  if (!started_) return;
  std::optional<std::int64_t> due;
  if (pad_ && pad_->filter) {
    due = pad_->filter->nextDeadlineUs();
    if (pad_->clone && !pad_->cloneReady)
      due = std::min(due.value_or(INT64_MAX), pad_->cloneDeadlineUs);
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

void Daemon::onTimer() {
  clock_.acknowledge();
  armedAt_.reset();  // one-shot: it is disarmed now
  timerFired_ = true;
}

void Daemon::report(std::int64_t timeUs) {
  if (!pad_ || !pad_->filter) return;
  const touchpad::FilterCounters& now = pad_->filter->counters();
  const auto tell = [&](std::uint64_t before, std::uint64_t after, const char* what) {
    for (std::uint64_t n = before; n < after; ++n) say(seconds(timeUs) + " " + what);
  };
  tell(reported_.pressesSwallowed, now.pressesSwallowed, "click swallowed");
  tell(reported_.contactsHidden, now.contactsHidden, "contact hidden");
  tell(reported_.contactsPalmed, now.contactsPalmed, "contact palmed");
  reported_ = now;
}

void Daemon::say(std::string_view line) {
  log_.debug(line);
  if (monitor_) monitor_(line);
}

void Daemon::setSettings(const touchpad::TouchpadSettings& settings) {
  if (settings == settings_) return;
  settings_ = settings;
  if (!settingsFile_.save(settings_))
    log_.error("settings: cannot write " + settingsFile_.path() + "; the change holds until exit");
  const std::int64_t now = std::max(lastTimeUs_, clock_.nowUs());
  if (pad_ && pad_->filter) {
    advance(now);
    pad_->filter->changeSettings(now, settings_);
    flush();
  }
  log_.notice("settings changed: " + describe(settings_));
  say("settings: " + describe(settings_));
  rearm();
}

void Daemon::reloadSettings() {
  const LoadedSettings loaded = settingsFile_.load();
  if (!loaded.problem.empty()) log_.error("settings: " + loaded.problem);
  setSettings(loaded.settings);
}

touchpad::FilterCounters Daemon::counters() const {
  touchpad::FilterCounters c = earlier_;
  if (pad_ && pad_->filter) c += pad_->filter->counters();
  return c;
}

std::string Daemon::statusJson() const {
  nlohmann::ordered_json json;
  json["enabled"] = settings_.enabled;
  json["windowMs"] = settings_.windowMs;
  json["blockScroll"] = settings_.blockScroll;
  json["blockCursor"] = settings_.blockCursor;
  const std::int64_t now = std::max(lastTimeUs_, clock_.nowUs());
  json["windowOpen"] = settings_.enabled && typing_.windowOpen(now);
  if (pad_) {
    json["touchpad"] = {{"name", pad_->info.name},
                        {"devnode", pad_->info.devnode},
                        {"grabbed", pad_->filter != nullptr},
                        {"clone", pad_->clone ? pad_->clone->devnode() : std::string()}};
  } else {
    json["touchpad"] = nullptr;
  }
  json["keyboards"] = nlohmann::json::array();
  for (const Keyboard& keyboard : keyboards_) json["keyboards"].push_back(keyboard.info.name);
  const touchpad::FilterCounters c = counters();
  json["counters"] = {{"framesIn", c.framesIn},
                      {"framesOut", c.framesOut},
                      {"contactsSeen", c.contactsSeen},
                      {"contactsHidden", c.contactsHidden},
                      {"contactsPalmed", c.contactsPalmed},
                      {"pressesSeen", c.pressesSeen},
                      {"pressesSwallowed", c.pressesSwallowed}};
  // A device name is the kernel's bytes, not always UTF-8 (usbhid cuts names at 128 bytes).
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

ControlAnswer Daemon::handle(std::string_view line) {
  const auto failure = [](const std::string& error) {
    // The error may quote the request's bytes, which need not be UTF-8.
    return ControlAnswer{nlohmann::json{{"error", error}}.dump(
                             -1, ' ', false, nlohmann::json::error_handler_t::replace),
                         false};
  };
  std::string error;
  const std::optional<ControlRequest> request = parseControlRequest(line, error);
  if (!request) return failure(error);
  switch (request->kind) {
    case ControlRequest::Kind::status:
      return ControlAnswer{statusJson(), false};
    case ControlRequest::Kind::monitor:
      return ControlAnswer{"monitoring " + std::string(pad_ ? pad_->info.name : "(no touchpad)"),
                           true};
    case ControlRequest::Kind::set: {
      touchpad::TouchpadSettings changed = settings_;
      if (!applySetting(*request, changed, error)) return failure(error);
      setSettings(changed);
      return ControlAnswer{nlohmann::json{{"ok", true}}.dump(
                               -1, ' ', false, nlohmann::json::error_handler_t::replace),
                           false};
    }
  }
  return failure("unknown request");
}

}  // namespace touchmute::daemon
