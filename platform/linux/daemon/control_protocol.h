// The control socket's protocol, shared by touchmuted and touchmutectl. A client sends one
// line and reads the answer:
//   status                         -> one JSON object
//   set NAME VALUE                 -> {"ok":true} or {"error":"..."}; a change that holds but
//                                     could not be saved: {"ok":true,"saved":false,"saveError":..}
//       NAME: enabled, blockScroll, blockCursor (on|off) or windowMs (100 to 10000)
//   reload                         -> {"ok":true}, or {"error":"PATH: line L, column C: ..."}
//                                     with the settings in force kept
//   test LENGTH                    -> {"ok":true,"windowMs":N}: the typing window opened now for
//                                     LENGTH, as a key press would open it
//   devices                        -> {"devices":[{"kind","name","devnode","used","why"}...]}
//   monitor                        -> one line of text per decision, until the client closes
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "touchpad/touchpad_settings.h"

namespace touchmute::daemon {

inline constexpr const char* defaultSocketPath = "/run/touchmute/control";

struct ControlRequest {
  enum class Kind { status, set, monitor, reload, test, devices };
  Kind kind = Kind::status;
  std::string name;   // for set
  std::string value;  // for set, and test's length
};

// Nullopt with `error` set for a line that is not a request.
std::optional<ControlRequest> parseControlRequest(std::string_view line, std::string& error);

// Applies a set request to `settings`; false with `error` for an unknown name or a bad value.
bool applySetting(const ControlRequest& request, touchpad::TouchpadSettings& settings,
                  std::string& error);

// An error answer, `{"error":"..."}`; what is not UTF-8 in `error` (a request's own bytes may
// be quoted there) goes out as U+FFFD.
std::string errorAnswer(std::string_view error);

// `text` without C0 and C1 control characters and DEL: a device's name is whatever its driver
// or a uinput user chose, and must not drive the terminal it is printed on.
std::string withoutControlCharacters(std::string_view text);

// The answer to a set request as one line for the user; nullopt on success with nothing to say.
std::optional<std::string> setAnswerError(std::string_view answerJson);

}  // namespace touchmute::daemon
