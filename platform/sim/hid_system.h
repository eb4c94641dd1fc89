// The HID side of the simulated system: the trackpad's pointer and digitizer devices and the
// external mouse behind an IOKit-like manager, exclusive (seize) opens gated by the Input
// Monitoring permission, and the HID system state of the pointer buttons the user holds.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/output.h"
#include "seizer/hid_services.h"

namespace touchmute::sim {

enum class HidDeviceId : std::uint8_t { trackpadPointer, trackpadDigitizer, mouse };

enum class InputMonitoring : std::uint8_t { granted = 0, denied = 1, undetermined = 2 };

class SimHidSystem final : public HidServices {
 public:
  static constexpr std::int32_t notPermitted = static_cast<std::int32_t>(0xe00002e2u);
  static constexpr std::int32_t notOpen = static_cast<std::int32_t>(0xe00002cdu);

  SimHidSystem(InputMonitoring access, SimOutput& output);
  ~SimHidSystem() override;
  SimHidSystem(const SimHidSystem&) = delete;
  SimHidSystem& operator=(const SimHidSystem&) = delete;

  // HidServices.
  HidManager* managerCreate(std::uint32_t options) override;
  void setDeviceMatchingMultiple(HidManager* manager,
                                 const std::vector<HidMatch>& matches) override;
  void scheduleWithMainRunLoop(HidManager* manager) override;
  std::int32_t managerOpen(HidManager* manager, std::uint32_t options) override;
  bool copyDevices(HidManager* manager, std::vector<HidDevice*>& out) override;
  std::int32_t deviceOpen(HidDevice* device, std::uint32_t options) override;
  std::int32_t deviceClose(HidDevice* device, std::uint32_t options) override;
  void readDeviceProperty(HidDevice* device, std::string_view key, HidProperty& into) override;
  void retain(HidDevice* device) override;
  void release(HidDevice* device) override;
  int checkAccess(std::uint32_t requestType) override;
  // Prints "prompt input-monitoring" while the permission is undetermined.
  bool requestAccess(std::uint32_t requestType) override;

  // The user's answer in the privacy settings. Devices already held stay held.
  void setInputMonitoring(InputMonitoring access) { access_ = access; }
  InputMonitoring inputMonitoring() const { return access_; }

  // Failure paths: every open of this device returns `rc` (0 restores normal opens); every
  // manager yields no device set.
  void failOpen(HidDeviceId device, std::int32_t rc);
  void setYieldsNoDeviceSet(bool none) { yieldsNoDeviceSet_ = none; }

  bool isSeized(HidDeviceId device) const;
  HidDevice* handleOf(HidDeviceId device);
  // References taken by `retain` and not yet given back.
  int referencesHeld(HidDeviceId device) const;

  // The HID system state: which pointer buttons (0 to 31) the user holds.
  void pressButton(std::uint32_t button);
  void releaseButton(std::uint32_t button);
  bool anyButtonDown() const { return buttonsDown_ != 0; }

 private:
  struct Device {
    HidDeviceId id;
    bool builtIn;
    std::int64_t usagePage;
    std::int64_t usage;
    std::string product;
    bool open = false;
    bool seized = false;
    std::int32_t failRc = 0;
    int references = 0;
  };
  struct Manager {
    std::optional<std::vector<HidMatch>> matches;  // none: every device
  };

  Device* deviceOf(HidDevice* handle);
  static bool matches(const Device& device, const HidMatch& match);

  InputMonitoring access_;
  SimOutput& output_;
  std::array<Device, 3> devices_;
  std::deque<Manager> managers_;
  bool yieldsNoDeviceSet_ = false;
  std::uint32_t buttonsDown_ = 0;
};

}  // namespace touchmute::sim
