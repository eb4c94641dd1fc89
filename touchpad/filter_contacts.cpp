// Contacts beginning and ending: which are hidden, held, palms, frozen or revealed, slotted
// or beyond the slots.
#include "touchpad/filter_state.h"

#include <algorithm>

namespace touchmute::touchpad {

using namespace filtering;

void TouchpadFilter::State::trackingId(int index, const InputEvent& e) {
  Slot& slot = slots[static_cast<std::size_t>(index)];
  if (e.value >= 0) {
    const bool stale = slot.down && endContact(index, nullptr);
    beginContact(index, &e, stale);
    return;
  }
  if (slot.down) {
    endContact(index, &e);
  } else if (!slot.idSeen) {
    // A contact from before the first event ends: the clone held it too.
    slot.idSeen = true;
    ++counters.contactsSeen;
    passSlot(index, e);
  } else if (slot.held || slot.lastHidden) {
    dropSlotEvent();
  } else {
    passSlot(index, e);
  }
}

void TouchpadFilter::State::slotData(int index, const InputEvent& e) {
  Slot& slot = slots[static_cast<std::size_t>(index)];
  const int i = mtIndex(e.code);
  slot.pad[static_cast<std::size_t>(i)] = e.value;
  slot.padKnown |= 1u << i;
  if (!slot.idSeen && !slot.down) {
    // Data before any tracking id: a contact down since before the first event, shown as is.
    slot.idSeen = true;
    slot.down = true;
    slot.live = Contact{};
    slot.live.beganUs = longAgoUs;
    slot.live.visible = true;
    ++counters.contactsSeen;
  }
  if (!slot.down) {
    if (slot.held || slot.lastHidden) {
      dropSlotEvent();
    } else {
      passSlot(index, e);
    }
    return;
  }
  const Contact& c = slot.live;
  if (c.hidden() || c.frozen || (e.code == abs::mtToolType && c.palm)) {
    dropSlotEvent();
    return;
  }
  passSlot(index, e);
}

// Ends the slot's contact on the pad; `event` is its -1, or null when a new id replaces it.
// Returns true when the clone still shows the ended contact, for the new id to replace.
bool TouchpadFilter::State::endContact(int index, const InputEvent* event) {
  Slot& slot = slots[static_cast<std::size_t>(index)];
  const Contact c = slot.live;
  slot.down = false;
  slot.ended = c;
  slot.endedHeld = false;
  slot.restartFrames = endFingers > slotTotal && slotted ? 3 : 0;
  if (c.hidden()) {
    slot.lastHidden = true;
    if (event != nullptr) dropSlotEvent();
    return false;
  }
  slot.lastHidden = false;
  if (c.endHeldAt(frameUs)) {
    slot.held = true;
    slot.heldContact = c;
    slot.endedHeld = true;
    if (event != nullptr) dropSlotEvent();
    return false;
  }
  slot.visibleEnded = true;
  if (event == nullptr) return true;
  passSlot(index, *event);
  return false;
}

bool TouchpadFilter::State::startsHidden(const Slot* slot) const {
  if (slot != nullptr && (slot->held || slot->endAdded)) return true;
  if (!settings.enabled) return false;
  if (swallowedDown) return true;  // the drag of a swallowed click
  if (!inWindow || modifier) return false;
  if (settings.blockCursor) return true;
  return settings.blockScroll && (startVisible > 0 || beginsTogether >= 2);
}

bool TouchpadFilter::State::startsTapProof() const {
  return settings.enabled && inWindow && !modifier;
}

void TouchpadFilter::State::beginContact(int index, const InputEvent* event, bool stale) {
  Slot& slot = slots[static_cast<std::size_t>(index)];
  ++counters.contactsSeen;
  slot.idSeen = true;
  slot.down = true;
  if (event != nullptr) slot.padId = event->value;
  const bool restart =
      slotted && slot.restartFrames > 0 && endFingers > slotTotal && !slot.endAdded;
  if (restart) {
    // The pad renumbered a finger while it had more than it has slots: the same finger goes on.
    slot.restartFrames = 0;
    if (slot.ended.hidden()) {
      slot.live = slot.ended;
      slot.lastHidden = true;
      ++counters.contactsHidden;
      if (event != nullptr) dropSlotEvent();
      return;
    }
    if (slot.held && slot.endedHeld) {
      slot.held = false;
      slot.live = slot.heldContact;
      if (event != nullptr) dropSlotEvent();
      return;
    }
    slot.live = slot.ended;
    slot.lastHidden = false;
    if (event != nullptr) passSlot(index, *event);
    slot.begunVisible = true;
    return;
  }
  Contact c;
  c.beganUs = frameUs;
  if (startsHidden(&slot)) {
    slot.live = c;
    slot.lastHidden = true;
    ++counters.contactsHidden;
    if (stale) {
      writeSlot(index, abs::mtTrackingId, -1);
      slot.endAdded = true;
    }
    if (event != nullptr) dropSlotEvent();
    return;
  }
  c.visible = true;
  c.tapProof = startsTapProof();
  slot.live = c;
  slot.lastHidden = false;
  if (event != nullptr) passSlot(index, *event);
  slot.begunVisible = true;
  if (swallowPress) markForPress(slot.live, index, slotted);
}

// A swallowed press makes a palm of a contact the clone shows, or freezes it where a palm
// means nothing.
void TouchpadFilter::State::markForPress(Contact& contact, int index, bool inSlot) {
  if (contact.revealed) return;
  bool changes = false;
  if (inSlot && !freezable) {
    changes = !contact.palm;
    contact.palm = true;
    if (!contact.palmWritten) {
      writeSlot(index, abs::mtToolType, mt_tool::palm);
      contact.palmWritten = true;
    }
  } else {
    changes = !contact.frozen;
    contact.frozen = true;
    contact.freezePending = false;
  }
  if (changes && !contact.counted) {
    contact.counted = true;
    ++counters.contactsPalmed;
  }
}

// What a window decided since the last frame reaches the clone now.
void TouchpadFilter::State::applyPending(int index) {
  Slot& slot = slots[static_cast<std::size_t>(index)];
  if (!slot.shows()) return;
  Contact& c = slot.shown();
  if (c.palm && !c.palmWritten) {
    writeSlot(index, abs::mtToolType, mt_tool::palm);
    c.palmWritten = true;
  }
  c.frozen = c.frozen || c.freezePending;
  c.freezePending = false;
}

// On a pad without slots the one contact is made by BTN_TOUCH.
void TouchpadFilter::State::touchWithoutSlots(std::span<const InputEvent> events) {
  Slot& slot = slots[0];
  for (const InputEvent& e : events) {
    if (e.type != ev::key || e.code != btn::touch) continue;
    if (e.value != 0 && !slot.down) {
      beginContact(0, nullptr, false);
    } else if (e.value == 0 && slot.down) {
      endContact(0, nullptr);
    } else if (e.value == 0 && !keysSeen.test(btn::touch) && !slot.idSeen) {
      slot.idSeen = true;  // a contact from before the first event ends
      ++counters.contactsSeen;
    }
  }
}

// Slotless contacts follow the finger count: each rise begins one, each fall ends the newest.
void TouchpadFilter::State::slotlessFollow() {
  const int target = slotlessTarget(endFingers, endTouching);
  while (slotless.size > target) {
    const Contact c = slotless.contacts[static_cast<std::size_t>(--slotless.size)];
    if (c.visible && c.endHeldAt(frameUs) && heldSlotless.size < maxSlotless) {
      heldSlotless.contacts[static_cast<std::size_t>(heldSlotless.size++)] = c;
    }
  }
  bool slottedDown = false;
  bool slottedAllHidden = true;
  for (const Slot& slot : slots) {
    if (!slot.down) continue;
    slottedDown = true;
    if (slot.live.visible) slottedAllHidden = false;
  }
  while (slotless.size < target) {
    Contact c;
    c.beganUs = frameUs;
    ++counters.contactsSeen;
    if (startsHidden(nullptr) || (slottedDown && slottedAllHidden)) {
      ++counters.contactsHidden;
    } else {
      c.visible = true;
      c.tapProof = startsTapProof();
      if (swallowPress) markForPress(c, -1, false);
      // Frozen as it begins, it leaves the single-touch axes as the frozen ones have them.
      slotlessBegunVisible = slotlessBegunVisible || !c.frozen;
    }
    slotless.contacts[static_cast<std::size_t>(slotless.size++)] = c;
  }
}

// A click that passes on a clickpad needs a finger libinput can see, or libinput holds the
// click back; the press itself ends any tap, so showing the hidden contacts now makes none.
void TouchpadFilter::State::reveal() {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    Slot& slot = slots[i];
    if (!slot.down || slot.live.visible || slot.live.liftedEarly || slot.held ||
        slot.visibleEnded || slot.endAdded) {
      continue;
    }
    Contact& c = slot.live;
    c.visible = true;
    c.revealed = true;
    c.palm = c.frozen = c.tapProof = false;
    slot.lastHidden = false;
    slot.begunVisible = true;  // brings the single-touch axes on a pad where contacts freeze
    if (!slotted) continue;
    const int index = static_cast<int>(i);
    writeSlot(index, abs::mtTrackingId, slot.padId);
    for (int code = 0; code < mtCount; ++code) {
      const auto u = static_cast<std::uint16_t>(mtFirst + code);
      if (u == abs::mtTrackingId || u == abs::mtToolType) continue;
      if ((slot.padKnown >> code) & 1u)
        writeSlot(index, u, slot.pad[static_cast<std::size_t>(code)]);
    }
    const int tool = mtIndex(abs::mtToolType);
    const std::int32_t padTool = ((slot.padKnown >> tool) & 1u) != 0
                                     ? slot.pad[static_cast<std::size_t>(tool)]
                                     : mt_tool::finger;
    if (((slot.padKnown | slot.cloneKnown) >> tool) & 1u) {
      writeSlot(index, abs::mtToolType, padTool);
    }
  }
  for (int i = 0; i < slotless.size; ++i) {
    Contact& c = slotless.contacts[i];
    if (c.visible || c.liftedEarly) continue;
    c.visible = true;
    c.revealed = true;
    c.tapProof = c.frozen = false;
    slotlessBegunVisible = true;
  }
}

// A contact that begins on the clone gets every slot value the clone holds differently, and the
// pad's own tool type in place of a palm mark the slot kept.
void TouchpadFilter::State::syncBegun() {
  if (!slotted) return;
  const int tool = mtIndex(abs::mtToolType);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    Slot& slot = slots[i];
    if (!slot.begunVisible || !slot.down || !slot.live.visible) continue;
    const int index = static_cast<int>(i);
    for (int code = 0; code < mtCount; ++code) {
      const auto u = static_cast<std::uint16_t>(mtFirst + code);
      if (u == abs::mtTrackingId || (u == abs::mtToolType && slot.live.palm)) continue;
      const bool padKnows = ((slot.padKnown >> code) & 1u) != 0;
      const bool cloneKnows = ((slot.cloneKnown >> code) & 1u) != 0;
      std::int32_t want = slot.pad[static_cast<std::size_t>(code)];
      if (code == tool && !padKnows) {
        if (!cloneKnows) continue;
        want = mt_tool::finger;
      } else if (!padKnows) {
        continue;
      }
      if (!cloneKnows || slot.clone[static_cast<std::size_t>(code)] != want) {
        writeSlot(index, u, want);
      }
    }
  }
}

}  // namespace touchmute::touchpad
