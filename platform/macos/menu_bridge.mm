#import "platform/macos/menu_bridge.h"

#include "platform/macos/ns_string.h"

// The target of one mirrored item: its action calls the core target with the core item. It
// holds a copy of the item, so the sender stays valid whatever the core does to its menu
// before the action arrives.
@interface TMMenuItemTarget : NSObject
- (instancetype)initWithTarget:(touchmute::MenuTarget*)target
                          item:(const touchmute::MenuItem&)item NS_DESIGNATED_INITIALIZER;
- (instancetype)init NS_UNAVAILABLE;
- (void)performCoreAction:(id)sender;
@end

@implementation TMMenuItemTarget {
  touchmute::MenuTarget* _target;
  touchmute::MenuItem _item;
}

- (instancetype)initWithTarget:(touchmute::MenuTarget*)target
                          item:(const touchmute::MenuItem&)item {
  self = [super init];
  if (self != nil) {
    _target = target;
    _item = item;
  }
  return self;
}

- (void)performCoreAction:(id)sender {
  (void)sender;
  _target->perform(_item.action, _item);
}

@end

namespace {

void mirrorMenu(const touchmute::Menu& core, NSMenu* menu);

// One NSMenuItem for one core item. An item with a core target calls it through a
// TMMenuItemTarget; the application's quit action without a target goes to the application
// object's terminate:; an item without an action has none.
NSMenuItem* mirroredItem(const touchmute::MenuItem& core) {
  if (core.separator) return [NSMenuItem separatorItem];
  using touchmute::macos::toNSString;
  NSMenuItem* item = [[NSMenuItem alloc] initWithTitle:toNSString(core.title)
                                                action:nil
                                         keyEquivalent:toNSString(core.keyEquivalent)];
  item.state = core.on ? NSControlStateValueOn : NSControlStateValueOff;
  item.tag = static_cast<NSInteger>(core.tag);
  item.enabled = core.enabled;
  if (core.target != nullptr && core.action != touchmute::MenuAction::none) {
    TMMenuItemTarget* target = [[TMMenuItemTarget alloc] initWithTarget:core.target item:core];
    item.target = target;
    item.action = @selector(performCoreAction:);
    // A menu item's target is a weak reference; the represented object keeps the target alive
    // exactly as long as the item.
    item.representedObject = target;
  } else if (core.action == touchmute::MenuAction::terminate) {
    item.target = [NSApplication sharedApplication];
    item.action = @selector(terminate:);
  }
  if (core.submenu) {
    NSMenu* submenu = [[NSMenu alloc] init];
    mirrorMenu(*core.submenu, submenu);
    item.submenu = submenu;
  }
  return item;
}

// Replaces the NSMenu's items with the core menu's, in order. Items are enabled exactly as the
// core says: automatic enabling is off, so AppKit does not re-derive it from the targets.
void mirrorMenu(const touchmute::Menu& core, NSMenu* menu) {
  [menu removeAllItems];
  menu.autoenablesItems = NO;
  for (const touchmute::MenuItem& item : core.items()) [menu addItem:mirroredItem(item)];
}

}  // namespace

@implementation TMMenuBridge {
  touchmute::Menu* _menu;
}

- (instancetype)initWithMenu:(touchmute::Menu*)menu {
  self = [super init];
  if (self != nil) _menu = menu;
  return self;
}

// Called on the main thread each time before the menu is shown.
- (void)menuNeedsUpdate:(NSMenu*)menu {
  if (touchmute::MenuDelegate* delegate = _menu->delegate()) delegate->menuNeedsUpdate(*_menu);
  mirrorMenu(*_menu, menu);
}

@end
