// The delegate's menu-bar side: drawing the icon and filling the menu before it opens.
#include "app/app_delegate.h"
#include "guard/guard.h"
#include "menu/status_icon.h"
#include "menu/status_menu.h"

namespace touchmute {

void AppDelegate::refreshIcon() {
  const std::string_view name = statusIconName(g_);
  if (!item_) return;
  StatusButton* button = item_->button();
  if (button == nullptr) return;
  button->setImage(services_.statusBar->imageWithSystemSymbolName(name, iconDescription));
}

void AppDelegate::menuNeedsUpdate(Menu& menu) {
  fillStatusMenu(menu, g_, services_.login->status(), windows_, *this);
}

}  // namespace touchmute
