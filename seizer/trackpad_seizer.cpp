#include "seizer/trackpad_seizer.h"

#include "diag/debug_log.h"
#include "diag/number_text.h"

namespace touchmute {

namespace {

// The built-in trackpad's pointer interface (generic desktop page, mouse usage) and its
// digitizer interface (digitizer page, any usage).
const std::vector<HidMatch>& trackpadMatching() {
  static const std::vector<HidMatch> matches{
      HidMatch{true, 1, 2},
      HidMatch{true, 13, std::nullopt},
  };
  return matches;
}

}  // namespace

TrackpadSeizer::TrackpadSeizer(HidServices& hid)
    : hid_(hid), manager_(hid.managerCreate(hidOptionsNone)) {
  hid_.setDeviceMatchingMultiple(manager_, trackpadMatching());
  hid_.scheduleWithMainRunLoop(manager_);
  hid_.managerOpen(manager_, hidOptionsNone);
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
  for (HidDevice* device : scratch_) {
    const std::int32_t rc = hid_.deviceOpen(device, hidOptionsSeizeDevice);
    hid_.readDeviceProperty(device, "Product", product_);
    hid_.readDeviceProperty(device, "PrimaryUsagePage", page_);
    LineBuffer line;
    line.text("seize ")
        .text(product_.kind == HidProperty::Kind::text ? std::string_view(product_.text) : "?")
        .text(" page=")
        .integer(page_.kind == HidProperty::Kind::integer ? page_.integer : -1)
        .text(" rc=0x")
        .hex(static_cast<std::uint32_t>(rc));
    debugLog(line.view());
    if (rc == 0) {
      hid_.retain(device);
      seized_.push_back(device);
    }
  }
}

void TrackpadSeizer::release() {
  for (HidDevice* device : seized_) hid_.deviceClose(device, hidOptionsSeizeDevice);
  if (!seized_.empty()) {
    LineBuffer line;
    debugLog(line.text("release ").unsignedInteger(seized_.size()).view());
  }
  for (HidDevice* device : seized_) hid_.release(device);
  seized_.clear();
}

}  // namespace touchmute
