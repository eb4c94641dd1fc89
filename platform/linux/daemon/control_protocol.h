// The control socket's protocol, shared by touchmuted and touchmutectl. A client sends one
// line and reads the answer:
//   status                         -> one JSON object; "held" tells whether a hold is active.
//       Only root is told what changes with each key ("windowOpen") and who holds ("holds":
//       [{"name":"gamemode","uid":1000,"pid":42}]).
//   set NAME VALUE                 -> {"ok":true,...} or {"error":"..."}
//       NAME: enabled, blockScroll, blockCursor (on|off) or windowMs (one of the choices)
//   monitor                        -> a greeting line, "monitoring PAD", then lines of text on
//       the pad's life, the settings and the decisions (those at most about once a second, and
//       without times), until the client closes
//   hold NAME                      -> {"ok":true,"hold":"NAME"}, then nothing: while the
//       connection stays open the guard is off (everything passes) without a change to the
//       saved "enabled"; closing it, or the holder's end, lets go. NAME: 1 to 32 of
//       [A-Za-z0-9._-], for whoever reads the status as root.
// Anything refused is answered {"error":"..."}; a client says nothing after its request line.
// Each user other than root has a few places (monitors and holds among them) and an allowance
// of requests; root has places of its own.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "touchpad/touchpad_settings.h"

namespace touchmute::daemon {

inline constexpr const char* defaultSocketPath = "/run/touchmute/control";

struct ControlRequest {
  enum class Kind { status, set, monitor, hold };
  Kind kind = Kind::status;
  std::string name;  // for set and hold
  std::string value;
};

// Nullopt with `error` set for a line that is not a request.
std::optional<ControlRequest> parseControlRequest(std::string_view line, std::string& error);

// A hold's name as the protocol takes it.
bool isHoldName(std::string_view name);
// The hold's name for a command: the basename of `program`, keeping only what a name may
// hold, cut to its length; "command" when nothing is left.
std::string holdNameFor(std::string_view program);

// Applies a set request to `settings`; false with `error` for an unknown name or a bad value.
bool applySetting(const ControlRequest& request, touchpad::TouchpadSettings& settings,
                  std::string& error);

// What touchmutectl was asked on its command line.
struct CtlCommand {
  std::string request;            // the line to send
  bool json = false;              // status --json: print the daemon's answer as it is
  bool stream = false;            // monitor
  std::vector<std::string> held;  // hold: the command and its arguments
  std::string socketPath = defaultSocketPath;
};

// touchmutectl's arguments, without the program name; nullopt with `error` set on bad usage.
std::optional<CtlCommand> parseCtlArguments(std::span<const std::string_view> arguments,
                                            std::string& error);

// An error answer, `{"error":"..."}`; what is not UTF-8 in `error` (a request's own bytes may
// be quoted there) goes out as U+FFFD.
std::string errorAnswer(std::string_view error);

// The status answer as a person reads it; nullopt when the answer is not a status object. The
// daemon sends device names in their printable form already.
std::optional<std::string> formatStatus(std::string_view statusJson);

// The error an answer carries, if it is one: `{"error":"..."}`.
std::optional<std::string> answerError(std::string_view answerJson);

// The answer to a set request as one line for the user; nullopt on success with nothing to say.
std::optional<std::string> setAnswerError(std::string_view answerJson);

inline constexpr const char* ctlUsage =
    "usage: touchmutectl [--socket PATH] COMMAND\n"
    "commands:\n"
    "  status [--json]         enabled, held, window, devices, counters\n"
    "  on | off                turn TouchMute on or off\n"
    "  window LENGTH           the typing window: 250ms 400ms 500ms 750ms 1s 1.5s 2s 3s 5s 7.5s "
    "10s\n"
    "  freeze on|off           also freeze the cursor while typing\n"
    "  block-scroll on|off     also ignore scrolling and gestures while typing\n"
    "  monitor                 print one line per decision until interrupted\n"
    "  hold -- COMMAND [ARG]...  run COMMAND with TouchMute off until it exits\n";

}  // namespace touchmute::daemon
