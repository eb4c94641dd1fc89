#include "platform/linux/daemon/keyboards.h"

#include <algorithm>

#include "touchpad/input_codes.h"
#include "touchpad/typing_keys.h"

namespace touchmute::daemon {

using touchpad::InputEvent;

Keyboards::Keyboards(DeviceHost& host, EventLoop& loop, const Log& log, FramePipeline& pipeline,
                     std::function<void()> read)
    : host_(host), loop_(loop), log_(log), pipeline_(pipeline), read_(std::move(read)) {}

bool Keyboards::has(const std::string& devnode) const {
  return std::any_of(keyboards_.begin(), keyboards_.end(),
                     [&](const Keyboard& k) { return k.info.devnode == devnode; });
}

void Keyboards::take(const DeviceInfo& device) {
  std::string error;
  std::unique_ptr<InputDevice> opened = host_.open(device, error);
  if (!opened) {
    log_.warning("cannot open the keyboard " + device.shownName + " (" + device.devnode +
                 "): " + error);
    return;
  }
  const int id = nextId_++;
  const int fd = opened->fd();
  const DeviceState state = opened->state();
  keyboards_.push_back(Keyboard{id, device, std::move(opened), {}});
  if (!loop_.watch(fd, [this, id] { readable(id); })) {
    keyboards_.pop_back();
    log_.warning("cannot watch the keyboard " + device.devnode);
    return;
  }
  // Only the modifiers held count from before: a held letter opened its window long ago.
  for (const std::uint16_t code : state.keysDown)
    if (touchpad::TypingKeys::isModifierKey(code))
      feed(id, InputEvent{pipeline_.now(), touchpad::ev::key, code, 1});
  log_.info("keyboard: " + device.shownName + " (" + device.devnode + ")");
}

void Keyboards::drop(const std::string& devnode, const char* why) {
  const auto found = std::find_if(keyboards_.begin(), keyboards_.end(),
                                  [&](const Keyboard& k) { return k.info.devnode == devnode; });
  if (found != keyboards_.end()) dropAt(found, why);
}

void Keyboards::dropAll(const char* why) {
  while (!keyboards_.empty()) dropAt(keyboards_.end() - 1, why);
}

void Keyboards::dropAt(std::vector<Keyboard>::iterator keyboard, const char* why) {
  const int id = keyboard->id;
  loop_.unwatch(keyboard->device->fd());
  log_.info("keyboard gone (" + std::string(why) + "): " + keyboard->info.shownName);
  keyboards_.erase(keyboard);
  // What it held is let go, so no modifier stays down for ever.
  const std::int64_t time = pipeline_.now();
  for (const std::uint16_t code : pipeline_.typing().modifiersHeldBy(id))
    feed(id, InputEvent{time, touchpad::ev::key, code, 0});
}

// The handler only reads: what was read is decided once every ready device has been read, so
// that a key and a frame that woke the loop together are taken in time order.
void Keyboards::readable(int id) {
  const auto found = std::find_if(keyboards_.begin(), keyboards_.end(),
                                  [id](const Keyboard& k) { return k.id == id; });
  if (found == keyboards_.end()) return;
  if (found->device->read(found->queue) == ReadStatus::gone) {
    dropAt(found, "read failed");
    return;
  }
  found->heard = found->heard || !found->queue.empty();
  maybeQueued_ = true;
  if (read_) read_();
}

void Keyboards::passUpTo(std::int64_t timeUs) {
  while (maybeQueued_) {
    Keyboard* earliest = nullptr;
    for (Keyboard& keyboard : keyboards_)
      if (!keyboard.queue.empty() &&
          (earliest == nullptr || keyboard.queue.front().timeUs < earliest->queue.front().timeUs))
        earliest = &keyboard;
    maybeQueued_ = earliest != nullptr;
    if (earliest == nullptr || earliest->queue.front().timeUs > timeUs) return;
    const InputEvent key = earliest->queue.front();
    earliest->queue.erase(earliest->queue.begin());
    feed(earliest->id, key);
  }
}

void Keyboards::feed(int keyboard, InputEvent event) {
  if (event.type != touchpad::ev::key) return;
  // A key read late keeps the order of what was already decided.
  event.timeUs = std::max(event.timeUs, pipeline_.lastTimeUs());
  // Whether a modifier is held decides whether this key opens the window: be sure of it.
  if (event.value != 0 && touchpad::TypingKeys::types(event.code)) confirmModifiers(event.timeUs);
  pipeline_.key(keyboard, event);
}

namespace {

bool contains(const std::vector<std::uint16_t>& codes, std::uint16_t code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

bool queued(const std::vector<InputEvent>& queue, std::uint16_t code, bool press) {
  return std::any_of(queue.begin(), queue.end(), [&](const InputEvent& e) {
    return e.type == touchpad::ev::key && e.code == code && (e.value != 0) == press;
  });
}

}  // namespace

// A keyboard another program grabs sends its readers no more events: not the releases of what
// it held then, nor the presses made while it is held. A Ctrl or Super would stay down and keep
// every key from typing, a Shift would let every click through; or a Ctrl held would be
// missed, and its shortcuts taken for typing. So modifiers about to decide something are
// checked against what the kernel holds. The kernel is ahead of what was read, and a change it
// shows may be waiting in the keyboard's queue: the queue is read first, and what is queued
// comes in its turn. Only a change not queued is taken as made now.
void Keyboards::confirmModifiers(std::int64_t timeUs) {
  struct Unseen {
    int keyboard;
    std::uint16_t code;
    bool press;
  };
  std::vector<Unseen> unseen;
  for (Keyboard& k : keyboards_) {
    const std::vector<std::uint16_t> held = pipeline_.typing().modifiersHeldBy(k.id);
    // Asking the kernel for the keys held throws away the keys this descriptor has not read
    // yet, with no word of it: whatever waits is read first, so that no key is lost and a
    // change the kernel shows is found in the queue. Only what arrives between the two calls
    // is lost, and its effect on the modifiers is then taken from the state.
    k.device->read(k.queue);
    k.heard = k.heard || !k.queue.empty();
    const DeviceState state = k.device->state();
    std::vector<Unseen> differ;
    for (const std::uint16_t code : held)
      if (!contains(state.keysDown, code)) differ.push_back({k.id, code, false});
    // A remapper such as keyd holds its keyboard for good and types on a keyboard of its own:
    // what the first holds down is no one's modifier.
    for (const std::uint16_t code : state.keysDown)
      if (k.heard && touchpad::TypingKeys::isModifierKey(code) && !contains(held, code))
        differ.push_back({k.id, code, true});
    if (differ.empty()) continue;
    for (const Unseen& u : differ)
      if (!queued(k.queue, u.code, u.press)) unseen.push_back(u);
  }
  for (const Unseen& u : unseen) {
    log_.info(u.press ? "a modifier was pressed unseen, as when another program grabs its keyboard"
                      : "a modifier was let go unseen, as when another program grabs its keyboard");
    feed(u.keyboard, InputEvent{timeUs, touchpad::ev::key, u.code, u.press ? 1 : 0});
  }
}

std::vector<std::string> Keyboards::names() const {
  std::vector<std::string> names;
  for (const Keyboard& keyboard : keyboards_) names.push_back(keyboard.info.shownName);
  return names;
}

}  // namespace touchmute::daemon
