/*
 * Keeps which modifiers each keyboard holds and when the last typing press came. A modifier event
 * only changes its keyboard's bits; a typing press checks the union of those bits and, unless they
 * make it a shortcut, restarts the window. Whether the window is open is worked out from the
 * stored time and length when asked, so nothing has to close it.
 */
#include "touchpad/typing_keys.h"

#include <array>

#include "guard/modifier_rule.h"
#include "guard/typing_window.h"
#include "touchpad/command_keys.h"
#include "touchpad/input_codes.h"

namespace touchmute::touchpad {

namespace {

// An entry's position in the table below is its bit in Keyboard::down, whose eight bits leave no
// room for a ninth key.
struct ModifierKey {
  std::uint16_t code;
  unsigned meaning;  // the shared modifier bit it stands for
};

// AltGr types characters in many layouts, but like Alt it makes a click deliberate and is no
// typing of its own.
constexpr std::array<ModifierKey, 8> modifierKeys{{
    {key::leftShift, modifier::shift},
    {key::rightShift, modifier::shift},
    {key::leftCtrl, modifier::control},
    {key::rightCtrl, modifier::control},
    {key::leftAlt, modifier::option},
    {key::rightAlt, modifier::option},
    {key::leftMeta, modifier::command},
    {key::rightMeta, modifier::command},
}};

int modifierIndex(std::uint16_t code) {
  for (std::size_t i = 0; i < modifierKeys.size(); ++i) {
    if (modifierKeys[i].code == code) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

// Adds an unknown keyboard with nothing held. The reference is good only until the next addition,
// which may move the vector's elements.
TypingKeys::Keyboard& TypingKeys::keyboard(int id) {
  for (Keyboard& k : keyboards_) {
    if (k.id == id) return k;
  }
  keyboards_.push_back(Keyboard{id, 0});
  return keyboards_.back();
}

unsigned TypingKeys::heldModifiers() const {
  unsigned held = 0;
  for (const Keyboard& k : keyboards_) {
    for (std::size_t i = 0; i < modifierKeys.size(); ++i) {
      // Both Shifts give the same bit, so releasing one leaves shift held while the other is down.
      if ((k.down >> i) & 1u) held |= modifierKeys[i].meaning;
    }
  }
  return held;
}

bool TypingKeys::isModifierKey(std::uint16_t code) {
  return modifierIndex(code) >= 0;
}

bool TypingKeys::types(std::uint16_t code) {
  return code < btn::misc && code != key::capsLock && !isCommandKey(code) && !isModifierKey(code);
}

// An unknown id gives an empty list and, unlike keyboard(), adds no entry.
std::vector<std::uint16_t> TypingKeys::modifiersHeldBy(int keyboardId) const {
  std::vector<std::uint16_t> held;
  for (const Keyboard& k : keyboards_) {
    if (k.id != keyboardId) continue;
    for (std::size_t i = 0; i < modifierKeys.size(); ++i) {
      if ((k.down >> i) & 1u) held.push_back(modifierKeys[i].code);
    }
  }
  return held;
}

bool TypingKeys::modifierHeld() const {
  return makesDeliberate(heldModifiers());
}

bool TypingKeys::key(int keyboardId, const InputEvent& event, std::int64_t windowUs) {
  if (event.type != ev::key) return false;
  // Autorepeat, value 2, counts as a press, so a key held down keeps extending the window.
  const bool press = event.value == 1 || event.value == 2;
  if (const int index = modifierIndex(event.code); index >= 0) {
    Keyboard& k = keyboard(keyboardId);
    const auto bit = static_cast<std::uint8_t>(1u << index);
    k.down =
        press ? static_cast<std::uint8_t>(k.down | bit) : static_cast<std::uint8_t>(k.down & ~bit);
    return false;
  }
  if (!press || !types(event.code)) return false;
  if (makesShortcut(heldModifiers())) return false;
  // Read before the fields below change, or the press would be judged against its own window.
  const bool wasOpen = windowOpen(event.timeUs);
  typed_ = true;
  lastKeyUs_ = event.timeUs;
  lengthUs_ = windowUs;
  return !wasOpen && windowOpen(event.timeUs);
}

bool TypingKeys::openFor(std::int64_t timeUs, std::int64_t lengthUs) {
  const bool wasOpen = windowOpen(timeUs);
  // A window from 1000 for 500 ends at 1500: a call at 1200 for 200 would end at 1400 and changes
  // nothing, one for 400 moves the end to 1600.
  if (!wasOpen || timeUs + lengthUs > lastKeyUs_ + lengthUs_) {
    typed_ = true;
    lastKeyUs_ = timeUs;
    lengthUs_ = lengthUs;
  }
  return !wasOpen && windowOpen(timeUs);
}

bool TypingKeys::windowOpen(std::int64_t timeUs) const {
  // Without typed_, the initial zero would pass for a key pressed at time 0.
  return typed_ && typingWindowOpen(static_cast<std::uint64_t>(lastKeyUs_),
                                    static_cast<std::uint64_t>(timeUs),
                                    static_cast<std::uint64_t>(lengthUs_));
}

}  // namespace touchmute::touchpad
