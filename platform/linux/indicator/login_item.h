// "Start at Login": the indicator's XDG autostart entry. The package installs one for every
// user in a system directory; a user turns it off with a copy of it in their own autostart
// directory that says Hidden=true, and on again by removing that copy.
#pragma once

#include <string>
#include <vector>

namespace touchmute::indicator {

inline constexpr const char* autostartFileName = "touchmute-indicator.desktop";

class LoginItem {
 public:
  virtual ~LoginItem() = default;
  virtual bool enabled() const = 0;
  // False when the user's entry could not be written or removed; the state is then unchanged.
  virtual bool setEnabled(bool on) = 0;
};

class AutostartEntry final : public LoginItem {
 public:
  // `userDir` is the user's autostart directory ($XDG_CONFIG_HOME/autostart); `systemDirs`
  // are the system's, most important first ($XDG_CONFIG_DIRS, each with /autostart).
  AutostartEntry(std::string userDir, std::vector<std::string> systemDirs)
      : userDir_(std::move(userDir)), systemDirs_(std::move(systemDirs)) {}

  bool enabled() const override;
  bool setEnabled(bool on) override;

 private:
  std::string userPath() const;
  // The first system entry's text; empty when there is none.
  std::string systemEntry() const;

  std::string userDir_;
  std::vector<std::string> systemDirs_;
};

}  // namespace touchmute::indicator
