// What the filter has seen and done, for the replay's summary line and the daemon's status.
#pragma once

#include <cstdint>

namespace touchmute::touchpad {

struct FilterCounters {
  std::uint64_t framesIn = 0;
  std::uint64_t framesOut = 0;
  std::uint64_t contactsSeen = 0;
  std::uint64_t contactsHidden = 0;
  std::uint64_t contactsPalmed = 0;
  std::uint64_t pressesSeen = 0;
  std::uint64_t pressesSwallowed = 0;

  // Adds another filter's counts, as the daemon does over the pads it has held.
  FilterCounters& operator+=(const FilterCounters& other) {
    framesIn += other.framesIn;
    framesOut += other.framesOut;
    contactsSeen += other.contactsSeen;
    contactsHidden += other.contactsHidden;
    contactsPalmed += other.contactsPalmed;
    pressesSeen += other.pressesSeen;
    pressesSwallowed += other.pressesSwallowed;
    return *this;
  }
};

}  // namespace touchmute::touchpad
