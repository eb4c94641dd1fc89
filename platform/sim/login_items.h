// The login-item service of the simulated system. The registration is the system's, not the
// program's: it persists across runs in a file beside the user-defaults domain.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "menu/menu_services.h"
#include "platform/sim/output.h"

namespace touchmute::sim {

// "enabled", "not-registered", "requires-approval", "not-found".
std::string_view loginStatusName(LoginItemStatus status);
std::optional<LoginItemStatus> parseLoginStatus(std::string_view word);

class SimLoginItems final : public LoginItemService {
 public:
  static constexpr const char* fileName = "login-item.json";

  // Reads the registration kept in `directory` (not registered when there is none).
  SimLoginItems(std::string directory, bool failing, SimOutput& output);
  SimLoginItems(const SimLoginItems&) = delete;
  SimLoginItems& operator=(const SimLoginItems&) = delete;

  LoginItemStatus status() override { return status_; }
  // Print "login-item register ok|failed" / "login-item unregister ok|failed". Success leaves
  // the status enabled / not registered; a failure changes nothing.
  bool registerApp() override;
  bool unregisterApp() override;

  // The system changes the status on its own.
  void setStatus(LoginItemStatus status);
  // Every register and unregister call fails while this is on.
  void setFailing(bool failing) { failing_ = failing; }
  bool failing() const { return failing_; }

 private:
  void persist();

  std::string path_;
  bool failing_;
  SimOutput& output_;
  LoginItemStatus status_ = LoginItemStatus::notRegistered;
};

}  // namespace touchmute::sim
