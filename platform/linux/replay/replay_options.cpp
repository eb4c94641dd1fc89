/*
 * Turns the argument list into ReplayOptions, stopping at the first argument it cannot accept.
 * Parser walks the list with one shared index: parse() takes an option's name, and value() may
 * move the index on to take the argument after it. --type, --hold and --set do not act here; they
 * append scripted inputs, whose times are still relative to the pad's first event and whose order
 * later settles ties. withChange is the other half of --set: the replay calls it to apply a stored
 * change to the current settings.
 */
#include "platform/linux/replay/replay_options.h"

#include <string_view>

#include "platform/linux/key_names.h"
#include "platform/linux/text_numbers.h"

namespace touchmute::linux_input {

namespace {

// Limits both --window and --set's windowMs. The messages spell the number out, so they must
// change with it.
constexpr std::int64_t maxWindowMs = 60000;
constexpr std::int64_t typeHoldUs = 30'000;    // --type's press to release
constexpr std::uint16_t defaultTypedKey = 30;  // KEY_A

// Builds the message, for example "--window 70000: a whole number of ms from 0 to 60000"; an empty
// value is left out together with its space. Since it never returns, callers can dereference an
// optional right after refusing the empty case.
[[noreturn]] void refuse(std::string_view option, std::string_view value,
                         std::string_view expected) {
  std::string text(option);
  if (!value.empty()) {
    text += ' ';
    text += value;
  }
  text += ": ";
  text += expected;
  throw CommandLineError(text);
}

std::optional<std::int64_t> milliseconds(std::string_view text) {
  // parseDecimal accepts a sign, so it is turned away here; otherwise "+5" and "-0" would pass.
  if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
  const auto value = parseDecimal(text);
  if (!value || *value > maxWindowMs) return std::nullopt;
  return value;
}

std::optional<bool> onOff(std::string_view text) {
  if (text == "on") return true;
  if (text == "off") return false;
  return std::nullopt;
}

// "T1-T2": the dash between them is the first one that follows a digit or a point.
std::optional<std::pair<std::int64_t, std::int64_t>> timeRange(std::string_view text) {
  // Starting at 1 leaves a leading minus to the first time. In "-0.5--0.1" the dash at index 4
  // follows the 5, so the halves are "-0.5" and "-0.1"; the second minus stays with its number.
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i] != '-') continue;
    const char before = text[i - 1];
    if (!((before >= '0' && before <= '9') || before == '.')) continue;
    const auto from = parseSecondsUs(text.substr(0, i));
    const auto to = parseSecondsUs(text.substr(i + 1));
    if (!from || !to) return std::nullopt;
    return std::pair{*from, *to};
  }
  return std::nullopt;
}

// The kind is left at its default, Kind::key.
ScriptedInput key(std::int64_t timeUs, std::uint16_t code, std::int32_t value) {
  ScriptedInput input;
  input.timeUs = timeUs;
  input.code = code;
  input.value = value;
  return input;
}

class Parser final {
 public:
  explicit Parser(std::span<const std::string> args) : args_(args) {}

  ReplayOptions parse() {
    while (next_ < args_.size()) option(args_[next_++]);
    // Checked after the whole list, so a bad argument elsewhere is reported first.
    if (!sawTouchpad_) refuse("--touchpad", "", "a touchpad recording (--touchpad FILE)");
    return options_;
  }

 private:
  // The option's value: the next argument, or what follows '=' in --option=VALUE.
  std::string value(std::string_view option, const std::optional<std::string>& inline_) {
    // "--option=" gives an empty value, which is not the same as no inline value: the next
    // argument is then not consumed.
    if (inline_) return *inline_;
    if (next_ >= args_.size()) refuse(option, "", "a value after it");
    // Taken as it stands, even when it starts with a dash, so that negative times can be given.
    return args_[next_++];
  }

  void option(std::string_view arg) {
    std::optional<std::string> inlineValue;
    std::string_view name = arg;
    // Splits at the first '=' only, because a value may hold another: "--set=1.5:windowMs=300"
    // gives the name "--set" and the value "1.5:windowMs=300".
    if (const std::size_t eq = arg.find('='); arg.starts_with("--") && eq != arg.npos) {
      name = arg.substr(0, eq);
      inlineValue = std::string(arg.substr(eq + 1));
    }
    const auto flag = [&] {
      if (inlineValue) refuse(name, *inlineValue, "no value");
    };
    // When repeated, options that fill a single field keep the last value, while --keyboard,
    // --type, --hold and --set add to their lists.
    if (name == "--touchpad") {
      options_.touchpad = value(name, inlineValue);
      sawTouchpad_ = true;
    } else if (name == "--touchpad-desc") {
      options_.touchpadDescription = value(name, inlineValue);
    } else if (name == "--keyboard") {
      keyboard(name, value(name, inlineValue));
    } else if (name == "--type") {
      type(name, value(name, inlineValue));
    } else if (name == "--hold") {
      hold(name, value(name, inlineValue));
    } else if (name == "--set") {
      set(name, value(name, inlineValue));
    } else if (name == "--window") {
      const std::string v = value(name, inlineValue);
      const auto ms = milliseconds(v);
      if (!ms) refuse(name, v, "a whole number of ms from 0 to 60000");
      options_.settings.windowMs = *ms;
    } else if (name == "--freeze" || name == "--block-scroll") {
      const std::string v = value(name, inlineValue);
      const auto on = onOff(v);
      if (!on) refuse(name, v, "on or off");
      (name == "--freeze" ? options_.settings.blockCursor : options_.settings.blockScroll) = *on;
    } else if (name == "--off") {
      flag();
      options_.settings.enabled = false;
    } else if (name == "--print-desc") {
      flag();
      options_.printDescription = true;
    } else {
      refuse(arg, "",
             "an option of touchmute-replay: --touchpad, --touchpad-desc, --keyboard, --type, "
             "--hold, --set, --window, --freeze, --block-scroll, --off, --print-desc");
    }
  }

  void keyboard(std::string_view option, const std::string& v) {
    const std::size_t at = v.rfind('@');
    const char* expected = "FILE@OFFSET, the offset in seconds";
    if (at == std::string::npos || at == 0) refuse(option, v, expected);
    const auto offset = parseSecondsUs(std::string_view(v).substr(at + 1));
    if (!offset) refuse(option, v, expected);
    options_.keyboards.push_back({v.substr(0, at), *offset, v});
  }

  void type(std::string_view option, const std::string& v) {
    const std::size_t colon = v.find(':');
    const std::string_view text(v);
    // Without a colon, substr(0, npos) is the whole text, so the value is just a time.
    const auto time = parseSecondsUs(text.substr(0, colon));
    const auto code = colon == std::string::npos ? std::optional<std::uint16_t>{defaultTypedKey}
                                                 : keyCode(text.substr(colon + 1));
    if (!time) refuse(option, v, "T[:KEY], T in seconds");
    if (!code) refuse(option, v, "T[:KEY], KEY a Linux key name (KEY_A) or decimal code");
    // "2" becomes a press of code 30 at 2,000,000 and its release at 2,030,000.
    options_.scripted.push_back(key(*time, *code, 1));
    options_.scripted.push_back(key(*time + typeHoldUs, *code, 0));
  }

  void hold(std::string_view option, const std::string& v) {
    const std::size_t colon = v.find(':');
    const std::string_view text(v);
    if (colon == std::string::npos) refuse(option, v, "KEY:T1-T2");
    const auto code = keyCode(text.substr(0, colon));
    if (!code) refuse(option, v, "KEY:T1-T2, KEY a Linux key name (KEY_LEFTSHIFT) or decimal code");
    const auto range = timeRange(text.substr(colon + 1));
    if (!range) refuse(option, v, "KEY:T1-T2, T1 and T2 in seconds");
    // Equal times are accepted: the press is stored before the release, and the replay's stable
    // sort keeps them that way.
    if (range->second < range->first) refuse(option, v, "KEY:T1-T2 with T1 no later than T2");
    options_.scripted.push_back(key(range->first, *code, 1));
    options_.scripted.push_back(key(range->second, *code, 0));
  }

  void set(std::string_view option, const std::string& v) {
    const char* expected =
        "T:NAME=VALUE, NAME enabled, windowMs, blockScroll or blockCursor, VALUE on, off or a "
        "whole number of ms from 0 to 60000";
    const std::string_view text(v);
    const std::size_t colon = text.find(':');
    // The search starts at the colon, so an '=' found lies after it and the length computed for
    // the name below cannot go negative.
    const std::size_t eq = text.find('=', colon == text.npos ? 0 : colon);
    if (colon == text.npos || eq == text.npos) refuse(option, v, expected);
    const auto time = parseSecondsUs(text.substr(0, colon));
    // In "1.5:windowMs=300" the colon is at 3 and the '=' at 12, so the name is the 8 characters
    // from index 4.
    const std::string_view name = text.substr(colon + 1, eq - colon - 1);
    const std::string_view setting = text.substr(eq + 1);
    if (!time) refuse(option, v, expected);
    ScriptedInput change;
    change.kind = ScriptedInput::Kind::setting;
    change.timeUs = *time;
    if (name == "windowMs") {
      const auto ms = milliseconds(setting);
      if (!ms) refuse(option, v, "windowMs=VALUE, a whole number of ms from 0 to 60000");
      change.setting = SettingName::windowMs;
      change.settingValue = *ms;
    } else {
      if (name == "enabled") {
        change.setting = SettingName::enabled;
      } else if (name == "blockScroll") {
        change.setting = SettingName::blockScroll;
      } else if (name == "blockCursor") {
        change.setting = SettingName::blockCursor;
      } else {
        refuse(option, v, expected);
      }
      const auto on = onOff(setting);
      if (!on) refuse(option, v, std::string(name) + "=VALUE, on or off");
      // Switches share the integer field with windowMs; withChange reads any nonzero value as on.
      change.settingValue = *on ? 1 : 0;
    }
    options_.scripted.push_back(change);
  }

  std::span<const std::string> args_;
  std::size_t next_ = 0;
  bool sawTouchpad_ = false;
  ReplayOptions options_;
};

}  // namespace

ReplayOptions parseReplayOptions(std::span<const std::string> args) {
  return Parser(args).parse();
}

// Works on its own copy, so the caller must store the result for the change to last.
touchpad::TouchpadSettings withChange(touchpad::TouchpadSettings settings,
                                      const ScriptedInput& change) {
  switch (change.setting) {
    case SettingName::enabled:
      settings.enabled = change.settingValue != 0;
      break;
    case SettingName::windowMs:
      settings.windowMs = change.settingValue;
      break;
    case SettingName::blockScroll:
      settings.blockScroll = change.settingValue != 0;
      break;
    case SettingName::blockCursor:
      settings.blockCursor = change.settingValue != 0;
      break;
  }
  return settings;
}

}  // namespace touchmute::linux_input
