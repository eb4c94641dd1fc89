// The simulated input event: a small reference-counted record behind the core's opaque Event
// handle. Events come from a pool that reuses them, so delivering input does not allocate once
// the pool has warmed up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "guard/event_services.h"

namespace touchmute::sim {

struct SimEvent {
  EventType type = 0;
  EventFlags flags = 0;
  Point location;
  std::int64_t buttonNumber = 0;  // field 3
  std::int64_t deltaX = 0;        // field 4
  std::int64_t sourcePid = 0;     // field 41
  std::uint16_t virtualKey = 0;
  int references = 0;

  std::int64_t field(EventField field) const;
  void setField(EventField field, std::int64_t value);
};

// The core sees only opaque handles; the simulation's own records stand behind them.
inline Event* handleOf(SimEvent* event) {
  return reinterpret_cast<Event*>(event);
}
inline SimEvent* simEventOf(Event* event) {
  return reinterpret_cast<SimEvent*>(event);
}
inline const SimEvent* simEventOf(const Event* event) {
  return reinterpret_cast<const SimEvent*>(event);
}

class SimEventPool final {
 public:
  SimEventPool() = default;
  SimEventPool(const SimEventPool&) = delete;
  SimEventPool& operator=(const SimEventPool&) = delete;

  // A blank event holding one reference.
  SimEvent* acquire();
  void retain(SimEvent* event);
  // Returns the event to the pool when its last reference goes; extra releases are ignored.
  void release(SimEvent* event);

  // Events with at least one reference.
  std::size_t liveCount() const { return events_.size() - free_.size(); }

 private:
  std::deque<SimEvent> events_;  // never shrinks, so handles stay valid while the pool lives
  std::vector<SimEvent*> free_;
};

}  // namespace touchmute::sim
