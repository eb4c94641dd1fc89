// The settings store on the application's standard user defaults (NSUserDefaults), the domain
// of the bundle identifier.
#pragma once

#include "guard/settings_store.h"

namespace touchmute::macos {

class MacSettingsStore final : public SettingsStore {
 public:
  MacSettingsStore() = default;
  MacSettingsStore(const MacSettingsStore&) = delete;
  MacSettingsStore& operator=(const MacSettingsStore&) = delete;

  StoredValue value(std::string_view key) override;
  bool boolForKey(std::string_view key) override;
  void setBool(std::string_view key, bool value) override;
  void setInteger(std::string_view key, std::int64_t value) override;
};

}  // namespace touchmute::macos
