// The settings store on the application's standard user defaults (NSUserDefaults), the domain
// of the bundle identifier.
#pragma once

#include <memory>

#include "guard/settings_store.h"

namespace touchmute::macos {

class MacSettingsStore final : public SettingsStore {
 public:
  MacSettingsStore();
  ~MacSettingsStore() override;
  MacSettingsStore(const MacSettingsStore&) = delete;
  MacSettingsStore& operator=(const MacSettingsStore&) = delete;

  StoredValue value(std::string_view key) override;
  bool boolForKey(std::string_view key) override;
  void setBool(std::string_view key, bool value) override;
  void setInteger(std::string_view key, std::int64_t value) override;
  std::vector<std::string> stringList(std::string_view key) override;
  void setStringList(std::string_view key, const std::vector<std::string>& list) override;
  // Key-value observing of the user defaults, which reports every change of the key, whichever
  // process made it.
  SettingsObserverId observe(std::string_view key, std::function<void()> changed) override;
  void stopObserving(SettingsObserverId observer) override;

 private:
  struct Observers;
  std::unique_ptr<Observers> observers_;
};

}  // namespace touchmute::macos
