// One input frame of the pad: the facts decided for it as a whole, the quiet path for motion
// alone, and the walk over its events.
#include "touchpad/filter_state.h"

#include <algorithm>

namespace touchmute::touchpad {

using namespace filtering;

// The order is the contract here. Facts about the whole frame come first, then marks on existing
// contacts, then the contacts' own events, and only then the single-touch axes and keys, which
// depend on how the contacts ended up. A frame the quiet path refuses starts here from unchanged
// state.
void TouchpadFilter::State::frame(std::span<const InputEvent> events,
                                  std::vector<InputEvent>& output) {
  if (stopped || events.empty()) return;
  // The verdict is kept across quiet frames, since motion alone cannot alter what it rests on. A
  // full frame, a key, a window opening, new settings or an own frame clears it.
  if (!quietKnown) {
    quiet = quietNow();
    quietKnown = true;
  }
  if (quiet != Quiet::no && quietFrame(events, output)) return;
  quietKnown = false;
  const InputEvent& last = events.back();
  const bool hasReport = last.type == ev::syn && last.code == syn::report;
  const std::span<const InputEvent> body = hasReport ? events.first(events.size() - 1) : events;
  ++counters.framesIn;
  lastFrameUs = last.timeUs;
  anyFrame = true;
  begin(output, last.timeUs);
  for (Slot& slot : slots) {
    slot.endAdded = slot.visibleEnded = slot.begunVisible = false;
  }
  slotlessBegunVisible = false;

  // Taken before any pending mark or event is applied, so the frame can be judged by both its
  // ends. If the only contact is hidden and lifts in this frame, the end tally has nothing hidden,
  // and only this one still says that its axes and keys must not pass.
  const Tally start = tally();
  startVisible = start.visible;
  inWindow = settings.enabled && typing.windowOpen(frameUs);
  modifier = typing.modifierHeld();
  swallowedDown = swallowed.any();
  // Needs inWindow and modifier already set, because it decides swallowPress from them.
  prescan(body);

  for (std::size_t i = 0; i < slots.size(); ++i) applyPending(static_cast<int>(i));
  for (SlotlessStack* stack : {&slotless, &heldSlotless}) {
    for (int i = 0; i < stack->size; ++i) {
      Contact& c = stack->contacts[static_cast<std::size_t>(i)];
      // A freeze asked for between frames takes hold here, before the walk, so it covers this
      // frame's motion too.
      c.frozen = c.frozen || c.freezePending;
      c.freezePending = false;
    }
  }
  if (swallowPress) {
    for (std::size_t i = 0; i < slots.size(); ++i) {
      Slot& slot = slots[i];
      if (slot.shows()) markForPress(slot.shown(), static_cast<int>(i), slotted);
    }
    for (SlotlessStack* stack : {&slotless, &heldSlotless}) {
      for (int i = 0; i < stack->size; ++i) {
        if (stack->contacts[i].visible) markForPress(stack->contacts[i], -1, false);
      }
    }
  }
  // Held ends and frozen contacts no longer young, including those frozen just now.
  liftDue(frameUs);

  walk(body);
  // The pending selection points into the caller's events, so it has to be settled before the
  // frame is over.
  flushSelect();
  if (!slotted) touchWithoutSlots(body);
  slotlessFollow();
  // A lift that waited for a young finger beyond the slots is free once the pad ends that finger.
  liftDue(frameUs);
  // Counts full frames only, which loses none: quietNow refuses the quiet path while a slot still
  // has restart frames left.
  for (Slot& slot : slots) {
    if (slot.restartFrames > 0) --slot.restartFrames;
  }
  if (passedClick && buttonPad && settings.enabled) reveal();
  syncBegun();

  // Contacts are final from here on; the axes and keys below are decided from this tally together
  // with the one at the start.
  const Tally end = tally();
  singleTouch(body, start.dropsSingleTouch() || end.dropsSingleTouch());
  if ((freezable || singleTouchSeedPending) && !end.dropsSingleTouch()) syncSingleTouch();
  buttons(body);
  touchKeys(body, start.rewritesKeys() || end.rewritesKeys());
  // Reads the clone's keys, so it must follow touchKeys, which may have just changed the count.
  followCloneCount(frameUs);
  // The walk puts keys and single-touch axes off until after the contacts, so what was written can
  // be in another order than it came. With nothing dropped or added, that copy is thrown away and
  // the pad's own events go out in their own order.
  if (!changed) {
    output.resize(frameStart);
    output.insert(output.end(), events.begin(), events.end());
    ++counters.framesOut;
  } else {
    finish(hasReport ? &last : nullptr);
  }
  // Last, because a contact or button that ended in this frame may have been what pending settings
  // were waiting for.
  settleSettings();
}

// Answers allShown also when no contact is down at all. A mix of shown and hidden contacts is
// never quiet, since its events need sorting one by one.
Quiet TouchpadFilter::State::quietNow() const {
  if (settingsPending || heldSlotless.size > 0 || (slotted && padSlot < 0)) return Quiet::no;
  bool shown = false;
  bool hidden = false;
  auto plain = [&](const Contact& c) {
    if (c.visible) {
      shown = true;
      // A palm not yet written, or a freeze still pending, needs a full frame to reach the clone.
      return !c.frozen && !c.freezePending && (!c.palm || c.palmWritten);
    }
    hidden = true;
    return true;
  };
  for (const Slot& slot : slots) {
    if (slot.held || slot.restartFrames > 0 || (slot.down && !plain(slot.live))) return Quiet::no;
  }
  for (int i = 0; i < slotless.size; ++i) {
    if (!plain(slotless.contacts[static_cast<std::size_t>(i)])) return Quiet::no;
  }
  bool keysAgree = true;
  bool keysUp = true;
  for (std::uint16_t code :
       {btn::touch, toolCodes[0], toolCodes[1], toolCodes[2], toolCodes[3], toolCodes[4]}) {
    keysAgree = keysAgree && (!padKeyKnown(code) || cloneKeys[code] == padKeys[code]);
    keysUp = keysUp && !cloneKeys[code];
  }
  // The slots must agree because the frame is copied as it is: with the pad in slot 1 and the
  // clone in slot 0, motion without a selection would move the wrong finger.
  if (!hidden && keysAgree && (!slotted || cloneSlot == padSlot)) return Quiet::allShown;
  // Nothing will be sent, so the clone must already show no touch and no finger count; otherwise a
  // key would stay down.
  if (hidden && !shown && keysUp) return Quiet::allHidden;
  return Quiet::no;
}

// A frame of motion alone in a quiet state: the pad's values are learnt, and the frame passes
// as it came or, all contacts hidden, leaves nothing. False, having changed nothing, for any
// other frame.
bool TouchpadFilter::State::quietFrame(std::span<const InputEvent> events,
                                       std::vector<InputEvent>& output) {
  const InputEvent& last = events.back();
  if (last.type != ev::syn || last.code != syn::report) return false;
  const std::span<const InputEvent> body = events.first(events.size() - 1);
  // The first pass follows the slot in a local copy and stores nothing, so that returning false
  // leaves the state as it was for the full path.
  int slot = padSlot;
  bool axes = false;
  for (const InputEvent& e : body) {
    if (e.type == ev::msc) continue;
    axes = true;
    if (e.type != ev::abs) return false;
    if (e.code < abs::mtSlot) continue;
    if (!slotted || e.code >= abs::count) return false;
    if (e.code == abs::mtSlot) {
      if (e.value < 0 || e.value >= slotTotal) return false;
      slot = e.value;
    } else if (e.code == abs::mtTrackingId || e.code == abs::mtToolType ||
               !slots[static_cast<std::size_t>(slot)].down) {
      return false;
    }
  }
  const bool shown = quiet == Quiet::allShown;
  for (const InputEvent& e : body) {
    if (e.type != ev::abs) continue;
    if (e.code < abs::mtSlot) {
      padAbs[e.code] = e.value;
      padAbsKnown[e.code] = true;
      // While hidden, only the pad's side is learnt. The difference from the clone's side is what
      // later tells which values the clone lacks.
      if (shown) {
        cloneAbs[e.code] = e.value;
        cloneAbsKnown[e.code] = true;
      }
    } else if (e.code == abs::mtSlot) {
      padSlot = e.value;
    } else {
      Slot& s = slots[static_cast<std::size_t>(padSlot)];
      const auto i = static_cast<std::size_t>(mtIndex(e.code));
      s.pad[i] = e.value;
      s.padKnown |= 1u << i;
      if (shown) {
        s.clone[i] = e.value;
        s.cloneKnown |= 1u << i;
      }
    }
  }
  ++counters.framesIn;
  lastFrameUs = last.timeUs;
  anyFrame = true;
  // The selections in the copied frame moved the clone's current slot as well.
  if (shown) cloneSlot = padSlot;
  // A frame of nothing but EV_MSC is not the filter's to change, hidden contacts or not.
  if (shown || !axes) {
    output.insert(output.end(), events.begin(), events.end());
    ++counters.framesOut;
  }
  return true;
}

// What the frame as a whole says before any of it is written: the finger count at its end, how
// many contacts begin in it, and whether its click is swallowed.
void TouchpadFilter::State::prescan(std::span<const InputEvent> events) {
  std::uint32_t tools = padTools;
  bool touching = padKeys.test(btn::touch);
  bool clickPress = false;
  int begins = 0;
  for (const InputEvent& e : events) {
    if (e.type == ev::key) {
      if (const int fingers = fingersOfTool(e.code); fingers > 0) {
        const std::uint32_t bit = 1u << (fingers - 1);
        // Tool keys may swap within a frame: BTN_TOOL_FINGER going up clears bit 0 and
        // BTN_TOOL_DOUBLETAP going down sets bit 1, leaving 0b10, which fingerCount reads as two.
        tools = e.value != 0 ? (tools | bit) : (tools & ~bit);
      } else if (e.code == btn::touch) {
        if (!slotted && e.value != 0 && !touching) ++begins;
        touching = e.value != 0;
      } else if (isClickButton(e.code) && e.value == 1 && !swallowed[e.code]) {
        clickPress = true;
      }
    } else if (slotted && e.type == ev::abs && e.code == abs::mtTrackingId && e.value >= 0) {
      ++begins;
    }
  }
  endFingers = fingerCount(tools);
  endTouching = touching;
  // Fingers beyond the slots have no id and show only as a higher count. With 2 slots, 4 fingers
  // at the end and 1 already on the stack, the target is 2, so one more begins.
  beginsTogether = begins + std::max(0, slotlessTarget(endFingers, endTouching) - slotless.size);
  const bool exempt = clickPress && topButtonPad && topStripTouched(events);
  swallowPress = clickPress && inWindow && !modifier && !exempt;
  // True for a press outside the window, with a modifier held, or exempted by the top strip;
  // frame() then reveals contacts on a button pad.
  passedClick = clickPress && !swallowPress;
}

// Some contact, hidden or not, lies in the top 10 mm at the end of the frame: the trackpoint's
// buttons sit there.
bool TouchpadFilter::State::topStripTouched(std::span<const InputEvent> events) {
  if (!slotted) {
    bool touching = padKeys.test(btn::touch);
    std::int32_t y = padAbs[abs::y];
    bool known = padAbsKnown.test(abs::y);
    for (const InputEvent& e : events) {
      if (e.type == ev::key && e.code == btn::touch) touching = e.value != 0;
      if (e.type == ev::abs && e.code == abs::y) {
        y = e.value;
        known = true;
      }
    }
    return touching && known && y < topStripEnd;
  }
  const std::uint32_t yBit = 1u << mtIndex(abs::mtPositionY);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const bool known = (slots[i].padKnown & yBit) != 0;
    // A slot whose position is unknown gets the strip's end, which fails the strict comparison
    // below and so does not count as a touch there.
    scanY[i] =
        known ? slots[i].pad[static_cast<std::size_t>(mtIndex(abs::mtPositionY))] : topStripEnd;
    scanDown[i] = slots[i].down ? 1 : 0;
  }
  // Replays the frame on scratch copies, because the slots themselves must keep their old state
  // until the walk. Only the final position counts: a finger that leaves the strip within the
  // frame is not in it.
  int slot = padSlot;
  for (const InputEvent& e : events) {
    if (e.type != ev::abs) continue;
    if (e.code == abs::mtSlot) slot = e.value;
    if (slot < 0 || slot >= slotTotal) continue;
    if (e.code == abs::mtTrackingId) scanDown[static_cast<std::size_t>(slot)] = e.value >= 0;
    if (e.code == abs::mtPositionY) scanY[static_cast<std::size_t>(slot)] = e.value;
  }
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (scanDown[i] && scanY[i] < topStripEnd) return true;
  }
  return false;
}

void TouchpadFilter::State::walk(std::span<const InputEvent> events) {
  for (const InputEvent& e : events) {
    if (e.type == ev::abs && e.code >= abs::mtSlot && e.code < abs::count) {
      if (!slotted) {
        // Marks the frame as changed, without which frame() would copy the original events, this
        // one included.
        drop();  // no slots to put it in
        continue;
      }
      if (e.code == abs::mtSlot) {
        flushSelect();
        if (e.value >= 0 && e.value < slotTotal) {
          padSlot = e.value;
          pendingSelect = &e;
          pendingSelectDropped = false;
        } else {
          // Slot data that follows is dropped until a valid selection comes, in later frames too,
          // and quietNow refuses the quiet path meanwhile.
          padSlot = -1;
          drop();
        }
        continue;
      }
      if (padSlot < 0) {
        drop();
      } else if (e.code == abs::mtTrackingId) {
        trackingId(padSlot, e);
      } else {
        slotData(padSlot, e);
      }
      continue;
    }
    // Left to singleTouch, buttons and touchKeys, which go over the same events once the contacts
    // are settled.
    const bool later = (e.type == ev::abs || e.type == ev::key) && !outOfRange(e);
    if (later) continue;  // decided after the contacts

    pass(e);
  }
}

}  // namespace touchmute::touchpad
