// The indicator's own settings, apart from the daemon's: they belong to the user, not to the
// machine. Today one: whether a running game switches TouchMute off.
#pragma once

#include <string>

namespace touchmute::indicator {

class IndicatorPreferences {
 public:
  virtual ~IndicatorPreferences() = default;
  virtual bool offWhileGames() const = 0;
  // False when the choice could not be saved; it holds for this run all the same.
  virtual bool setOffWhileGames(bool on) = 0;
};

// A small JSON object in the user's configuration directory. A missing or unreadable file
// means the defaults.
class PreferencesFile final : public IndicatorPreferences {
 public:
  explicit PreferencesFile(std::string path);
  bool offWhileGames() const override { return offWhileGames_; }
  bool setOffWhileGames(bool on) override;

 private:
  std::string path_;
  bool offWhileGames_ = true;
};

}  // namespace touchmute::indicator
