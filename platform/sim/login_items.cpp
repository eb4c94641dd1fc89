/*
 * Holds the login-item status in memory and writes it to a small JSON file on each change. The
 * constructor loads that file, and a successful register or unregister passes through setStatus(),
 * which updates the field before persist() writes it out. One name table maps statuses to words
 * and back, so a written status can be read again on the next run.
 */
#include "platform/sim/login_items.h"

#include <array>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/posix/atomic_file.h"
#include "platform/sim/config_dir.h"
#include "platform/sim/read_file.h"

namespace touchmute::sim {

namespace {

struct StatusName {
  LoginItemStatus status;
  std::string_view name;
};

constexpr std::array<StatusName, 4> statusNames{{
    {LoginItemStatus::notRegistered, "not-registered"},
    {LoginItemStatus::enabled, "enabled"},
    {LoginItemStatus::requiresApproval, "requires-approval"},
    {LoginItemStatus::notFound, "not-found"},
}};

}  // namespace

std::string_view loginStatusName(LoginItemStatus status) {
  for (const StatusName& entry : statusNames) {
    if (entry.status == status) return entry.name;
  }
  return "not-registered";
}

std::optional<LoginItemStatus> parseLoginStatus(std::string_view word) {
  for (const StatusName& entry : statusNames) {
    if (entry.name == word) return entry.status;
  }
  return std::nullopt;
}

SimLoginItems::SimLoginItems(std::string directory, bool failing, SimOutput& output)
    : path_(std::move(directory) + "/" + fileName), failing_(failing), output_(output) {
  std::string bytes;
  if (readWholeFile(path_, bytes) != ReadStatus::ok) return;
  // The false argument turns parse exceptions off; malformed text gives a discarded value, which
  // is not an object. Like a missing file or an unknown status word, it leaves the default, not
  // registered.
  const nlohmann::json document = nlohmann::json::parse(bytes, nullptr, false);
  if (!document.is_object()) return;
  const auto found = document.find("status");
  if (found == document.end() || !found->is_string()) return;
  if (const auto status = parseLoginStatus(found->get<std::string>())) status_ = *status;
}

bool SimLoginItems::registerApp() {
  // Tested before setStatus(), so a failing call touches neither the field nor the file.
  if (failing_) {
    output_.line("login-item register failed");
    return false;
  }
  setStatus(LoginItemStatus::enabled);
  output_.line("login-item register ok");
  return true;
}

bool SimLoginItems::unregisterApp() {
  if (failing_) {
    output_.line("login-item unregister failed");
    return false;
  }
  setStatus(LoginItemStatus::notRegistered);
  output_.line("login-item unregister ok");
  return true;
}

void SimLoginItems::setStatus(LoginItemStatus status) {
  status_ = status;
  persist();
}

void SimLoginItems::persist() {
  const nlohmann::json document = {{"status", std::string(loginStatusName(status_))}};
  // The constructor always joins directory and file name with a slash, so rfind finds one. The
  // directory is created before the write because it may not exist yet.
  const std::string directory = path_.substr(0, path_.rfind('/'));
  makeDirectories(directory);
  posix::writeFileAtomically(path_.c_str(), document.dump(2) + "\n");
}

}  // namespace touchmute::sim
