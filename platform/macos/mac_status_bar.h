// The system status bar: the program's status item (NSStatusItem) with its button and menu,
// and images by system symbol name.
#pragma once

#include "menu/menu_services.h"

namespace touchmute::macos {

class MacStatusBar final : public StatusBar {
 public:
  MacStatusBar() = default;
  MacStatusBar(const MacStatusBar&) = delete;
  MacStatusBar& operator=(const MacStatusBar&) = delete;

  std::unique_ptr<StatusItem> statusItemWithLength(double length) override;
  std::optional<SystemImage> imageWithSystemSymbolName(
      std::string_view name, std::string_view accessibilityDescription) override;
};

}  // namespace touchmute::macos
