/*
 * Tracks keys in two lists: held_ has one entry per keyboard and key that is down, and recent_
 * keeps events in arrival order, live from first_ on. record() updates both, replay() puts older
 * held presses before the live events, and forget() removes one keyboard from both.
 */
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
  const auto held = std::find_if(held_.begin(), held_.end(), [&](const KeyboardEvent& k) {
    return k.keyboard == keyboard && k.event.code == event.code;
  });
  if (event.value == 0) {
    if (held != held_.end()) held_.erase(held);
  } else if (held == held_.end()) {
    // A repeat whose press was not recorded also counts as held.
    held_.push_back({keyboard, event});
  } else if (event.value == 1) {
    // Only a new press replaces the stored event; a repeat, value 2, keeps the original press
    // time.
    held->event = event;
  }
  // Forget what is too old, compacting only when the dead half is large.
  while (first_ < recent_.size() && (recent_.size() - first_ >= maxKept ||
                                     recent_[first_].event.timeUs < event.timeUs - keptUs))
    ++first_;
  // With 6 entries, first_ at 2 leaves them alone and first_ at 3 moves the live 3 to the front.
  if (first_ > 0 && first_ * 2 >= recent_.size()) {
    recent_.erase(recent_.begin(), recent_.begin() + static_cast<std::ptrdiff_t>(first_));
    first_ = 0;
  }
  recent_.push_back({keyboard, event});
}

std::vector<KeyboardEvent> KeyHistory::forget(int keyboard, std::int64_t timeUs) {
  std::vector<KeyboardEvent> releases;
  for (const KeyboardEvent& k : held_)
    if (k.keyboard == keyboard)
      releases.push_back({keyboard, InputEvent{timeUs, ev::key, k.event.code, 0}});
  std::erase_if(held_, [keyboard](const KeyboardEvent& k) { return k.keyboard == keyboard; });
  recent_.erase(recent_.begin(), recent_.begin() + static_cast<std::ptrdiff_t>(first_));
  first_ = 0;
  std::erase_if(recent_, [keyboard](const KeyboardEvent& e) { return e.keyboard == keyboard; });
  return releases;
}

std::vector<KeyboardEvent> KeyHistory::replay() const {
  std::vector<KeyboardEvent> events;
  // Held presses from this time on are taken to be in recent_ already; with no live events,
  // INT64_MAX lets every held press through.
  const std::int64_t start = first_ < recent_.size() ? recent_[first_].event.timeUs : INT64_MAX;
  for (const KeyboardEvent& k : held_)
    if (k.event.timeUs < start) events.push_back(k);
  std::stable_sort(events.begin(), events.end(),
                   [](const auto& a, const auto& b) { return a.event.timeUs < b.event.timeUs; });
  events.insert(events.end(), recent_.begin() + static_cast<std::ptrdiff_t>(first_), recent_.end());
  return events;
}

}  // namespace touchmute::daemon
