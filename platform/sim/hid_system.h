// The HID side of the simulated system: the trackpad's pointer and digitizer devices and the
// external mouse behind an IOKit-like manager that matches on usage page and usage only; device
// objects that are closed, open or seized, each deciding Input Monitoring at its first open and
// keeping that answer; and the pointer buttons each device holds, merged into the HID system
// state as macOS merges them.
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
  enum class ObjectState : std::uint8_t { closed, open, seized };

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
  bool copyDevices(HidManager* manager, std::vector<HidDevice*>& out) override;
  std::int32_t deviceOpen(HidDevice* device, std::uint32_t options) override;
  std::int32_t deviceClose(HidDevice* device, std::uint32_t options) override;
  void readDeviceProperty(HidDevice* device, std::string_view key, HidProperty& into) override;
  void retain(HidDevice* device) override;
  void release(HidDevice* device) override;
  int checkAccess(std::uint32_t requestType) override;
  // Prints "prompt input-monitoring" while the permission is undetermined.
  void requestAccess(std::uint32_t requestType) override;

  // Opens every matching closed object without the seize option, as IOHIDManagerOpen does: 0, or
  // 0xe00002e2 when an object refused.
  std::int32_t managerOpen(HidManager* manager, std::uint32_t options);

  // The user's answer in the privacy settings. Devices already held stay held.
  void setInputMonitoring(InputMonitoring access) { access_ = access; }
  InputMonitoring inputMonitoring() const { return access_; }

  // Failure paths: every open of this device returns `rc` (0 restores normal opens); every
  // manager yields no device set.
  void failOpen(HidDeviceId device, std::int32_t rc);
  void setYieldsNoDeviceSet(bool none) { yieldsNoDeviceSet_ = none; }

  bool isSeized(HidDeviceId device) const;
  bool isOpen(HidDeviceId device) const;  // open with or without the seize option
  HidDevice* handleOf(HidDeviceId device);
  // References taken by `retain` and not yet given back.
  int referencesHeld(HidDeviceId device) const;

  // Pointer buttons (0 to 31) as bit masks. Each device keeps the buttons its hand holds; those
  // it holds while not seized count in the merged state, the HID system state.
  std::uint32_t buttonsHeld(HidDeviceId device) const;
  // Held, but out of the merged state: pressed while seized, or held when it was seized.
  std::uint32_t buttonsUncounted(HidDeviceId device) const;
  std::uint32_t mergedButtons() const;
  bool anyButtonDown() const { return mergedButtons() != 0; }
  // The hand presses or lets go of a button; true when that changed the merged state. A seized
  // device changes its own buttons only.
  bool pressButton(HidDeviceId device, std::uint32_t button);
  bool releaseButton(HidDeviceId device, std::uint32_t button);
  // A held button of a device that is not seized counts again; true when that turned the merged
  // state of the button down.
  bool countButton(HidDeviceId device, std::uint32_t button);

 private:
  struct Device {
    HidDeviceId id;
    bool builtIn;
    std::int64_t usagePage;
    std::int64_t usage;
    std::string product;
    ObjectState state = ObjectState::closed;
    std::optional<bool> permitted = std::nullopt;  // the answer of the object's first open
    std::int32_t failRc = 0;
    int references = 0;
    std::uint32_t held = 0;
    std::uint32_t counted = 0;  // held and in the merged state; none while seized
  };
  struct Manager {
    std::optional<std::vector<HidMatch>> matches;  // none: matching not set, nothing yielded
  };

  Device* deviceOf(HidDevice* handle);
  Device& deviceAt(HidDeviceId id) { return devices_[static_cast<std::size_t>(id)]; }
  const Device& deviceAt(HidDeviceId id) const { return devices_[static_cast<std::size_t>(id)]; }
  static bool matches(const Device& device, const HidMatch& match);
  static bool matchesAny(const Device& device, const Manager& manager);
  // Decides Input Monitoring at the object's first open (`prompt`: print the prompt when it is
  // undetermined); then whether the object may open.
  bool permits(Device& device, bool prompt);

  InputMonitoring access_;
  SimOutput& output_;
  std::array<Device, 3> devices_;
  std::deque<Manager> managers_;
  bool yieldsNoDeviceSet_ = false;
};

}  // namespace touchmute::sim
