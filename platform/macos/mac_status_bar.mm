#include "platform/macos/mac_status_bar.h"

#import <AppKit/AppKit.h>

#include <memory>
#include <optional>
#include <string>

#import "platform/macos/menu_bridge.h"
#include "platform/macos/ns_string.h"

namespace touchmute::macos {

namespace {

// imageWithSystemSymbolName:accessibilityDescription: (macOS 11) gives nil for a name the system
// has no symbol for.
NSImage* systemImage(std::string_view name, std::string_view accessibilityDescription) {
  return [NSImage imageWithSystemSymbolName:toNSString(name)
                   accessibilityDescription:toNSString(accessibilityDescription)];
}

// The item's button (NSStatusBarButton). The image is made afresh from its name at every call.
class MacStatusButton final : public StatusButton {
 public:
  explicit MacStatusButton(NSStatusBarButton* button) : button_(button) {}
  MacStatusButton(const MacStatusButton&) = delete;
  MacStatusButton& operator=(const MacStatusButton&) = delete;

  void setImage(std::optional<SystemImage> image) override {
    button_.image = image ? systemImage(image->symbolName, image->accessibilityDescription) : nil;
  }

 private:
  NSStatusBarButton* button_;
};

// The status bar keeps no reference to its items: the item stays in the menu bar exactly as
// long as this object holds it, and is taken out when this object goes.
class MacStatusItem final : public StatusItem {
 public:
  explicit MacStatusItem(NSStatusItem* item) : item_(item) {
    if (item.button != nil) button_.emplace(item.button);
  }
  ~MacStatusItem() override { [[NSStatusBar systemStatusBar] removeStatusItem:item_]; }
  MacStatusItem(const MacStatusItem&) = delete;
  MacStatusItem& operator=(const MacStatusItem&) = delete;

  StatusButton* button() override { return button_ ? &*button_ : nullptr; }

  // A new NSMenu whose delegate is a bridge to the core menu. NSMenu's delegate is a weak
  // reference, so this object keeps the bridge.
  void setMenu(Menu* menu) override {
    if (menu == nullptr) {
      item_.menu = nil;
      bridge_ = nil;
      return;
    }
    NSMenu* statusMenu = [[NSMenu alloc] init];
    statusMenu.autoenablesItems = NO;
    bridge_ = [[TMMenuBridge alloc] initWithMenu:menu];
    statusMenu.delegate = bridge_;
    item_.menu = statusMenu;
  }

 private:
  NSStatusItem* item_;
  std::optional<MacStatusButton> button_;
  TMMenuBridge* bridge_ = nil;
};

}  // namespace

// The length is the core's NSSquareStatusItemLength (-2.0): as wide as the bar is high.
std::unique_ptr<StatusItem> MacStatusBar::statusItemWithLength(double length) {
  NSStatusItem* item = [[NSStatusBar systemStatusBar] statusItemWithLength:length];
  return std::make_unique<MacStatusItem>(item);
}

std::optional<SystemImage> MacStatusBar::imageWithSystemSymbolName(
    std::string_view name, std::string_view accessibilityDescription) {
  if (systemImage(name, accessibilityDescription) == nil) return std::nullopt;
  return SystemImage{std::string(name), std::string(accessibilityDescription)};
}

}  // namespace touchmute::macos
