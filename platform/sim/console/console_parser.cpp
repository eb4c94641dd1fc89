/*
 * Splits a line into words, looks the first one up in a table and lets that entry's parser fill a
 * Command from the others. Parsers read their fixed words by position, then pass the next index to
 * parseTail or expectEnd, which refuse leftovers; forms that end in free text or a list take the
 * rest of the line instead. Errors travel back as an optional string. A Command may be half filled
 * when its parser fails, which does no harm because CommandParser::parse then drops it.
 */
#include "platform/sim/console/console_parser.h"

#include <array>

#include "platform/sim/console/console_numbers.h"
#include "platform/sim/login_items.h"

namespace touchmute::sim {

namespace {

// Each parser reads the words after the command word and fills the command; it returns why the
// words are wrong, or nothing.
using Error = std::optional<std::string>;
using Parse = Error (*)(const LineWords& words, Command& command);

constexpr std::size_t firstArgument = 1;

// The index must be that of an existing word: both it and the command word are quoted in the
// message.
Error unexpected(const LineWords& words, std::size_t index) {
  return "unexpected " + quotedWord(words[index]) + " after " + quotedWord(words[0]);
}

// An index past the last word counts as the end too, so a caller may pass the position after an
// optional word that is absent.
Error expectEnd(const LineWords& words, std::size_t index) {
  if (index < words.size()) return unexpected(words, index);
  return std::nullopt;
}

// [MODS] [on DEVICE], in either order, each at most once.
Error parseTail(const LineWords& words, std::size_t index, Command& command, bool takesDevice) {
  bool modsSeen = false;
  bool deviceSeen = false;
  for (; index < words.size(); ++index) {
    const std::string_view word = words[index];
    // A second "on", or one where no device is allowed, fails this test and is refused as
    // unexpected further down. For `click left cmd on mouse` the tail starts at index 2: "cmd"
    // sets the modifiers, "on" moves the index to 4, and "mouse" sets the device.
    if (word == "on" && takesDevice && !deviceSeen) {
      // The increment steps onto the device word, and the loop's own increment then steps past it.
      // Comparing with size() at once keeps a line that ends in "on" from being read beyond its
      // end.
      if (++index == words.size()) return std::string("missing DEVICE after \"on\"");
      if (words[index] == "trackpad") {
        command.device = PointerDevice::trackpad;
      } else if (words[index] == "mouse") {
        command.device = PointerDevice::mouse;
      } else {
        return "unknown device " + quotedWord(words[index]) + " (trackpad or mouse)";
      }
      deviceSeen = true;
      continue;
    }
    // Naming "on" here keeps a misplaced one from being reported as unknown modifiers. After one
    // set of modifiers any further word is unexpected, so several keys have to be joined by + in a
    // single word.
    if (modsSeen || word == "on") return unexpected(words, index);
    const std::optional<EventFlags> mods = parseModifiers(word);
    if (!mods)
      return "unknown modifiers " + quotedWord(word) + " (shift, ctrl, opt, cmd joined by +)";
    command.mods = *mods;
    modsSeen = true;
  }
  return std::nullopt;
}

Error readButton(const LineWords& words, std::size_t index, Command& command) {
  if (index >= words.size()) return std::string("missing BUTTON (left, right or other)");
  const std::optional<Button> button = parseButton(words[index]);
  if (!button) return "unknown button " + quotedWord(words[index]) + " (left, right or other)";
  command.button = *button;
  return std::nullopt;
}

// `name` is the placeholder from the syntax, DX or DY. The message puts it before the quoted word
// and the phrase from parseOffset, and `out` is written on success alone.
Error readOffset(const LineWords& words, std::size_t index, const char* name, double& out) {
  if (index >= words.size()) return std::string("missing ") + name;
  const NumberWord<double> number = parseOffset(words[index]);
  if (!number.value) {
    return std::string(name) + " " + quotedWord(words[index]) + " " + std::string(number.problem);
  }
  out = *number.value;
  return std::nullopt;
}

// A key press comes from no pointer, so "on DEVICE" is refused.
Error parseKey(const LineWords& words, Command& command) {
  return parseTail(words, firstArgument, command, false);
}

Error parsePress(const LineWords& words, Command& command) {
  if (Error error = readButton(words, firstArgument, command)) return error;
  return parseTail(words, firstArgument + 1, command, true);
}

// BUTTON DX DY sit at indexes 1 to 3, so the optional tail starts at 4. The first word that fails
// decides the message; later ones are not examined.
Error parseDrag(const LineWords& words, Command& command) {
  if (Error error = readButton(words, firstArgument, command)) return error;
  if (Error error = readOffset(words, 2, "DX", command.dx)) return error;
  if (Error error = readOffset(words, 3, "DY", command.dy)) return error;
  return parseTail(words, 4, command, true);
}

Error parseMove(const LineWords& words, Command& command) {
  if (Error error = readOffset(words, 1, "DX", command.dx)) return error;
  if (Error error = readOffset(words, 2, "DY", command.dy)) return error;
  return parseTail(words, 3, command, true);
}

Error parseScroll(const LineWords& words, Command& command) {
  if (Error error = readOffset(words, 1, "DY", command.dy)) return error;
  return parseTail(words, 2, command, true);
}

// "on DEVICE" is refused because ConsolePlayer::playInput sends gestures to the trackpad whatever
// the command's device is.
Error parseGesture(const LineWords& words, Command& command) {
  if (words.size() < 2) return std::string("missing KIND of gesture");
  const std::optional<GestureKind> kind = parseGestureKind(words[1]);
  if (!kind) {
    return "unknown gesture " + quotedWord(words[1]) +
           " (rotate, begin, end, gesture, magnify, swipe, smartmagnify, pressure)";
  }
  command.gesture = *kind;
  return parseTail(words, 2, command, false);
}

Error parseWait(const LineWords& words, Command& command) {
  if (words.size() < 2) return std::string("missing DURATION");
  const NumberWord<std::uint64_t> duration = parseDuration(words[1]);
  if (!duration.value) {
    return "DURATION " + quotedWord(words[1]) + " " + std::string(duration.problem);
  }
  command.nanos = *duration.value;
  return expectEnd(words, 2);
}

Error parseNothingMore(const LineWords& words, Command&) {
  return expectEnd(words, firstArgument);
}

// TITLE or TITLE > ITEM, each the words joined by single spaces.
Error parseChoose(const LineWords& words, Command& command) {
  // Points at the text being built: first the title, then, after ">", the item. It points into
  // `command` itself, so the command must not be moved or copied from while the loop runs. `choose
  // A B > C` gives title "A B" and item "C".
  std::string* part = &command.title;
  for (std::size_t i = firstArgument; i < words.size(); ++i) {
    if (words[i] == ">") {
      // An item exists from the first ">" on, even while it is empty, so a second ">" is caught
      // here at once.
      if (command.item) return unexpected(words, i);
      if (command.title.empty()) return std::string("missing TITLE before \">\"");
      part = &command.item.emplace();
      continue;
    }
    if (!part->empty()) *part += ' ';
    *part += words[i];
  }
  if (command.title.empty()) return std::string("missing TITLE");
  // An item that was never started means a plain TITLE and is fine; one that was started but got
  // no words is an error.
  if (command.item && command.item->empty()) return std::string("missing ITEM after \">\"");
  return std::nullopt;
}

// One word out of a fixed set, then the end of the line.
template <std::size_t N>
Error parseChoice(const LineWords& words, const std::array<std::string_view, N>& choices,
                  const char* expected, std::size_t& chosen) {
  // A missing word returns before `chosen` is touched, so callers give it a starting value. A word
  // outside the set leaves it at N, which is no valid index; callers may rely on it only when no
  // error comes back.
  if (words.size() < 2) return "missing word after " + quotedWord(words[0]) + " (" + expected + ")";
  for (chosen = 0; chosen < N; ++chosen) {
    if (words[1] == choices[chosen]) return expectEnd(words, 2);
  }
  return "unknown " + quotedWord(words[1]) + " after " + quotedWord(words[0]) + " (" + expected +
         ")";
}

Error parseSignal(const LineWords& words, Command& command) {
  std::size_t chosen = 0;
  command.kind = CommandKind::signalUsr1;
  return parseChoice(words, std::array<std::string_view, 1>{"usr1"}, "usr1", chosen);
}

// One table entry serves two kinds, so the kind is settled from the position of the matched word:
// 0 for accessibility, otherwise input monitoring. On an error the kind is set as well, but the
// command is then discarded.
Error parseGrant(const LineWords& words, Command& command) {
  std::size_t chosen = 0;
  Error error =
      parseChoice(words, std::array<std::string_view, 2>{"accessibility", "input-monitoring"},
                  "accessibility or input-monitoring", chosen);
  command.kind = chosen == 0 ? CommandKind::grantAccessibility : CommandKind::grantInputMonitoring;
  return error;
}

Error parseRevoke(const LineWords& words, Command& command) {
  std::size_t chosen = 0;
  command.kind = CommandKind::revokeAccessibility;
  return parseChoice(words, std::array<std::string_view, 1>{"accessibility"}, "accessibility",
                     chosen);
}

Error parseDeny(const LineWords& words, Command& command) {
  std::size_t chosen = 0;
  command.kind = CommandKind::denyInputMonitoring;
  return parseChoice(words, std::array<std::string_view, 1>{"input-monitoring"}, "input-monitoring",
                     chosen);
}

// Ends the line itself, so nothing may follow the switch. The index must be at least 1 with the
// word before it present, because the message for a missing switch quotes that word; callers pass
// 2 after having matched words[1].
Error readOnOff(const LineWords& words, std::size_t index, bool& on) {
  if (index >= words.size()) return "missing on or off after " + quotedWord(words[index - 1]);
  if (words[index] == "on") {
    on = true;
  } else if (words[index] == "off") {
    on = false;
  } else {
    return "expected on or off, not " + quotedWord(words[index]);
  }
  return expectEnd(words, index + 1);
}

// The size is tested before each word is read, so a bare `tap` falls through to the message that
// lists both forms. The same message answers an unknown second word.
Error parseTap(const LineWords& words, Command& command) {
  if (words.size() >= 2 && words[1] == "disable") {
    command.kind = CommandKind::tapDisable;
    if (words.size() < 3) return std::string("missing reason after \"disable\" (timeout or user)");
    if (words[2] == "timeout") {
      command.tapReason = TapDisabledReason::timeout;
    } else if (words[2] == "user") {
      command.tapReason = TapDisabledReason::userInput;
    } else {
      return "unknown reason " + quotedWord(words[2]) + " (timeout or user)";
    }
    return expectEnd(words, 3);
  }
  if (words.size() >= 2 && words[1] == "refuse") {
    // "hid" stands where on or off would, and takes no switch of its own: `tap refuse hid on` is
    // refused as having an unexpected word. It has to be tested before readOnOff, which would
    // reject it.
    if (words.size() >= 3 && words[2] == "hid") {
      command.kind = CommandKind::tapRefuseHid;
      return expectEnd(words, 3);
    }
    command.kind = CommandKind::tapRefuse;
    return readOnOff(words, 2, command.on);
  }
  return std::string("expected \"tap disable timeout|user\" or \"tap refuse on|off|hid\"");
}

Error parseLogin(const LineWords& words, Command& command) {
  // Settles the bare command first; everything below may then read words[1] without testing the
  // size again.
  if (words.size() == 1) {
    command.kind = CommandKind::login;
    return std::nullopt;
  }
  if (words[1] == "set") {
    command.kind = CommandKind::loginSet;
    constexpr const char* statuses = "enabled, not-registered, requires-approval, not-found";
    if (words.size() < 3) return std::string("missing STATUS (") + statuses + ")";
    const std::optional<LoginItemStatus> status = parseLoginStatus(words[2]);
    if (!status) return "unknown status " + quotedWord(words[2]) + " (" + statuses + ")";
    command.loginStatus = *status;
    return expectEnd(words, 3);
  }
  if (words[1] == "fail") {
    command.kind = CommandKind::loginFail;
    return readOnOff(words, 2, command.on);
  }
  return std::string("expected \"login\", \"login set STATUS\" or \"login fail on|off\"");
}

// Entered with "defaults write" already matched, so the key is word 2, the type word 3 and the
// value starts at word 4. The type is checked before the value, and decides which single field of
// the DefaultsValue is filled; the player reads just that field.
Error parseDefaultsWrite(const LineWords& words, Command& command) {
  command.kind = CommandKind::defaultsWrite;
  if (words.size() < 3) return std::string("missing KEY after \"write\"");
  command.key = words[2];
  if (words.size() < 4) return std::string("missing type (-bool, -int, -string or -array)");
  const std::string_view type = words[3];
  DefaultsValue& value = command.value;
  if (type == "-string") {
    value.type = DefaultsValue::Type::text;
    if (words.size() < 5) return std::string("missing TEXT after \"-string\"");
    // Takes everything from word 4 on as one text, so there is no leftover to check for, unlike
    // with -bool and -int.
    value.text = words.rest(4);
    return std::nullopt;
  }
  if (type == "-bool") {
    value.type = DefaultsValue::Type::boolean;
    if (words.size() < 5) return std::string("missing true or false after \"-bool\"");
    if (words[4] == "true") {
      value.boolean = true;
    } else if (words[4] == "false") {
      value.boolean = false;
    } else {
      return "expected true or false, not " + quotedWord(words[4]);
    }
    return expectEnd(words, 5);
  }
  if (type == "-int") {
    value.type = DefaultsValue::Type::integer;
    if (words.size() < 5) return std::string("missing N after \"-int\"");
    const NumberWord<std::int64_t> number = parseInteger(words[4]);
    if (!number.value) return "N " + quotedWord(words[4]) + " " + std::string(number.problem);
    value.integer = *number.value;
    return expectEnd(words, 5);
  }
  if (type == "-array") {
    value.type = DefaultsValue::Type::list;
    // Each remaining word becomes one element. With none the loop adds nothing and the command is
    // still accepted.
    for (std::size_t i = 4; i < words.size(); ++i) value.list.emplace_back(words[i]);
    return std::nullopt;
  }
  return "unknown type " + quotedWord(type) + " (-bool, -int, -string or -array)";
}

// BUNDLE-ID NAME: the name is the remaining words joined by single spaces. "-" stands for an
// application without a bundle identifier.
Error parseFront(const LineWords& words, Command& command) {
  if (words.size() < 2) return std::string("missing BUNDLE-ID after \"front\"");
  if (words.size() < 3) return std::string("missing NAME after the bundle identifier");
  // Leaving bundleId untouched for "-" is what tells the player that the application has no
  // identifier.
  if (words[1] != "-") command.bundleId = words[1];
  for (std::size_t i = 2; i < words.size(); ++i) {
    if (!command.name.empty()) command.name += ' ';
    command.name += words[i];
  }
  return std::nullopt;
}

Error parseDefaults(const LineWords& words, Command& command) {
  if (words.size() >= 2 && words[1] == "read") {
    command.kind = CommandKind::defaultsRead;
    // Without a key the field stays empty, which the player takes as a request for all entries.
    // The check below for index 3 holds for two words as well as for three.
    if (words.size() >= 3) command.key = words[2];
    return expectEnd(words, 3);
  }
  if (words.size() >= 2 && words[1] == "write") return parseDefaultsWrite(words, command);
  if (words.size() >= 2 && words[1] == "delete") {
    command.kind = CommandKind::defaultsDelete;
    if (words.size() < 3) return std::string("missing KEY after \"delete\"");
    command.key = words[2];
    return expectEnd(words, 3);
  }
  return std::string("expected \"defaults read\", \"defaults write\" or \"defaults delete\"");
}

struct CommandWord {
  std::string_view word;
  CommandKind kind;  // the parser may refine it
  Parse parse;
};

// The size is spelled out and has to follow the number of rows. Words are compared whole, so
// abbreviations do not match. Where one word covers several kinds, as with tap, login or defaults,
// the kind given here is a starting value that the parser overwrites.
constexpr std::array<CommandWord, 24> commandWords{{
    {"key", CommandKind::key, parseKey},
    {"down", CommandKind::down, parsePress},
    {"up", CommandKind::up, parsePress},
    {"click", CommandKind::click, parsePress},
    {"drag", CommandKind::drag, parseDrag},
    {"move", CommandKind::move, parseMove},
    {"scroll", CommandKind::scroll, parseScroll},
    {"gesture", CommandKind::gesture, parseGesture},
    {"wait", CommandKind::wait, parseWait},
    {"menu", CommandKind::menu, parseNothingMore},
    {"choose", CommandKind::choose, parseChoose},
    {"close", CommandKind::close, parseNothingMore},
    {"icon", CommandKind::icon, parseNothingMore},
    {"cursor", CommandKind::cursor, parseNothingMore},
    {"signal", CommandKind::signalUsr1, parseSignal},
    {"grant", CommandKind::grantAccessibility, parseGrant},
    {"revoke", CommandKind::revokeAccessibility, parseRevoke},
    {"deny", CommandKind::denyInputMonitoring, parseDeny},
    {"tap", CommandKind::tapDisable, parseTap},
    {"login", CommandKind::login, parseLogin},
    {"defaults", CommandKind::defaultsRead, parseDefaults},
    {"front", CommandKind::front, parseFront},
    {"quit", CommandKind::quit, parseNothingMore},
    {"help", CommandKind::help, parseNothingMore},
}};

}  // namespace

// A line has three outcomes: neither field set when it yields no words, a command, or an error.
// Callers must therefore not read a missing command as a failure without looking at the error.
ParsedLine CommandParser::parse(std::string_view line) {
  ParsedLine parsed;
  words_.split(line);
  if (words_.empty()) return parsed;
  for (const CommandWord& entry : commandWords) {
    if (entry.word != words_[0]) continue;
    // Made afresh for each line, so no field carries over from an earlier command.
    Command command;
    command.kind = entry.kind;
    if (Error error = entry.parse(words_, command)) {
      parsed.error = std::move(*error);
    } else {
      parsed.command = std::move(command);
    }
    return parsed;
  }
  parsed.error = "unknown command " + quotedWord(words_[0]);
  return parsed;
}

}  // namespace touchmute::sim
