/*
 * Replays a scenario's key steps against a record of held keys to decide whether the output must
 * equal the pad's input. The answer comes from the scenario alone, not from the filter's state.
 */
#include "fuzz/touchpad/typing_window.h"

#include <array>
#include <bitset>

#include "touchpad/command_keys.h"
#include "touchpad/input_codes.h"

namespace touchmute::fuzz::touchpad {

namespace key = touchmute::touchpad::key;

namespace {

bool isModifier(std::uint16_t code) {
  switch (code) {
    case key::leftCtrl:
    case key::rightCtrl:
    case key::leftShift:
    case key::rightShift:
    case key::leftAlt:
    case key::rightAlt:
    case key::leftMeta:
    case key::rightMeta:
    case key::capsLock:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool opensAWindow(const PadScenario& scenario) {
  // One set of held keys per keyboard: step.keyboard must be 0 to 2, and set() throws for a code
  // of 0x300 or more.
  std::array<std::bitset<0x300>, 3> down;
  for (const Step& step : scenario.steps) {
    if (step.kind != Step::Kind::key) continue;
    const std::uint16_t code = step.key.code;
    bool shortcut = false;
    for (const auto& keyboard : down) {
      shortcut = shortcut || keyboard.test(key::leftCtrl) || keyboard.test(key::rightCtrl) ||
                 keyboard.test(key::leftMeta) || keyboard.test(key::rightMeta);
    }
    // With Ctrl down on keyboard 0, C pressed on keyboard 1 opens nothing; once Ctrl is up, a
    // repeat of C (value 2) does.
    if (step.key.value != 0 && code < touchmute::touchpad::btn::misc && !isModifier(code) &&
        !touchmute::touchpad::isCommandKey(code) && !shortcut) {
      return true;
    }
    down[static_cast<std::size_t>(step.keyboard)].set(code, step.key.value != 0);
  }
  return false;
}

bool expectsPassThrough(const PadScenario& scenario) {
  if (!opensAWindow(scenario)) return true;
  if (scenario.settings.enabled) return false;
  // One enabling change anywhere gives up the exact comparison, even if it comes after the last
  // key.
  for (const Step& step : scenario.steps) {
    if (step.kind == Step::Kind::settings && step.settings.enabled) return false;
  }
  return true;
}

}  // namespace touchmute::fuzz::touchpad
