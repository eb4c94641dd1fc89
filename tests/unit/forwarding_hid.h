// HID services that pass every call on to others, for tests that watch or bend a few of them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "seizer/hid_services.h"

namespace touchmute::testing {

// Hands each call unchanged to the HID services given at construction, and passes back their
// result codes and filled-in arguments. A derived test class overrides just the calls it wants to
// watch or answer differently, and the others still reach the wrapped services.
class ForwardingHid : public HidServices {
 public:
  // The services are not owned and must outlive this object.
  explicit ForwardingHid(HidServices& hid) : hid_(hid) {}

  HidManager* managerCreate(std::uint32_t options) override { return hid_.managerCreate(options); }
  void setDeviceMatchingMultiple(HidManager* manager,
                                 const std::vector<HidMatch>& matches) override {
    hid_.setDeviceMatchingMultiple(manager, matches);
  }
  void scheduleWithMainRunLoop(HidManager* manager) override {
    hid_.scheduleWithMainRunLoop(manager);
  }
  // The wrapped services fill the list and decide the result; an override that bends the list has
  // to do so after calling this one.
  bool copyDevices(HidManager* manager, std::vector<HidDevice*>& out) override {
    return hid_.copyDevices(manager, out);
  }
  std::int32_t deviceOpen(HidDevice* device, std::uint32_t options) override {
    return hid_.deviceOpen(device, options);
  }
  std::int32_t deviceClose(HidDevice* device, std::uint32_t options) override {
    return hid_.deviceClose(device, options);
  }
  void readDeviceProperty(HidDevice* device, std::string_view key, HidProperty& into) override {
    hid_.readDeviceProperty(device, key, into);
  }
  void retain(HidDevice* device) override { hid_.retain(device); }
  void release(HidDevice* device) override { hid_.release(device); }
  int checkAccess(std::uint32_t requestType) override { return hid_.checkAccess(requestType); }
  void requestAccess(std::uint32_t requestType) override { hid_.requestAccess(requestType); }

 private:
  HidServices& hid_;
};

}  // namespace touchmute::testing
