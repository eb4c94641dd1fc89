// The control socket's protocol, shared by touchmuted and touchmutectl. A client sends one
// line and reads the answer:
//   status                         -> one JSON object; "held" tells whether a hold is active.
//       Only root is told what changes with each key ("windowOpen") and who holds ("holds":
//       [{"name":"gamemode","uid":1000,"pid":42}]).
//   set NAME VALUE                 -> {"ok":true} or {"error":"..."}; a change that holds but
//                                     could not be saved: {"ok":true,"saved":false,"saveError":..}
//       NAME: enabled, blockScroll, blockCursor (on|off) or windowMs (100 to 10000)
//   reload                         -> {"ok":true}, or {"error":"PATH: line L, column C: ..."}
//                                     with the settings in force kept
//   test LENGTH                    -> {"ok":true,"windowMs":N}: the typing window opened now for
//                                     LENGTH, as a key press would open it
//   devices                        -> {"devices":[{"kind","name","devnode","used","why"}...]}
//   monitor                        -> a greeting line, "monitoring PAD", then lines of text on
//       the pad's life, the settings and holds, and the decisions (those merged, at most about
//       once a second, and without times), until the client closes
//   hold NAME                      -> {"ok":true,"hold":"NAME"}, then nothing: while the
//       connection stays open the guard is off (everything passes) without a change to the
//       saved "enabled"; closing it, or the holder's end, lets go. NAME: 1 to 32 of
//       [A-Za-z0-9._-], for whoever reads the status as root.
// Anything refused is answered {"error":"..."}; a client says nothing after its request line.
// Each user other than root has a few places (monitors and holds among them) and an allowance
// of requests; root has places of its own. Device names come in their printable form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "touchpad/touchpad_settings.h"

namespace touchmute::daemon {

inline constexpr const char* defaultSocketPath = "/run/touchmute/control";

struct ControlRequest {
  enum class Kind { status, set, monitor, reload, test, devices, hold };
  Kind kind = Kind::status;
  std::string name;   // for set and hold
  std::string value;  // for set, and test's length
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

// An error answer, `{"error":"..."}`; what is not UTF-8 in `error` (a request's own bytes may
// be quoted there) goes out as U+FFFD.
std::string errorAnswer(std::string_view error);

// The answer to a set request as one line for the user; nullopt on success with nothing to say.
std::optional<std::string> setAnswerError(std::string_view answerJson);

}  // namespace touchmute::daemon
