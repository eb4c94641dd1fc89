// The seven actions of the status menu. Each changes one thing and returns; the menu shows the
// new state the next time it opens.
#include <algorithm>

#include "app/app_delegate.h"
#include "guard/guard.h"
#include "menu/menu_services.h"
#include "menu/status_menu.h"

namespace touchmute {

void AppDelegate::perform(MenuAction action, const MenuItem& sender) {
  switch (action) {
    case MenuAction::openAX:
      return openAX();
    case MenuAction::toggle:
      return toggle();
    case MenuAction::toggleScroll:
      return toggleScroll();
    case MenuAction::toggleCursor:
      return toggleCursor();
    case MenuAction::setWindow:
      return setWindow(sender);
    case MenuAction::toggleLogin:
      return toggleLogin();
    case MenuAction::toggleExcluded:
      return toggleExcluded(sender);
    case MenuAction::none:
    case MenuAction::toggleGameHold:
    case MenuAction::terminate:
      return;
  }
}

void AppDelegate::toggle() {
  g_.setEnabled(!g_.enabled());
  if (!g_.enabled()) g_.unfreeze();
  refreshIcon();
}

void AppDelegate::toggleScroll() {
  g_.setBlockScroll(!g_.blockScroll());
}

void AppDelegate::toggleCursor() {
  g_.setBlockCursor(!g_.blockCursor());
}

void AppDelegate::setWindow(const MenuItem& sender) {
  g_.setWindowMs(sender.tag);
}

void AppDelegate::toggleLogin() {
  LoginItemService& login = *services_.login;
  if (login.status() == LoginItemStatus::enabled) {
    login.unregisterApp();
  } else {
    login.registerApp();
  }
}

// Adds the application the item names to the excluded list, or takes it out.
void AppDelegate::toggleExcluded(const MenuItem& sender) {
  if (sender.bundleId.empty()) return;
  std::vector<std::string> apps = g_.excludedApps();
  const auto kept = std::remove(apps.begin(), apps.end(), sender.bundleId);
  if (kept == apps.end()) {
    apps.push_back(sender.bundleId);
  } else {
    apps.erase(kept, apps.end());
  }
  g_.setExcludedApps(apps);
  refreshIcon();
}

void AppDelegate::openAX() {
  services_.workspace->openURL(accessibilitySettingsLink);
}

}  // namespace touchmute
