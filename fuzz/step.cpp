/*
 * Writes a step as the console line that does the same, and a duration as console text.
 * commandText() picks the words by the step's kind and appends its fields with small helpers. The
 * helpers for modifiers and device return either nothing or text that starts with its own space,
 * so the pieces join without a check for empty ones. Nothing here keeps state, so the same step
 * gives the same line.
 */
#include "fuzz/step.h"

#include <charconv>

#include "platform/sim/login_items.h"

namespace touchmute::fuzz {

namespace {

// Fixed notation keeps exponents out, and to_chars without a precision gives the fewest digits
// that read back as the same double: -12.25 gives "-12.25". It writes no terminating zero, so the
// length comes from result.ptr. The value must fit in 64 characters, as the decoder's offsets do.
std::string numberText(double value) {
  char digits[64];
  const auto result =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed);
  return std::string(digits, result.ptr);
}

// The words come in a fixed order: Shift with Command gives " shift+cmd", no modifier an empty
// string.
std::string modsText(EventFlags mods) {
  std::string text;
  const auto add = [&](EventFlags flag, const char* word) {
    if ((mods & flag) == 0) return;
    if (!text.empty()) text += '+';
    text += word;
  };
  add(event_flag::shift, "shift");
  add(event_flag::control, "ctrl");
  add(event_flag::option, "opt");
  add(event_flag::command, "cmd");
  return text.empty() ? text : " " + text;
}

std::string onDevice(Device device) {
  return device == Device::mouse ? " on mouse" : "";
}

std::string pointerCommand(const char* verb, const Step& step, const std::string& numbers) {
  return verb + std::string(" ") + std::string(sim::buttonName(step.button)) + numbers +
         modsText(step.mods) + onDevice(step.device);
}

const char* onOff(bool on) {
  return on ? "on" : "off";
}

}  // namespace

int buttonIndex(sim::Button button) {
  return static_cast<int>(sim::buttonNumber(button));
}

// Integer arithmetic keeps the last nanosecond. 1'000'050 leaves a rest of 50, padded to "000050"
// and trimmed to "00005", so the text is "1.00005ms"; without the padding it would read 1.5 ms.
// The trimming loop ends because the rest is not zero.
std::string durationText(std::uint64_t nanos) {
  std::string text = std::to_string(nanos / 1'000'000);
  if (const std::uint64_t rest = nanos % 1'000'000; rest != 0) {
    std::string fraction = std::to_string(rest);
    fraction.insert(0, 6 - fraction.size(), '0');
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text + "ms";
}

std::string commandText(const Step& step) {
  using Kind = Step::Kind;
  switch (step.kind) {
    case Kind::key:
      return "key" + modsText(step.mods);
    case Kind::down:
      return pointerCommand("down", step, "");
    case Kind::up:
      return pointerCommand("up", step, "");
    case Kind::click:
      return pointerCommand("click", step, "");
    case Kind::drag:
      return pointerCommand("drag", step, " " + numberText(step.dx) + " " + numberText(step.dy));
    case Kind::move:
      return "move " + numberText(step.dx) + " " + numberText(step.dy) + modsText(step.mods) +
             onDevice(step.device);
    case Kind::scroll:
      return "scroll " + numberText(step.dy) + modsText(step.mods) + onDevice(step.device);
    case Kind::gesture:
      return "gesture " + std::string(sim::gestureName(step.gesture)) + modsText(step.mods);
    case Kind::wait:
      return "wait " + durationText(step.nanos);
    case Kind::menu:
      return "menu";
    case Kind::close:
      return "close";
    case Kind::choose:
      return "choose " + step.title + (step.item.empty() ? "" : " > " + step.item);
    case Kind::grantAccessibility:
      return "grant accessibility";
    case Kind::revokeAccessibility:
      return "revoke accessibility";
    case Kind::grantInputMonitoring:
      return "grant input-monitoring";
    case Kind::denyInputMonitoring:
      return "deny input-monitoring";
    case Kind::tapDisable:
      return step.on ? "tap disable timeout" : "tap disable user";
    case Kind::tapRefuse:
      return std::string("tap refuse ") + onOff(step.on);
    case Kind::tapRefuseHid:
      return "tap refuse hid";
    case Kind::defaultsWriteBool:
      return "defaults write " + step.title + " -bool " + (step.on ? "true" : "false");
    case Kind::defaultsWriteInteger:
      return "defaults write " + step.title + " -int " + std::to_string(step.integer);
    case Kind::defaultsWriteString:
      return "defaults write " + step.title + " -string " + step.item;
    case Kind::defaultsDelete:
      return "defaults delete " + step.title;
    // An empty list ends the line at "-array" and stands for an empty array.
    case Kind::defaultsWriteArray: {
      std::string text = "defaults write " + step.title + " -array";
      for (const std::string& word : step.list) text += " " + word;
      return text;
    }
    case Kind::front:
      return "front " + step.title + " " + step.item;
    case Kind::selfTest:
      return "signal usr1";
    case Kind::loginSet:
      return "login set " + std::string(sim::loginStatusName(step.loginStatus));
    case Kind::loginFail:
      return std::string("login fail ") + onOff(step.on);
    case Kind::debugFlag:
      return step.on ? "# debug on" : "# debug off";
  }
  // The switch names each kind, so this is reached only by a value outside the enumeration.
  return "#";
}

}  // namespace touchmute::fuzz
