// The six actions of the status menu. Each changes one thing and returns; the menu shows the
// new state the next time it opens.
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
    case MenuAction::none:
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

void AppDelegate::openAX() {
  services_.workspace->openURL(accessibilitySettingsLink);
}

}  // namespace touchmute
