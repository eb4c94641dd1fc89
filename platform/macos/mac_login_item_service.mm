#include "platform/macos/mac_login_item_service.h"

#import <ServiceManagement/ServiceManagement.h>

namespace touchmute::macos {

LoginItemStatus MacLoginItemService::status() {
  switch (SMAppService.mainAppService.status) {
    case SMAppServiceStatusNotRegistered:
      return LoginItemStatus::notRegistered;
    case SMAppServiceStatusEnabled:
      return LoginItemStatus::enabled;
    case SMAppServiceStatusRequiresApproval:
      return LoginItemStatus::requiresApproval;
    case SMAppServiceStatusNotFound:
      return LoginItemStatus::notFound;
  }
  return LoginItemStatus::notFound;
}

bool MacLoginItemService::registerApp() {
  NSError* error = nil;
  return [SMAppService.mainAppService registerAndReturnError:&error];
}

bool MacLoginItemService::unregisterApp() {
  NSError* error = nil;
  return [SMAppService.mainAppService unregisterAndReturnError:&error];
}

}  // namespace touchmute::macos
