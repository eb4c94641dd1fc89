#include "platform/linux/daemon/key_history.h"

#include <algorithm>

#include "touchpad/input_codes.h"

namespace touchmute::daemon {

using namespace touchpad;

namespace {

// Enough for ten seconds of fast typing with autorepeat.
constexpr std::size_t maxKept = 4096;

}  // namespace

void KeyHistory::record(int keyboard, const InputEvent& event) {
  if (event.type != ev::key) return;
  auto& keys = held_[keyboard];
  if (event.value == 0) {
    keys.erase(event.code);
  } else if (event.value == 1 || !keys.contains(event.code)) {
    keys[event.code] = event;
  }
  recent_.push_back({keyboard, event});
  while (!recent_.empty() &&
         (recent_.size() > maxKept || recent_.front().event.timeUs < event.timeUs - keptUs))
    recent_.pop_front();
}

std::vector<KeyboardEvent> KeyHistory::forget(int keyboard, std::int64_t timeUs) {
  std::vector<KeyboardEvent> releases;
  const auto found = held_.find(keyboard);
  if (found == held_.end()) return releases;
  for (const auto& [code, press] : found->second)
    releases.push_back({keyboard, InputEvent{timeUs, ev::key, code, 0}});
  held_.erase(found);
  std::erase_if(recent_, [keyboard](const KeyboardEvent& e) { return e.keyboard == keyboard; });
  return releases;
}

std::vector<KeyboardEvent> KeyHistory::replay() const {
  std::vector<KeyboardEvent> events;
  const std::int64_t start = recent_.empty() ? INT64_MAX : recent_.front().event.timeUs;
  for (const auto& [keyboard, keys] : held_)
    for (const auto& [code, press] : keys)
      if (press.timeUs < start) events.push_back({keyboard, press});
  std::stable_sort(events.begin(), events.end(),
                   [](const auto& a, const auto& b) { return a.event.timeUs < b.event.timeUs; });
  events.insert(events.end(), recent_.begin(), recent_.end());
  return events;
}

}  // namespace touchmute::daemon
