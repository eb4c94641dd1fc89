// Sets of event types the filter tells apart. Every member is below 64, so a set is a bit mask
// and a membership test is one shift.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "guard/event_services.h"

namespace touchmute {

class EventClass {
 public:
  constexpr EventClass(std::initializer_list<EventType> members) {
    for (EventType t : members) bits_ |= std::uint64_t{1} << t;
  }
  constexpr bool contains(EventType type) const { return type < 64 && ((bits_ >> type) & 1u); }
  constexpr std::uint64_t bits() const { return bits_; }

 private:
  std::uint64_t bits_ = 0;
};

}  // namespace touchmute
