// The frame's single-touch axes, buttons, BTN_TOUCH and BTN_TOOL_*, decided after its contacts.
#include "touchpad/filter_state.h"

#include <algorithm>

namespace touchmute::touchpad {

using namespace filtering;

void TouchpadFilter::State::singleTouch(std::span<const InputEvent> events, bool dropAll) {
  for (const InputEvent& e : events) {
    if (e.type != ev::abs || e.code >= abs::mtSlot) continue;
    padAbs[e.code] = e.value;
    padAbsKnown.set(e.code);
    if (dropAll) {
      drop();
      continue;
    }
    pass(e);
    cloneAbs[e.code] = e.value;
    cloneAbsKnown.set(e.code);
  }
}

// On a pad where contacts freeze, a contact shown anew brings the single-touch axes with it; on
// any pad, the first one shown after a live start brings those the clone holds differently.
void TouchpadFilter::State::syncSingleTouch() {
  bool begun = slotlessBegunVisible;
  for (const Slot& slot : slots)
    begun = begun || (slot.begunVisible && slot.down && slot.live.visible);
  if (!begun) return;
  singleTouchSeedPending = false;
  for (std::uint16_t code = 0; code < stCount; ++code) {
    if (!padAbsKnown.test(code)) continue;
    if (cloneAbsKnown.test(code) && cloneAbs[code] == padAbs[code]) continue;
    add(ev::abs, code, padAbs[code]);
    cloneAbs[code] = padAbs[code];
    cloneAbsKnown.set(code);
  }
}

void TouchpadFilter::State::buttons(std::span<const InputEvent> events) {
  for (const InputEvent& e : events) {
    if (e.type != ev::key || isTouchKey(e.code) || outOfRange(e)) continue;
    learnKey(e);
    if (e.value == 1) ++counters.pressesSeen;
    if (swallowed.test(e.code)) {
      if (e.value == 0) swallowed.reset(e.code);
      drop();
      continue;
    }
    if (e.value == 1 && isClickButton(e.code) && swallowPress) {
      swallowed.set(e.code);
      ++counters.pressesSwallowed;
      drop();
      continue;
    }
    passKey(e);
  }
}

// A pad holds one BTN_TOOL_* at a time, so once it sent one, a count it never sent is up on the
// pad: the clone must lose it if the filter wrote it.
bool TouchpadFilter::State::padKeyKnown(std::uint16_t code) const {
  if (keysSeen.test(code)) return true;
  if (code == btn::touch || !cloneKeysWritten.test(code)) return false;
  return std::any_of(toolCodes.begin(), toolCodes.end(),
                     [this](std::uint16_t tool) { return keysSeen.test(tool); });
}

// BTN_TOUCH and BTN_TOOL_*: the pad's own while the clone shows what the pad has; rewritten to
// the contacts the clone shows while some are hidden or held.
void TouchpadFilter::State::touchKeys(std::span<const InputEvent> events, bool rewrite) {
  for (const InputEvent& e : events) {
    if (e.type != ev::key || !isTouchKey(e.code)) continue;
    learnKey(e);
    if (rewrite) {
      drop();
    } else {
      passKey(e);
    }
  }
  if (rewrite) {
    const int visible = visibleCount();
    const int tool = std::min(visible, maxTool);
    if (cloneKeys.test(btn::touch) != (visible > 0)) writeKey(btn::touch, visible > 0 ? 1 : 0);
    for (std::size_t i = 0; i < toolCodes.size(); ++i) {
      const bool want = static_cast<int>(i) + 1 == tool;
      if (cloneKeys.test(toolCodes[i]) != want) writeKey(toolCodes[i], want ? 1 : 0);
    }
    return;
  }
  // Whatever the clone still lacks of the pad's state, after frames that rewrote it.
  for (std::uint16_t code :
       {btn::touch, toolCodes[0], toolCodes[1], toolCodes[2], toolCodes[3], toolCodes[4]}) {
    if (padKeyKnown(code) && cloneKeys.test(code) != padKeys.test(code)) {
      writeKey(code, padKeys.test(code) ? 1 : 0);
    }
  }
}

}  // namespace touchmute::touchpad
