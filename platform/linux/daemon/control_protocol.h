// The control socket's protocol, shared by touchmuted and touchmutectl. A client sends one
// line and reads the answer:
//   status                         -> one JSON object
//   set NAME VALUE                 -> {"ok":true,...} or {"error":"..."}
//       NAME: enabled, blockScroll, blockCursor (on|off) or windowMs (one of the choices)
//   monitor                        -> one line of text per decision, until the client closes
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "touchpad/touchpad_settings.h"

namespace touchmute::daemon {

inline constexpr const char* defaultSocketPath = "/run/touchmute/control";

struct ControlRequest {
  enum class Kind { status, set, monitor };
  Kind kind = Kind::status;
  std::string name;  // for set
  std::string value;
};

// Nullopt with `error` set for a line that is not a request.
std::optional<ControlRequest> parseControlRequest(std::string_view line, std::string& error);

// Applies a set request to `settings`; false with `error` for an unknown name or a bad value.
bool applySetting(const ControlRequest& request, touchpad::TouchpadSettings& settings,
                  std::string& error);

// What touchmutectl was asked on its command line.
struct CtlCommand {
  std::string request;  // the line to send
  bool json = false;    // status --json: print the daemon's answer as it is
  bool stream = false;  // monitor
  std::string socketPath = defaultSocketPath;
};

// touchmutectl's arguments, without the program name; nullopt with `error` set on bad usage.
std::optional<CtlCommand> parseCtlArguments(std::span<const std::string_view> arguments,
                                            std::string& error);

// The status answer as a person reads it; nullopt when the answer is not a status object.
// An error answer, `{"error":"..."}`; what is not UTF-8 in `error` (a request's own bytes may
// be quoted there) goes out as U+FFFD.
std::string errorAnswer(std::string_view error);

// Device names and the pad's state lose their control characters.
std::optional<std::string> formatStatus(std::string_view statusJson);

// `text` without C0 and C1 control characters and DEL: a device's name is whatever its driver
// or a uinput user chose, and must not drive the terminal it is printed on.
std::string withoutControlCharacters(std::string_view text);

// The answer to a set request as one line for the user; nullopt on success with nothing to say.
std::optional<std::string> setAnswerError(std::string_view answerJson);

inline constexpr const char* ctlUsage =
    "usage: touchmutectl [--socket PATH] COMMAND\n"
    "commands:\n"
    "  status [--json]         enabled, window, devices, counters, whether the window is open\n"
    "  on | off                turn TouchMute on or off\n"
    "  window LENGTH           the typing window: 250ms 400ms 500ms 750ms 1s 1.5s 2s 3s 5s 7.5s "
    "10s\n"
    "  freeze on|off           also freeze the cursor while typing\n"
    "  block-scroll on|off     also ignore scrolling and gestures while typing\n"
    "  monitor                 print one line per decision until interrupted\n";

}  // namespace touchmute::daemon
