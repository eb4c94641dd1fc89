// Writing the clone's frame: slot selection, the clone's state of what is written, and a
// frame's end.
#include "touchpad/filter_state.h"

#include <algorithm>

namespace touchmute::touchpad {

using namespace filtering;

void TouchpadFilter::State::begin(std::vector<InputEvent>& output, std::int64_t timeUs) {
  out = &output;
  frameStart = output.size();
  frameUs = timeUs;
  changed = false;
  pendingSelect = nullptr;
  pendingSelectDropped = false;
}

void TouchpadFilter::State::selectSlot(int slot) {
  if (pendingSelect != nullptr && pendingSelect->value == slot) {
    pass(*pendingSelect);
    pendingSelect = nullptr;
    cloneSlot = slot;
    return;
  }
  if (cloneSlot != slot) {
    add(ev::abs, abs::mtSlot, slot);
    cloneSlot = slot;
  }
}

void TouchpadFilter::State::writeSlot(int slot, std::uint16_t code, std::int32_t value) {
  selectSlot(slot);
  add(ev::abs, code, value);
  if (code != abs::mtTrackingId) {
    Slot& s = slots[static_cast<std::size_t>(slot)];
    s.clone[static_cast<std::size_t>(mtIndex(code))] = value;
    s.cloneKnown |= 1u << mtIndex(code);
  }
}

void TouchpadFilter::State::passSlot(int slot, const InputEvent& event) {
  selectSlot(slot);
  pass(event);
  if (event.code != abs::mtTrackingId) {
    Slot& s = slots[static_cast<std::size_t>(slot)];
    s.clone[static_cast<std::size_t>(mtIndex(event.code))] = event.value;
    s.cloneKnown |= 1u << mtIndex(event.code);
  }
}

void TouchpadFilter::State::dropSlotEvent() {
  if (pendingSelect != nullptr) pendingSelectDropped = true;
  drop();
}

// The pad's own slot selection passes unless all the data it selected was dropped.
void TouchpadFilter::State::flushSelect() {
  if (pendingSelect == nullptr) return;
  if (pendingSelectDropped) {
    drop();
  } else {
    pass(*pendingSelect);
    cloneSlot = pendingSelect->value;
  }
  pendingSelect = nullptr;
}

void TouchpadFilter::State::writeKey(std::uint16_t code, std::int32_t value) {
  add(ev::key, code, value);
  cloneKeysWritten.set(code);
  if (!isTouchKey(code) && cloneKeys.test(code) != (value != 0)) {
    cloneButtonsDown += value != 0 ? 1 : -1;
  }
  cloneKeys.set(code, value != 0);
}

void TouchpadFilter::State::passKey(const InputEvent& event) {
  pass(event);
  cloneKeysWritten.set(event.code);
  if (!isTouchKey(event.code) && cloneKeys.test(event.code) != (event.value != 0)) {
    cloneButtonsDown += event.value != 0 ? 1 : -1;
  }
  cloneKeys.set(event.code, event.value != 0);
}

// The pad's state of a key, and on its first event what the pad and the clone held before it:
// a key whose first event is a release was down from the start on both.
void TouchpadFilter::State::learnKey(const InputEvent& event) {
  const std::uint16_t code = event.code;
  if (!keysSeen.test(code)) {
    keysSeen.set(code);
    const bool before = event.value == 0 || event.value == 2;
    padKeys.set(code, before);
    if (before && !isTouchKey(code)) ++padButtonsDown;
    if (!cloneKeysWritten[code]) {
      cloneKeys.set(code, before);
      if (before && !isTouchKey(code)) ++cloneButtonsDown;
    }
  }
  const bool down = event.value != 0;
  if (!isTouchKey(code) && padKeys.test(code) != down) padButtonsDown += down ? 1 : -1;
  padKeys.set(code, down);
  if (const int fingers = fingersOfTool(code); fingers > 0) {
    const std::uint32_t bit = 1u << (fingers - 1);
    padTools = down ? (padTools | bit) : (padTools & ~bit);
  }
}

// An unchanged frame goes out exactly as it came; a changed one left with nothing to say is not
// written at all.
void TouchpadFilter::State::finish(const InputEvent* report) {
  std::vector<InputEvent>& o = *out;
  if (!changed) return;
  const bool empty =
      std::all_of(o.begin() + static_cast<std::ptrdiff_t>(frameStart), o.end(),
                  [](const InputEvent& e) { return e.type == ev::syn || e.type == ev::msc; });
  if (empty) {
    o.resize(frameStart);
    return;
  }
  o.push_back(report != nullptr ? *report : InputEvent{frameUs, ev::syn, syn::report, 0});
  ++counters.framesOut;
}

}  // namespace touchmute::touchpad
