// Standing aside while an excluded application is in front: the one boolean the filter reads,
// kept up to date as the front application and the `excludedApps` list change.
#include <algorithm>
#include <utility>

#include "diag/debug_log.h"
#include "guard/guard.h"
#include "guard/settings_store.h"

namespace touchmute {

std::vector<std::string> Guard::excludedApps() const {
  return defaults_.stringList(excludedAppsKey);
}

void Guard::setExcludedApps(const std::vector<std::string>& bundleIds) {
  defaults_.setStringList(excludedAppsKey, bundleIds);
  updateExclusion();
}

void Guard::setFrontApplication(std::optional<FrontApplication> application) {
  front_ = std::move(application);
  updateExclusion();
}

void Guard::updateExclusion() {
  std::string excluded;
  if (front_ && !front_->bundleId.empty()) {
    const std::vector<std::string> apps = excludedApps();
    if (std::find(apps.begin(), apps.end(), front_->bundleId) != apps.end()) {
      excluded = front_->bundleId;
    }
  }
  if (excluded == excludedInFront_) return;
  // One excluded application after another turns the first off and the second on, so every
  // "on" line has its "off" line for the same application.
  if (frontExcluded_) debugLog("excluded " + excludedInFront_ + " off");
  excludedInFront_ = std::move(excluded);
  frontExcluded_ = !excludedInFront_.empty();
  if (!frontExcluded_) return;
  debugLog("excluded " + excludedInFront_ + " on");
  // The user is in the excluded application now: the cursor must move at once.
  unfreeze();
}

}  // namespace touchmute
