// The daemon's status as touchmutectl shows it: a first line that says plainly whether the
// pad's input is guarded and, when not, why and what to do; then the details. The same verdict
// gives the exit status, so scripts and status bars need not read the text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace touchmute::daemon {

struct StatusVerdict {
  bool filtering = false;
  std::string headline;  // "filtering: ..." or "not filtering: REASON; WHAT TO DO"
};

// Nullopt when `status` is not a status object.
std::optional<StatusVerdict> statusVerdict(const nlohmann::json& status);

// The whole text, headline first; nullopt when the answer is not a status object. The daemon
// sends device names in their printable form.
std::optional<std::string> formatStatus(std::string_view statusJson);

// The devices the daemon sees, which it uses and why it skips the others; nullopt when the
// answer is not a status object.
std::optional<std::string> formatDevices(std::string_view statusJson);

// One setting as `touchmutectl window` or `freeze` prints it: "500 ms", "on".
std::optional<std::string> formatSetting(std::string_view statusJson, std::string_view name);

}  // namespace touchmute::daemon
