// The IOKit HID services the trackpad seizer needs: a manager with matching, its current
// device set, exclusive (seize) open and close, device properties and the Input Monitoring
// access check. The manager is never opened: that would open every matched device without
// exclusivity (a later seize of it then succeeds without seizing) and would ask for Input
// Monitoring before the user has been asked at launch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace touchmute {

struct HidManager;  // IOHIDManagerRef on macOS
struct HidDevice;   // IOHIDDeviceRef on macOS

// One matching dictionary, on the usage page and usage alone. IOKit ignores "Built-In" in
// matching, so whoever takes the devices checks each one's own "Built-In" property.
struct HidMatch {
  std::int64_t primaryUsagePage = 0;
  std::optional<std::int64_t> primaryUsage;
};

struct HidProperty {
  enum class Kind : std::uint8_t { absent, boolean, integer, text, other };
  Kind kind = Kind::absent;
  bool boolean = false;
  std::int64_t integer = 0;
  std::string text;
};

inline constexpr std::uint32_t hidOptionsNone = 0;
inline constexpr std::uint32_t hidOptionsSeizeDevice = 1;
inline constexpr std::uint32_t hidRequestTypeListenEvent = 1;
inline constexpr int hidAccessGranted = 0;

class HidServices {
 public:
  virtual ~HidServices() = default;

  virtual HidManager* managerCreate(std::uint32_t options) = 0;
  virtual void setDeviceMatchingMultiple(HidManager* manager,
                                         const std::vector<HidMatch>& matches) = 0;
  // Main run loop, default mode.
  virtual void scheduleWithMainRunLoop(HidManager* manager) = 0;
  // The current set of matching devices into `out`; false when the manager yields no set.
  virtual bool copyDevices(HidManager* manager, std::vector<HidDevice*>& out) = 0;

  // IOReturn codes: 0 on success; failures are negative as signed 32-bit numbers.
  virtual std::int32_t deviceOpen(HidDevice* device, std::uint32_t options) = 0;
  virtual std::int32_t deviceClose(HidDevice* device, std::uint32_t options) = 0;
  // Fills `into` with the device's property of that key, reusing the storage of its text, so a
  // seize that reads the same properties again allocates nothing.
  virtual void readDeviceProperty(HidDevice* device, std::string_view key, HidProperty& into) = 0;
  HidProperty deviceProperty(HidDevice* device, std::string_view key) {
    HidProperty property;
    readDeviceProperty(device, key, property);
    return property;
  }
  // A held device is kept alive by a reference of its holder's.
  virtual void retain(HidDevice* device) = 0;
  virtual void release(HidDevice* device) = 0;

  // IOHIDCheckAccess: 0 granted, 1 denied, 2 not yet decided.
  virtual int checkAccess(std::uint32_t requestType) = 0;
  // IOHIDRequestAccess, which waits for the user's answer to its prompt; an implementation
  // may make it elsewhere and return at once. The answer shows through checkAccess.
  virtual void requestAccess(std::uint32_t requestType) = 0;
};

}  // namespace touchmute
