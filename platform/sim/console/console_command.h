// One console command, understood: what the parser makes of a line and what the player plays
// on the simulated desktop. A plain record; each kind uses only the fields its comment names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "guard/event_services.h"
#include "menu/menu_services.h"
#include "platform/sim/event_system.h"
#include "platform/sim/input_names.h"

namespace touchmute::sim {

enum class CommandKind : std::uint8_t {
  key,                   // mods
  down,                  // button, mods, device
  up,                    // button, mods, device
  click,                 // button, mods, device
  drag,                  // button, dx, dy, mods, device
  move,                  // dx, dy, mods, device
  scroll,                // dy, mods, device
  gesture,               // gesture, mods
  wait,                  // nanos
  menu,                  //
  choose,                // title, item
  close,                 //
  icon,                  //
  cursor,                //
  signalUsr1,            //
  grantAccessibility,    //
  revokeAccessibility,   //
  grantInputMonitoring,  //
  denyInputMonitoring,   //
  tapDisable,            // tapReason
  tapRefuse,             // on
  tapRefuseHid,          //
  login,                 //
  loginSet,              // loginStatus
  loginFail,             // on
  defaultsRead,          // key (empty: every key)
  defaultsWrite,         // key, value
  defaultsDelete,        // key
  front,                 // bundleId, name
  quit,                  //
  help,                  // the last kind: commandKindCount counts up to it
};

inline constexpr std::size_t commandKindCount = static_cast<std::size_t>(CommandKind::help) + 1;

enum class PointerDevice : std::uint8_t { trackpad, mouse };

// A value `defaults write` stores.
struct DefaultsValue {
  enum class Type : std::uint8_t { boolean, integer, text, list };
  Type type = Type::boolean;
  bool boolean = false;
  std::int64_t integer = 0;
  std::string text;
  std::vector<std::string> list;
};

struct Command {
  CommandKind kind = CommandKind::quit;
  EventFlags mods = 0;
  Button button = Button::left;
  PointerDevice device = PointerDevice::trackpad;
  double dx = 0.0;
  double dy = 0.0;
  GestureKind gesture = GestureKind::rotate;
  std::uint64_t nanos = 0;
  TapDisabledReason tapReason = TapDisabledReason::timeout;
  bool on = false;
  LoginItemStatus loginStatus = LoginItemStatus::notRegistered;
  std::string title;
  std::optional<std::string> item;  // the submenu item of `choose TITLE > ITEM`
  std::string key;
  DefaultsValue value;
  std::string bundleId;
  std::string name;
};

}  // namespace touchmute::sim
