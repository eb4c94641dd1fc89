// Keys, the window opening, and settings; and how the contacts stand as a whole.
#include "touchpad/filter_state.h"

#include <algorithm>

#include "guard/typing_window.h"

namespace touchmute::touchpad {

using namespace filtering;

// Nanoseconds to the microseconds that event times use: 300,000,000 becomes 300,000.
std::int64_t TouchpadFilter::State::windowUs() const {
  return static_cast<std::int64_t>(windowNanos(settings.windowMs) / 1000u);
}

void TouchpadFilter::State::key(int keyboard, const InputEvent& event) {
  if (stopped) return;
  // Cleared even if no window opens; one that does may leave palms or freezes pending, which the
  // quiet path would not deliver.
  quietKnown = false;
  if (typing.key(keyboard, event, windowUs())) windowOpened(event.timeUs);
}

void TouchpadFilter::State::openWindow(std::int64_t timeUs, std::int64_t lengthUs) {
  if (stopped) return;
  quietKnown = false;
  if (typing.openFor(timeUs, lengthUs)) windowOpened(timeUs);
}

// Contacts the clone shows when the window opens become palms, frozen or tap-proof, with their
// ages at this moment; what that writes goes into the pad's next frame.
void TouchpadFilter::State::windowOpened(std::int64_t timeUs) {
  // With a button down on the clone, a drag may be under way, so its contacts are left as they
  // are.
  if (!settings.enabled || cloneButtonsDown > 0) return;
  // Counted before any contact is marked. With only blockScroll set, one visible finger stays a
  // pointer and two become palms.
  const bool toPalm = settings.blockCursor || (settings.blockScroll && visibleCount() >= 2);
  for (Slot& slot : slots) {
    // Marking as a palm needs a slot to carry the tool type; elsewhere the contact is frozen
    // instead.
    if (slot.shows()) changeOnOpen(slot.shown(), toPalm, slotted && !freezable, timeUs);
  }
  for (SlotlessStack* stack : {&slotless, &heldSlotless}) {
    for (int i = 0; i < stack->size; ++i) {
      if (stack->contacts[i].visible) changeOnOpen(stack->contacts[i], toPalm, false, timeUs);
    }
  }
}

void TouchpadFilter::State::changeOnOpen(Contact& contact, bool toPalm, bool palmable,
                                         std::int64_t timeUs) {
  if (contact.revealed) return;
  bool changes = false;
  if (toPalm && palmable) {
    changes = !contact.palm;
    contact.palm = true;
  } else if (toPalm) {
    changes = !contact.frozen && !contact.freezePending;
    // Only pending, because no frame is being written now; frame() turns it into frozen.
    if (!contact.frozen) contact.freezePending = true;
  } else if (contact.young(timeUs) && !contact.palm && !contact.frozen) {
    changes = !contact.tapProof;
    contact.tapProof = true;
  }
  // A contact adds to the count once, however many windows open during its life.
  if (changes && !contact.counted) {
    contact.counted = true;
    ++counters.contactsPalmed;
  }
}

void TouchpadFilter::State::changeSettings(std::int64_t, const TouchpadSettings& next) {
  if (stopped) return;
  quietKnown = false;
  if (!next.enabled) settings.enabled = false;  // off holds at once for what begins afterwards
  // A later change replaces one still waiting. If the pad is neutral, settleSettings applies it at
  // once.
  pendingSettings = next;
  settingsPending = true;
  settleSettings();
}

// Asks about the pad, not the clone: an end still held back for the clone does not delay new
// settings.
bool TouchpadFilter::State::neutral() const {
  if (padButtonsDown > 0 || slotless.size > 0) return false;
  return std::none_of(slots.begin(), slots.end(), [](const Slot& s) { return s.down; });
}

void TouchpadFilter::State::settleSettings() {
  if (settingsPending && neutral()) {
    settings = pendingSettings;
    settingsPending = false;
  }
}

Tally TouchpadFilter::State::tally() const {
  Tally t;
  auto count = [&t](const Contact& c) {
    ++t.visible;
    if (!c.frozen) t.allFrozen = false;
  };
  // A slot can count twice, once for a held end and once for a new visible contact in it.
  // allFrozen stays true with nothing visible, so it means something only when visible is above 0.
  for (const Slot& slot : slots) {
    if (slot.held) {
      t.held = true;
      count(slot.heldContact);
    }
    if (!slot.down) continue;
    if (slot.live.visible) {
      count(slot.live);
    } else {
      t.hidden = true;
    }
  }
  for (int i = 0; i < slotless.size; ++i) {
    if (slotless.contacts[i].visible) {
      count(slotless.contacts[i]);
    } else {
      t.hidden = true;
    }
  }
  for (int i = 0; i < heldSlotless.size; ++i) {
    t.held = true;
    count(heldSlotless.contacts[i]);
  }
  return t;
}

int TouchpadFilter::State::fingerCount(std::uint32_t tools) const {
  int fingers = 0;
  for (std::size_t i = 0; i < toolCodes.size(); ++i) {
    // The highest bit wins: 0b00110 gives 3, not 2.
    if ((tools >> i) & 1u) fingers = static_cast<int>(i) + 1;
  }
  return fingers;
}

int TouchpadFilter::State::slotlessTarget(int fingers, bool touching) const {
  if (!slotted && !touching) return 0;
  // Without slots, the contact BTN_TOUCH makes counts as one place, so three fingers leave 2
  // beyond it; with 2 slots, five leave 3. The upper bound keeps the result within the stack's
  // array.
  return std::clamp(fingers - std::max(slotTotal, 1), 0, maxSlotless);
}

}  // namespace touchmute::touchpad
