// Exclusive hold of the built-in trackpad's pointer and digitizer devices while the cursor is
// frozen, so that their input reaches nothing else in the system.
#pragma once

#include <vector>

#include "seizer/hid_services.h"

namespace touchmute {

class TrackpadSeizer final {
 public:
  explicit TrackpadSeizer(HidServices& hid);
  ~TrackpadSeizer();
  TrackpadSeizer(const TrackpadSeizer&) = delete;
  TrackpadSeizer& operator=(const TrackpadSeizer&) = delete;

  // Whether Input Monitoring access is granted; asked afresh on every read.
  bool available() const;
  // Asks the system for Input Monitoring access; the platform may answer later.
  void requestAccess();
  // Opens every matching built-in device with the seize option, unless a hold is already in
  // place; while Input Monitoring is not granted it opens none and logs each as refused. It
  // checks the access only until it is granted, and again after an open refused as not
  // permitted.
  void seize();
  // Closes every held device, first seized first.
  void release();

  bool holding() const { return !seized_.empty(); }

 private:
  HidServices& hid_;
  HidManager* manager_;
  std::vector<HidDevice*> seized_;
  bool accessGranted_ = false;  // as the last check answered, until an open is refused
  // Reused from one seize to the next, so that a seize need not allocate.
  std::vector<HidDevice*> scratch_;
  HidProperty builtIn_;
  HidProperty product_;
  HidProperty page_;
};

}  // namespace touchmute
