// The trackpad seizer's HID services on IOKit: the HID manager and its matching, the current
// device set, seizing open and close, device properties and the Input Monitoring access check.
#pragma once

#include <IOKit/hid/IOHIDManager.h>

#include <vector>

#include "platform/macos/cf_ref.h"
#include "seizer/hid_services.h"

namespace touchmute::macos {

class MacHidServices final : public HidServices {
 public:
  MacHidServices() = default;
  MacHidServices(const MacHidServices&) = delete;
  MacHidServices& operator=(const MacHidServices&) = delete;

  HidManager* managerCreate(std::uint32_t options) override;
  void setDeviceMatchingMultiple(HidManager* manager,
                                 const std::vector<HidMatch>& matches) override;
  void scheduleWithMainRunLoop(HidManager* manager) override;
  bool copyDevices(HidManager* manager, std::vector<HidDevice*>& out) override;

  std::int32_t deviceOpen(HidDevice* device, std::uint32_t options) override;
  std::int32_t deviceClose(HidDevice* device, std::uint32_t options) override;
  void readDeviceProperty(HidDevice* device, std::string_view key, HidProperty& into) override;
  void retain(HidDevice* device) override;
  void release(HidDevice* device) override;

  int checkAccess(std::uint32_t requestType) override;
  // Made on a background queue and not waited for: IOHIDRequestAccess waits for the user's
  // answer to its prompt, and the launch must not.
  void requestAccess(std::uint32_t requestType) override;

 private:
  // The managers created; the core keeps only their handles and never releases them.
  std::vector<CFRef<IOHIDManagerRef>> managers_;
  // The set from the last copyDevices: it keeps the devices handed out alive until the next
  // call, whatever the manager learns of removals meanwhile.
  CFRef<CFSetRef> lastDevices_;
  std::vector<const void*> setValues_;  // reused, so a seize does not allocate
};

}  // namespace touchmute::macos
