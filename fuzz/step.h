// One thing the fuzzed user or system does, with the console command that does the same, so a
// finding replays by hand on the simulated desktop.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/hands.h"
#include "guard/event_services.h"
#include "menu/menu_services.h"
#include "platform/sim/input_names.h"

namespace touchmute::fuzz {

struct Step {
  enum class Kind : std::uint8_t {
    key,
    down,
    up,
    click,
    drag,
    move,
    scroll,
    gesture,
    wait,
    menu,
    close,
    choose,
    grantAccessibility,
    revokeAccessibility,
    grantInputMonitoring,
    denyInputMonitoring,
    tapDisable,
    tapRefuse,
    tapRefuseHid,
    defaultsWriteBool,
    defaultsWriteInteger,
    defaultsWriteString,
    defaultsDelete,
    defaultsWriteArray,
    front,
    selfTest,
    loginSet,
    loginFail,
    debugFlag,
  };

  Kind kind = Kind::key;
  EventFlags mods = 0;
  sim::Button button = sim::Button::left;
  Device device = Device::trackpad;
  double dx = 0.0;
  double dy = 0.0;
  sim::GestureKind gesture = sim::GestureKind::rotate;
  std::uint64_t nanos = 0;
  std::string title;  // choose: the top-level item; defaults: the key; front: the bundle id
  std::string item;   // choose: the submenu item, if any; defaults write -string: the text;
                      // front: the application's name
  std::vector<std::string> list;  // defaults write -array: the words
  // tap disable: by time-out (else by user input); tap refuse, login fail, debug flag: on;
  // defaults write -bool: the value.
  bool on = false;
  std::int64_t integer = 0;
  LoginItemStatus loginStatus = LoginItemStatus::enabled;
};

int buttonIndex(sim::Button button);

// The console command, or, for what the console cannot do, a comment: "# debug on" and
// "# debug off" for creating and removing the debug flag file.
std::string commandText(const Step& step);

// A duration as the console writes it: "120ms", "1.5ms".
std::string durationText(std::uint64_t nanos);

}  // namespace touchmute::fuzz
