/*
 * Carries out a parsed Command on the simulated desktop. play() routes by kind to the pointers and
 * keyboard, the menus, the settings store or the system's switches, and answers queries as lines
 * on the desktop's output. Input and menu commands can be refused and then return a text; the
 * others return nothing. After each command the work that has fallen due is run, unless the
 * application has terminated, so a command's consequences come before the next line is played.
 */
#include "platform/sim/console/console_player.h"

#include <signal.h>
#include <unistd.h>

#include "diag/number_text.h"
#include "platform/sim/console/console_help.h"

namespace touchmute::sim {

namespace {

// Looked up in the menu by its text, so it has to match the menu's own title. When the choice
// fails, quit() terminates the application directly.
constexpr const char* quitTitle = "Quit TouchMute";

// A stored text as `defaults read` shows it: in double quotes, `"` and `\` escaped.
std::string quotedValue(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// Gives ("a", "b") for two strings and () for none. A size above 1 means an element was already
// written after the parenthesis; even an empty string counts, since its quotes are added.
std::string quotedList(const std::vector<std::string>& strings) {
  std::string out = "(";
  for (const std::string& text : strings) {
    if (out.size() > 1) out += ", ";
    out += quotedValue(text);
  }
  out += ')';
  return out;
}

}  // namespace

std::optional<std::string> ConsolePlayer::play(const Command& command) {
  std::optional<std::string> error;
  switch (command.kind) {
    case CommandKind::key:
    case CommandKind::down:
    case CommandKind::up:
    case CommandKind::click:
    case CommandKind::drag:
    case CommandKind::move:
    case CommandKind::scroll:
    case CommandKind::gesture:
      // The error is kept rather than returned at once, so that due work runs below even after a
      // refused command.
      error = playInput(command);
      break;
    case CommandKind::wait:
      desktop_.wait(command.nanos);
      break;
    case CommandKind::menu:
    case CommandKind::choose:
    case CommandKind::close:
    case CommandKind::quit:
      error = playMenu(command);
      break;
    case CommandKind::icon: {
      const std::optional<std::string> name = desktop_.statusBar().iconName();
      desktop_.output().line("icon " + name.value_or("none"));
      break;
    }
    case CommandKind::cursor:
      desktop_.output().line("cursor " + pointText(desktop_.screen().cursor()));
      break;
    case CommandKind::help:
      for (const std::string_view line : consoleHelp()) desktop_.output().line(line);
      break;
    case CommandKind::signalUsr1:
      // As an operator would send it: to the process, through the kernel.
      ::kill(::getpid(), desktop_.signals().usr1());
      break;
    case CommandKind::defaultsRead:
    case CommandKind::defaultsWrite:
    case CommandKind::defaultsDelete:
      playDefaults(command);
      break;
    // Takes all remaining kinds. playSystem ignores one it does not know, so a new CommandKind
    // without a case in either switch does nothing and reports nothing.
    default:
      playSystem(command);
      break;
  }
  // Once the application is terminating, nothing pending runs any more.
  if (!desktop_.application().terminated()) desktop_.runDue();
  return error;
}

// May be called again: once the application has terminated it does nothing. The menu is tried
// first, so that quitting takes the same path as a user's choice.
void ConsolePlayer::quit() {
  if (desktop_.application().terminated()) return;
  // Without a status menu to choose from, the application is asked directly.
  if (const std::optional<std::string> error = desktop_.menus().choose(quitTitle)) {
    // The error text is dropped on purpose of the fallback: a failed choice still ends in
    // termination, and `quit` never reports a refusal.
    desktop_.application().terminate();
  }
}

// Returns a reference to the desktop's own pointer, so a button pressed by one command is still
// held when a later `drag` or `up` arrives. A device other than the mouse means the trackpad.
SimPointer& ConsolePlayer::pointer(PointerDevice device) {
  return device == PointerDevice::mouse ? desktop_.mouse() : desktop_.trackpad();
}

std::optional<std::string> ConsolePlayer::playInput(const Command& command) {
  SimPointer& hand = pointer(command.device);
  const std::string_view device = command.device == PointerDevice::mouse ? "mouse" : "trackpad";
  const std::string button(buttonName(command.button));
  switch (command.kind) {
    case CommandKind::key:
      desktop_.keyboard().key(command.mods);
      break;
    case CommandKind::down:
    case CommandKind::click:
      // Both calls report false when the button cannot go down because this device already holds
      // it, so they share one message. After `down left`, a `click left` on the same device is
      // refused until `up left`.
      if (!(command.kind == CommandKind::down ? hand.down(command.button, command.mods)
                                              : hand.click(command.button, command.mods))) {
        return "the " + std::string(device) + " already holds " + button;
      }
      break;
    case CommandKind::up:
      if (!hand.up(command.button, command.mods)) {
        return "the " + std::string(device) + " does not hold " + button;
      }
      break;
    case CommandKind::drag:
      // A drag needs a button held by an earlier `down` on the same device; `move` below is the
      // form without that condition.
      if (!hand.drag(command.button, command.dx, command.dy, command.mods)) {
        return "the " + std::string(device) + " does not hold " + button;
      }
      break;
    case CommandKind::move:
      pointer(command.device).move(command.dx, command.dy, command.mods);
      break;
    case CommandKind::scroll:
      pointer(command.device).scroll(command.dy, command.mods);
      break;
    case CommandKind::gesture:
      // Ignores the command's device; the parser accepts no "on DEVICE" for gestures.
      desktop_.trackpad().gesture(command.gesture, command.mods);
      break;
    default:
      break;
  }
  return std::nullopt;
}

std::optional<std::string> ConsolePlayer::playMenu(const Command& command) {
  SimMenuHost& menus = desktop_.menus();
  switch (command.kind) {
    case CommandKind::menu:
      // Opening comes first and may fail, in which case nothing is printed.
      if (std::optional<std::string> error = menus.openMenu()) return error;
      menus.printMenu();
      return std::nullopt;
    case CommandKind::choose:
      // Without an item the title itself is chosen; with one, the item is looked for under that
      // title. The text that choose() returns goes back to the caller unchanged.
      return command.item ? menus.choose(command.title, *command.item)
                          : menus.choose(command.title);
    case CommandKind::close:
      menus.closeMenu();
      return std::nullopt;
    case CommandKind::quit:
      quit();
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

void ConsolePlayer::playSystem(const Command& command) {
  switch (command.kind) {
    case CommandKind::grantAccessibility:
      desktop_.accessibility().grant();
      break;
    case CommandKind::revokeAccessibility:
      desktop_.accessibility().revoke();
      break;
    case CommandKind::grantInputMonitoring:
      desktop_.hid().setInputMonitoring(InputMonitoring::granted);
      break;
    case CommandKind::denyInputMonitoring:
      desktop_.hid().setInputMonitoring(InputMonitoring::denied);
      break;
    case CommandKind::tapDisable:
      desktop_.events().disableTaps(command.tapReason);
      break;
    case CommandKind::tapRefuse:
      desktop_.events().setTapRefuse(command.on);
      break;
    case CommandKind::tapRefuseHid:
      // The command carries no on or off in this form, so command.on is not consulted.
      desktop_.events().setTapRefuseHid(true);
      break;
    case CommandKind::login:
      desktop_.output().line("login-item " +
                             std::string(loginStatusName(desktop_.login().status())));
      break;
    case CommandKind::loginSet:
      desktop_.login().setStatus(command.loginStatus);
      break;
    case CommandKind::loginFail:
      desktop_.login().setFailing(command.on);
      break;
    case CommandKind::front:
      desktop_.front().bringToFront(command.bundleId, command.name);
      break;
    default:
      break;
  }
}

void ConsolePlayer::playDefaults(const Command& command) {
  SimSettingsStore& store = desktop_.defaults();
  switch (command.kind) {
    case CommandKind::defaultsRead:
      store.reload();  // what is stored now, whoever wrote it
      // An empty key lists all entries in the store's order. A key that is not stored prints
      // nothing and is no error.
      if (command.key.empty()) {
        for (const auto& [key, entry] : store.entries()) printDefault(key, entry);
      } else if (const std::optional<StoredEntry> entry = store.find(command.key)) {
        printDefault(command.key, *entry);
      }
      break;
    case CommandKind::defaultsWrite:
      // The parser filled just the field that belongs to the type, so each case must read its own
      // field and no other.
      switch (command.value.type) {
        case DefaultsValue::Type::boolean:
          store.setBool(command.key, command.value.boolean);
          break;
        case DefaultsValue::Type::integer:
          store.setInteger(command.key, command.value.integer);
          break;
        case DefaultsValue::Type::text:
          store.setString(command.key, command.value.text);
          break;
        case DefaultsValue::Type::list:
          store.setStringList(command.key, command.value.list);
          break;
      }
      break;
    case CommandKind::defaultsDelete:
      store.remove(command.key);
      break;
    default:
      break;
  }
}

// Writes one line such as `defaults KEY = true`. Strings are quoted, which tells the text "true"
// from the boolean true and the text "5" from the integer 5.
void ConsolePlayer::printDefault(const std::string& key, const StoredEntry& entry) {
  std::string value;
  switch (entry.value.kind) {
    case StoredValue::Kind::boolean:
      value = entry.value.boolean ? "true" : "false";
      break;
    case StoredValue::Kind::integer:
      value = std::to_string(entry.value.integer);
      break;
    case StoredValue::Kind::real:
      // `defaults write` offers no type for reals, but a stored value may be one, so reading has
      // to cover it.
      value = numberText(entry.value.real);
      break;
    case StoredValue::Kind::text:
      value = quotedValue(entry.text);
      break;
    case StoredValue::Kind::other:
    case StoredValue::Kind::absent:
      // A list of strings as ("a", "b"); any other array or object as another program stored it.
      value = entry.strings ? quotedList(*entry.strings) : entry.text;
      break;
  }
  desktop_.output().line("defaults " + key + " = " + value);
}

}  // namespace touchmute::sim
