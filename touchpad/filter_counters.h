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
};

}  // namespace touchmute::touchpad
