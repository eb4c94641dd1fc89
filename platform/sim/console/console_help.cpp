/*
 * Holds the console's summary as a constant table and hands out a view of it. The table is plain
 * text that nothing here ties to CommandKind, so a change to the commands has to be made here by
 * hand too. Its lines do not match the kinds one to one: `grant|revoke accessibility` covers two
 * kinds on one line, while `defaults write` takes four lines for a single kind. In the command
 * part the descriptions start after 40 characters, which leaves 39 for the text if a line is to
 * stay under 80 columns; the `tap refuse` line uses all 39.
 */
#include "platform/sim/console/console_help.h"

namespace touchmute::sim {

namespace {

// No empty line but the last: it marks the end.
constexpr std::string_view helpLines[] = {
    "Commands, one a line (# starts a comment):",
    "  key [MODS]                            press and release a key",
    "  down BUTTON [MODS] [on DEVICE]        press a pointer button",
    "  up BUTTON [MODS] [on DEVICE]          release a pointer button",
    "  click BUTTON [MODS] [on DEVICE]       press and release a pointer button",
    "  drag BUTTON DX DY [MODS] [on DEVICE]  move by (DX, DY) with BUTTON down",
    "  move DX DY [MODS] [on DEVICE]         move the pointer by (DX, DY)",
    "  scroll DY [MODS] [on DEVICE]          scroll by DY",
    "  gesture KIND [MODS]                   make a trackpad gesture",
    "  wait DURATION                         let time pass",
    "  menu                                  open the status menu and print it",
    "  choose TITLE [> ITEM]                 choose an item, or ITEM of its submenu",
    "  close                                 close the menu without choosing",
    "  icon                                  print the status item's image",
    "  cursor                                print the cursor position",
    "  signal usr1                           send SIGUSR1 to the program",
    "  grant|revoke accessibility            change the Accessibility permission",
    "  grant|deny input-monitoring           change the Input Monitoring permission",
    "  tap disable timeout|user              the system disables the event tap",
    "  tap refuse on|off|hid                 refuse event taps (hid: HID-level ones)",
    "  login                                 print the login item's status",
    "  login set STATUS                      the system changes that status",
    "  login fail on|off                     the login-item service fails every call",
    "  defaults read [KEY]                   print KEY's stored value, or every key",
    "  defaults write KEY -bool true|false   store a boolean",
    "  defaults write KEY -int N             store an integer",
    "  defaults write KEY -string TEXT       store TEXT, the rest of the line",
    "  defaults write KEY -array [WORD...]   store the words as a list",
    "  defaults delete KEY                   remove KEY from the store",
    "  front BUNDLE-ID NAME                  bring another application to the front",
    "  quit                                  choose \"Quit TouchMute\"",
    "  help                                  print this summary",
    "Values:",
    "  MODS      shift|ctrl|opt|cmd, several joined by + (cmd+shift)",
    "  BUTTON    left|right|other",
    "  DEVICE    trackpad|mouse (trackpad when not given)",
    "  DX DY     decimal numbers (-2.5)",
    "  DURATION  a number then ms or s (120ms, 1.5s)",
    "  KIND      rotate|begin|end|gesture|magnify|swipe|smartmagnify|pressure",
    "  STATUS    enabled|not-registered|requires-approval|not-found",
    "  BUNDLE-ID an application's bundle identifier, or - for one without",
    "",
};

}  // namespace

// The span refers to the table itself, which lives as long as the program, so a caller may keep it
// and nothing is copied or freed.
std::span<const std::string_view> consoleHelp() {
  // The length comes from the array's type, so adding a line needs no count to be updated. The
  // closing empty line is part of the span.
  return helpLines;
}

}  // namespace touchmute::sim
