#include "platform/linux/daemon/daemon.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "menu/status_menu.h"
#include "platform/linux/daemon/command_keys.h"
#include "platform/linux/daemon/control_protocol.h"
#include "touchpad/input_codes.h"

namespace touchmute::daemon {

using touchpad::InputEvent;

namespace {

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

// Names from devices may be cut inside a UTF-8 sequence (usbhid cuts at 128 bytes, and any
// uinput user picks its own): they go out with U+FFFD in place of what is not UTF-8.
std::string dumped(const nlohmann::ordered_json& json) {
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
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

std::int64_t Daemon::now() const {
  return std::max(lastTimeUs_, clock_.nowUs());
}

bool Daemon::start() {
  const LoadedSettings loaded = settingsFile_.load();
  if (!loaded.problem.empty()) log_.error("settings: " + loaded.problem + "; defaults used");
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

// Keyboards, and devices of keys alone such as numeric keypads and macro pads: typing on any of
// them is typing. A pointing device with a few keys is none: its motion would wake the daemon.
bool Daemon::isKeyboard(const DeviceInfo& device) const {
  if (device.isClone() || (pad_ && pad_->info().devnode == device.devnode)) return false;
  if (device.property("ID_INPUT_KEYBOARD", "1")) return true;
  if (!device.property("ID_INPUT_KEY", "1")) return false;
  for (const char* pointer :
       {"ID_INPUT_MOUSE", "ID_INPUT_TOUCHPAD", "ID_INPUT_TABLET", "ID_INPUT_TOUCHSCREEN",
        "ID_INPUT_JOYSTICK", "ID_INPUT_POINTINGSTICK"})
    if (device.property(pointer, "1")) return false;
  return true;
}

void Daemon::consider(const DeviceInfo& device) {
  if (device.devnode.empty()) return;
  if (device.isClone()) {
    if (pad_ && pad_->cloneReported(device, now())) rearm();
    return;
  }
  if (!pad_ && isPadCandidate(device)) {
    takePad(device);
  } else if (isPadCandidate(device) && pad_->info().devnode != device.devnode) {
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
  log_.info("touchpad: " + device.name + " (" + device.devnode + ")");
  padQueue_.clear();
  // Each step of the pad's life is told to the monitors (the panel indicator among them); the
  // grab has its own line.
  const auto tellStage = [this] {
    if (!pad_->grabbed()) say("touchpad: " + pad_->stageText(now()));
  };
  pad_ = std::make_unique<PadLifecycle>(
      host_, loop_, log_, device, [this] { onPadReadable(); }, tellStage);
  pad_->start(now());
  rearm();
}

void Daemon::grabIfQuiet() {
  if (!pad_ || filter_ || !padQueue_.empty()) return;
  if (pad_->grabIfQuiet(now())) startFilter();
}

// The filter starts from what the keyboards hold and the window already open, and from what the
// kernel holds in the pad's slots and in the fresh clone's.
void Daemon::startFilter() {
  InputDevice& device = *pad_->device();
  filter_ = std::make_unique<touchpad::TouchpadFilter>(device.description(), settings_);
  filter_->startLive(typing_, pad_->cloneDescription(), pad_->stateAtGrab().slotValues);
  reported_ = filter_->counters();
  log_.info("touchpad grabbed; its clone is " + pad_->clone()->devnode());
  say("touchpad grabbed: " + pad_->info().name);
  if (grabListener_) grabListener_(true);
  rearm();
}

void Daemon::releasePad(const char* why) {
  if (!pad_) return;
  if (filter_) {
    out_.clear();
    filter_->advanceTo(now(), out_);
    filter_->stop(out_);
    flush();
    earlier_ += filter_->counters();
    filter_.reset();
    log_.info(std::string("touchpad let go (") + why + ")");
    say(std::string("touchpad let go: ") + why);
    if (grabListener_) grabListener_(false);
  }
  pad_.reset();
  padQueue_.clear();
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
  const DeviceState state = opened->state();
  keyboards_.push_back(Keyboard{id, device, std::move(opened), {}});
  if (!loop_.watch(fd, [this, id] { onKeyboardReadable(id); })) {
    keyboards_.pop_back();
    log_.warning("cannot watch the keyboard " + device.devnode);
    return;
  }
  // Only the modifiers held count from before: a held letter opened its window long ago.
  for (const std::uint16_t code : state.keysDown)
    if (touchpad::TypingKeys::isModifierKey(code))
      feedKey(id, InputEvent{now(), touchpad::ev::key, code, 1});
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
  const std::int64_t time = now();
  for (const std::uint16_t code : typing_.modifiersHeldBy(id))
    feedKey(id, InputEvent{time, touchpad::ev::key, code, 0});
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
    if (pad_ && pad_->info().devnode == device.devnode) {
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
  if (!pad_ || pad_->device() == nullptr) return;
  if (pad_->device()->read(padQueue_) == ReadStatus::gone) {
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
    const std::int64_t time = clock_.nowUs();
    if (pad_ && !filter_) {
      pad_->reachDeadline(time);
      grabIfQuiet();
    }
    if (filter_) {
      advance(time);
      flush();
      report(time);
    }
    rearm();
  }
}

void Daemon::feedKey(int keyboard, InputEvent event) {
  if (event.type != touchpad::ev::key || isCommandKey(event.code)) return;
  // A key read late keeps the order of what was already decided.
  event.timeUs = std::max(event.timeUs, lastTimeUs_);
  if (event.value != 0 && !touchpad::TypingKeys::isModifierKey(event.code) &&
      typing_.modifierHeld()) {
    // A held modifier keeps this key from opening the window: be sure it is held.
    confirmModifiers(event.timeUs);
  }
  typing_.key(keyboard, event, settings_.windowMs * 1000);
  if (filter_) {
    advance(event.timeUs);
    filter_->key(keyboard, event);
  }
  lastTimeUs_ = event.timeUs;
}

// A keyboard another program grabs sends its readers no more events, not even the releases of
// what it held then: a Ctrl or Super would stay down and keep every key from typing, a Shift
// would let every click through. So a modifier that is about to decide something is checked
// against what the kernel holds, and one it no longer holds is let go now.
void Daemon::confirmModifiers(std::int64_t timeUs) {
  std::vector<std::pair<int, std::uint16_t>> letGo;
  for (const Keyboard& k : keyboards_) {
    const std::vector<std::uint16_t> held = typing_.modifiersHeldBy(k.id);
    if (held.empty()) continue;
    const DeviceState state = k.device->state();
    for (const std::uint16_t code : held) {
      if (std::find(state.keysDown.begin(), state.keysDown.end(), code) != state.keysDown.end())
        continue;
      // Its release is read already and waits its turn.
      const bool releaseQueued = std::any_of(k.queue.begin(), k.queue.end(), [&](const auto& e) {
        return e.type == touchpad::ev::key && e.code == code && e.value == 0;
      });
      if (!releaseQueued) letGo.emplace_back(k.id, code);
    }
  }
  for (const auto& [keyboard, code] : letGo) {
    log_.info("a modifier was let go unseen, as when another program grabs its keyboard");
    feedKey(keyboard, InputEvent{timeUs, touchpad::ev::key, code, 0});
  }
}

bool Daemon::startsSomething(std::span<const InputEvent> frame) const {
  return std::any_of(frame.begin(), frame.end(), [](const InputEvent& e) {
    return (e.type == touchpad::ev::abs && e.code == touchpad::abs::mtTrackingId && e.value >= 0) ||
           (e.type == touchpad::ev::key && e.value == 1 &&
            (e.code == touchpad::btn::touch || e.code == touchpad::btn::left ||
             e.code == touchpad::btn::right || e.code == touchpad::btn::middle));
  });
}

void Daemon::advance(std::int64_t timeUs) {
  lastTimeUs_ = std::max(lastTimeUs_, timeUs);
  filter_->advanceTo(lastTimeUs_, out_);
  if (!out_.empty()) flush();
}

void Daemon::process() {
  // The keys and the pad's frames, merged by time: a key stamped at or before a frame's time
  // goes first.
  std::size_t frameStart = 0;
  for (;;) {
    std::optional<std::int64_t> frameTime;
    std::size_t frameEnd = 0;
    for (std::size_t i = frameStart; i < padQueue_.size(); ++i) {
      const InputEvent& e = padQueue_[i];
      if (e.type == touchpad::ev::syn && e.code == touchpad::syn::report) {
        frameTime = e.timeUs;
        frameEnd = i + 1;
        break;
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
    const std::span<const InputEvent> frame(padQueue_.data() + frameStart, frameEnd - frameStart);
    if (filter_) {
      advance(*frameTime);
      if (typing_.modifierHeld() && startsSomething(frame)) confirmModifiers(*frameTime);
      filter_->frame(frame, out_);
      flush();
      report(*frameTime);
    } else if (pad_) {
      // libinput read this frame from the pad itself; only whether the pad is quiet matters.
      pad_->follow(frame);
      lastTimeUs_ = std::max(lastTimeUs_, *frameTime);
    }
    frameStart = frameEnd;
  }
  if (frameStart > 0)
    padQueue_.erase(padQueue_.begin(), padQueue_.begin() + static_cast<std::ptrdiff_t>(frameStart));
  // Only once all that was read is done with: the pad's state is only known at the end of what
  // was read.
  grabIfQuiet();
  rearm();
}

void Daemon::flush() {
  if (out_.empty()) return;
  // The filter exists only while the pad is grabbed, and so its clone.
  if (filter_ && !pad_->clone()->write(out_)) log_.warning("the clone refused frames");
  out_.clear();
}

void Daemon::rearm() {
  if (!started_) return;
  std::optional<std::int64_t> due;
  if (filter_) due = filter_->nextDeadlineUs();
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

void Daemon::onTimer() {
  clock_.acknowledge();
  armedAt_.reset();  // one-shot: it is disarmed now
  timerFired_ = true;
}

void Daemon::report(std::int64_t timeUs) {
  if (!filter_) return;
  const touchpad::FilterCounters& counts = filter_->counters();
  const auto tell = [&](std::uint64_t before, std::uint64_t after, const char* what) {
    for (std::uint64_t n = before; n < after; ++n) say(seconds(timeUs) + " " + what);
  };
  tell(reported_.pressesSwallowed, counts.pressesSwallowed, "click swallowed");
  tell(reported_.contactsHidden, counts.contactsHidden, "contact hidden");
  tell(reported_.contactsPalmed, counts.contactsPalmed, "contact palmed");
  reported_ = counts;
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
  const std::int64_t time = now();
  if (filter_) {
    advance(time);
    filter_->changeSettings(time, settings_);
    flush();
  }
  log_.notice("settings changed: " + describe(settings_));
  say("settings: " + describe(settings_));
  rearm();
}

void Daemon::reloadSettings() {
  const LoadedSettings loaded = settingsFile_.load();
  if (loaded.problem.empty()) {
    setSettings(loaded.settings);
    return;
  }
  // A slip in an edited file must not throw away what the user chose: the file that could be
  // moved aside is written again with the settings in force.
  log_.error("settings: " + loaded.problem +
             "; the settings in force stay: " + describe(settings_));
  settingsFile_.save(settings_);
}

touchpad::FilterCounters Daemon::counters() const {
  touchpad::FilterCounters c = earlier_;
  if (filter_) c += filter_->counters();
  return c;
}

std::string Daemon::statusJson() const {
  nlohmann::ordered_json json;
  json["enabled"] = settings_.enabled;
  json["windowMs"] = settings_.windowMs;
  json["blockScroll"] = settings_.blockScroll;
  json["blockCursor"] = settings_.blockCursor;
  json["windowOpen"] = settings_.enabled && typing_.windowOpen(now());
  if (pad_) {
    json["touchpad"] = {
        {"name", pad_->info().name},
        {"devnode", pad_->info().devnode},
        {"grabbed", filter_ != nullptr},
        {"clone", pad_->clone() != nullptr ? pad_->clone()->devnode() : std::string()},
        {"state", pad_->stageText(now())}};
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
  return dumped(json);
}

ControlAnswer Daemon::handle(std::string_view line) {
  const auto failure = [](const std::string& error) {
    return ControlAnswer::once(errorAnswer(error));
  };
  std::string error;
  const std::optional<ControlRequest> request = parseControlRequest(line, error);
  if (!request) return failure(error);
  switch (request->kind) {
    case ControlRequest::Kind::status:
      return ControlAnswer::once(statusJson());
    case ControlRequest::Kind::monitor:
      return ControlAnswer::monitor("monitoring " +
                                    std::string(pad_ ? pad_->info().name : "(no touchpad)"));
    case ControlRequest::Kind::hold:
      return failure("unknown request");
    case ControlRequest::Kind::set: {
      touchpad::TouchpadSettings changed = settings_;
      if (!applySetting(*request, changed, error)) return failure(error);
      setSettings(changed);
      return ControlAnswer::once(dumped(nlohmann::ordered_json{{"ok", true}}));
    }
  }
  return failure("unknown request");
}

}  // namespace touchmute::daemon
