// Lifts of the filter's own, in frames of their own when no input frame comes, and the stop.
#include "touchpad/filter_state.h"

#include <algorithm>

namespace touchmute::touchpad {

using namespace filtering;

// libinput reads a fall of the finger count as the end of the newest finger beyond the slots
// (on a pad without slots, its one contact counts as the oldest of them), whichever one the
// filter meant to lift. So none of those lifts comes while a visible one of them, or a place the
// clone's count shows, is young: this is the moment the last of them stops being young.
std::int64_t TouchpadFilter::State::slotlessMatureUs() const {
  std::int64_t mature = longAgoUs;
  for (const SlotlessStack* stack : {&slotless, &heldSlotless}) {
    for (int i = 0; i < stack->size; ++i) {
      const Contact& c = stack->contacts[static_cast<std::size_t>(i)];
      if (c.visible) mature = std::max(mature, c.matureUs());
    }
  }
  return std::max(mature, cloneCountMatureUs());
}

// The moment the last place the clone's count shows beyond the slots stops being young.
std::int64_t TouchpadFilter::State::cloneCountMatureUs() const {
  std::int64_t mature = longAgoUs;
  for (int i = 0; i < cloneCountBeyond; ++i) {
    mature = std::max(mature, cloneCountRisenUs[static_cast<std::size_t>(i)] + youngUs);
  }
  return mature;
}

// Each rise of the clone's count beyond the slots begins a finger there, each fall ends the
// newest: the clone's own reading, whatever the filter knows of the pad's fingers.
void TouchpadFilter::State::followCloneCount(std::int64_t timeUs) {
  std::uint32_t tools = 0;
  for (std::size_t i = 0; i < toolCodes.size(); ++i) {
    if (cloneKeys.test(toolCodes[i])) tools |= 1u << i;
  }
  const int now = slotlessTarget(fingerCount(tools), cloneKeys.test(btn::touch));
  while (cloneCountBeyond < now) {
    cloneCountRisenUs[static_cast<std::size_t>(cloneCountBeyond++)] = timeUs;
  }
  cloneCountBeyond = now;
}

std::optional<std::int64_t> TouchpadFilter::State::nextDeadline() const {
  std::optional<std::int64_t> next;
  // The clone's count is read at the end of each frame, input or own, so a lift it held back in
  // that frame can be due already: it goes right after the frame.
  const std::int64_t countFalls =
      std::max(slotlessMatureUs(), std::max(lastFrameUs, lastOwnFrameUs) + 1);
  auto consider = [&next](const Contact& c, std::int64_t notBefore) {
    const std::int64_t due = std::max(c.matureUs(), notBefore);
    if (!next || due < *next) next = due;
  };
  const std::int64_t slotWaits = slotted ? longAgoUs : countFalls;
  for (const Slot& slot : slots) {
    if (slot.held) consider(slot.heldContact, slotWaits);
    if (slot.down && slot.live.visible && slot.live.frozen) consider(slot.live, slotWaits);
  }
  for (int i = 0; i < slotless.size; ++i) {
    const Contact& c = slotless.contacts[i];
    if (c.visible && c.frozen) consider(c, countFalls);
  }
  for (int i = 0; i < heldSlotless.size; ++i) consider(heldSlotless.contacts[i], countFalls);
  return next;
}

// Lifts whatever has stopped being young: held ends, and frozen contacts still down. Lifts that
// lower the finger count wait while a visible finger beyond the slots is young.
void TouchpadFilter::State::liftDue(std::int64_t timeUs) {
  const bool countWaits = timeUs < slotlessMatureUs();
  for (std::size_t i = 0; i < slots.size(); ++i) {
    Slot& slot = slots[i];
    if (!slotted && countWaits) break;
    const bool heldDue = slot.held && !slot.heldContact.young(timeUs);
    const bool frozenDue =
        slot.down && slot.live.visible && slot.live.frozen && !slot.live.young(timeUs);
    if (heldDue || frozenDue) liftSlot(static_cast<int>(i));
  }
  if (countWaits) return;
  for (int i = 0; i < slotless.size; ++i) {
    Contact& c = slotless.contacts[i];
    if (c.visible && c.frozen && !c.young(timeUs)) {
      c.visible = false;
      c.liftedEarly = true;
    }
  }
  heldSlotless.size = 0;  // none of them is young any more
}

// Ends what the clone shows in a slot: a held end, or a frozen contact whose rest is hidden.
void TouchpadFilter::State::liftSlot(int index) {
  Slot& slot = slots[static_cast<std::size_t>(index)];
  if (slot.held) {
    slot.held = false;
  } else {
    slot.live.visible = false;
    slot.live.liftedEarly = true;
  }
  slot.endAdded = true;
  if (slotted) writeSlot(index, abs::mtTrackingId, -1);
}

void TouchpadFilter::State::ownFrame(std::int64_t timeUs, std::vector<InputEvent>& output) {
  quietKnown = false;
  lastOwnFrameUs = timeUs;
  begin(output, timeUs);
  for (Slot& slot : slots) slot.endAdded = false;
  const Tally start = tally();
  liftDue(timeUs);
  const Tally end = tally();
  touchKeys({}, start.rewritesKeys() || end.rewritesKeys());
  followCloneCount(timeUs);
  finish(nullptr);
}

// The stop: palms and releases in one frame, then the lifts, late enough that none is a tap.
void TouchpadFilter::State::stop(std::vector<InputEvent>& output) {
  if (stopped) return;
  stopped = true;
  if (!anyFrame) return;
  begin(output, lastFrameUs);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    Slot& slot = slots[i];
    if (!slot.shows() || !slotted || freezable) continue;
    Contact& c = slot.shown();
    const int tool = mtIndex(abs::mtToolType);
    const bool marked = ((slot.cloneKnown >> tool) & 1u) != 0 &&
                        slot.clone[static_cast<std::size_t>(tool)] == mt_tool::palm;
    if (!marked) writeSlot(static_cast<int>(i), abs::mtToolType, mt_tool::palm);
    c.palm = c.palmWritten = true;
  }
  for (int code = 0; code < keyCount; ++code) {
    const auto u = static_cast<std::uint16_t>(code);
    if (cloneKeys.test(u) && !isTouchKey(u)) writeKey(u, 0);
  }
  finish(nullptr);

  std::int64_t liftUs = lastFrameUs;
  auto late = [&](const Contact& c) {
    if (!c.palm && c.young(lastFrameUs)) liftUs = std::max(liftUs, c.matureUs());
  };
  for (Slot& slot : slots) {
    if (slot.shows()) late(slot.shown());
  }
  for (int i = 0; i < slotless.size; ++i) {
    if (slotless.contacts[i].visible) late(slotless.contacts[i]);
  }
  for (int i = 0; i < heldSlotless.size; ++i) late(heldSlotless.contacts[i]);
  followCloneCount(lastFrameUs);
  liftUs = std::max(liftUs, cloneCountMatureUs());
  begin(output, liftUs);
  bool shownAny = slotless.size > 0 || heldSlotless.size > 0;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    Slot& slot = slots[i];
    if (!slot.shows()) continue;
    shownAny = true;
    if (slotted) writeSlot(static_cast<int>(i), abs::mtTrackingId, -1);
    slot.held = false;
    slot.live.visible = false;
    changed = true;
  }
  slotless.size = 0;
  heldSlotless.size = 0;
  // A key never seen since the start is down on the clone if a contact was shown all along.
  for (std::uint16_t code :
       {btn::touch, toolCodes[0], toolCodes[1], toolCodes[2], toolCodes[3], toolCodes[4]}) {
    const bool mayBeDown = !keysSeen.test(code) && shownAny && clone.has(ev::key, code);
    if (cloneKeys.test(code) || mayBeDown) writeKey(code, 0);
  }
  finish(nullptr);
}

}  // namespace touchmute::touchpad
