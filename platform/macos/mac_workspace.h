// The shared workspace (NSWorkspace), which opens the Accessibility settings link.
#pragma once

#include "menu/menu_services.h"

namespace touchmute::macos {

class MacWorkspace final : public Workspace {
 public:
  MacWorkspace() = default;
  MacWorkspace(const MacWorkspace&) = delete;
  MacWorkspace& operator=(const MacWorkspace&) = delete;

  bool openURL(std::string_view url) override;
};

}  // namespace touchmute::macos
