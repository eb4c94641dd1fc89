// The menu-bar services the status item, its menu and the menu's actions need: the status bar
// and its item, system images by symbol name, the login-item service and the workspace.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace touchmute {

class Menu;

// A system image by symbol name, with its accessibility description.
struct SystemImage {
  std::string symbolName;
  std::string accessibilityDescription;
};

class StatusButton {
 public:
  virtual ~StatusButton() = default;
  // Replaces the button's image; nothing leaves the button without one.
  virtual void setImage(std::optional<SystemImage> image) = 0;
};

// Stays in the menu bar while it is held.
class StatusItem {
 public:
  virtual ~StatusItem() = default;
  // The item's button, or nothing.
  virtual StatusButton* button() = 0;
  // The menu the item opens; the item does not own it.
  virtual void setMenu(Menu* menu) = 0;
};

inline constexpr double squareStatusItemLength = -2.0;

class StatusBar {
 public:
  virtual ~StatusBar() = default;
  virtual std::unique_ptr<StatusItem> statusItemWithLength(double length) = 0;
  // Nothing when the platform has no image of that name.
  virtual std::optional<SystemImage> imageWithSystemSymbolName(
      std::string_view name, std::string_view accessibilityDescription) = 0;
};

// SMAppService's status values.
enum class LoginItemStatus : int {
  notRegistered = 0,
  enabled = 1,
  requiresApproval = 2,
  notFound = 3
};

// The login item of the application itself (SMAppService.mainAppService).
class LoginItemService {
 public:
  virtual ~LoginItemService() = default;
  virtual LoginItemStatus status() = 0;
  virtual bool registerApp() = 0;
  virtual bool unregisterApp() = 0;
};

class Workspace {
 public:
  virtual ~Workspace() = default;
  virtual bool openURL(std::string_view url) = 0;
};

}  // namespace touchmute
