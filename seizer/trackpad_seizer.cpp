#include "seizer/trackpad_seizer.h"

#include "diag/debug_log.h"
#include "diag/number_text.h"

namespace touchmute {

namespace {

// The IOReturn an open gives while Input Monitoring is not granted (kIOReturnNotPermitted).
constexpr std::int32_t notPermitted = static_cast<std::int32_t>(0xe00002e2u);

// The built-in trackpad's pointer interface (generic desktop page, mouse usage) and its
// digitizer interface (digitizer page, any usage). An external mouse matches the first one too;
// each device's own "Built-In" tells them apart.
const std::vector<HidMatch>& trackpadMatching() {
  static const std::vector<HidMatch> matches{
      HidMatch{1, 2},
      HidMatch{13, std::nullopt},
  };
  return matches;
}

// "Built-In" as IOKit drivers give it: a boolean true or a non-zero number.
bool isBuiltIn(const HidProperty& property) {
  return (property.kind == HidProperty::Kind::boolean && property.boolean) ||
         (property.kind == HidProperty::Kind::integer && property.integer != 0);
}

}  // namespace

TrackpadSeizer::TrackpadSeizer(HidServices& hid)
    : hid_(hid), manager_(hid.managerCreate(hidOptionsNone)) {
  hid_.setDeviceMatchingMultiple(manager_, trackpadMatching());
  hid_.scheduleWithMainRunLoop(manager_);
}

TrackpadSeizer::~TrackpadSeizer() {
  for (HidDevice* device : seized_) hid_.release(device);
}

bool TrackpadSeizer::available() const {
  return hid_.checkAccess(hidRequestTypeListenEvent) == hidAccessGranted;
}

void TrackpadSeizer::requestAccess() {
  hid_.requestAccess(hidRequestTypeListenEvent);
}

void TrackpadSeizer::seize() {
  if (!seized_.empty()) return;
  scratch_.clear();
  if (!hid_.copyDevices(manager_, scratch_)) return;
  // A device object refused at its first open refuses for the life of the process, so none is
  // opened before the user has granted Input Monitoring; the line reads as the open would.
  // The check asks the privacy service while the key-down waits, so a grant, once seen, stands
  // until an open is refused as not permitted: that is how a revoked permission shows.
  if (!accessGranted_) accessGranted_ = available();
  const bool permitted = accessGranted_;
  for (HidDevice* device : scratch_) {
    hid_.readDeviceProperty(device, "Built-In", builtIn_);
    if (!isBuiltIn(builtIn_)) continue;
    const std::int32_t rc =
        permitted ? hid_.deviceOpen(device, hidOptionsSeizeDevice) : notPermitted;
    if (rc == notPermitted) accessGranted_ = false;
    // The properties only name the device in the line, so they are read only for one.
    debugLogComposed([&](LineBuffer& line) {
      hid_.readDeviceProperty(device, "Product", product_);
      hid_.readDeviceProperty(device, "PrimaryUsagePage", page_);
      line.text("seize ")
          .text(product_.kind == HidProperty::Kind::text ? std::string_view(product_.text) : "?")
          .text(" page=")
          .integer(page_.kind == HidProperty::Kind::integer ? page_.integer : -1)
          .text(" rc=0x")
          .hex(static_cast<std::uint32_t>(rc));
    });
    if (rc == 0) {
      hid_.retain(device);
      seized_.push_back(device);
    }
  }
}

void TrackpadSeizer::release() {
  for (HidDevice* device : seized_) hid_.deviceClose(device, hidOptionsSeizeDevice);
  if (!seized_.empty()) {
    debugLogComposed(
        [&](LineBuffer& line) { line.text("release ").unsignedInteger(seized_.size()); });
  }
  for (HidDevice* device : seized_) hid_.release(device);
  seized_.clear();
}

}  // namespace touchmute
