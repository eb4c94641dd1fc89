// The login item of the application itself, through ServiceManagement's main-application
// service (SMAppService, macOS 13).
#pragma once

#include "menu/menu_services.h"

namespace touchmute::macos {

class MacLoginItemService final : public LoginItemService {
 public:
  MacLoginItemService() = default;
  MacLoginItemService(const MacLoginItemService&) = delete;
  MacLoginItemService& operator=(const MacLoginItemService&) = delete;

  LoginItemStatus status() override;
  // Each gives the success flag; the error is dropped, as every caller drops it.
  bool registerApp() override;
  bool unregisterApp() override;
};

}  // namespace touchmute::macos
