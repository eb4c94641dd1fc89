/*
 * Gives event records access to their fields by number and recycles them by reference count. The
 * release that brings a count to zero puts the record on the free list, and `acquire` takes the
 * latest one from there before it creates another.
 */
#include "platform/sim/event.h"

namespace touchmute::sim {

std::int64_t SimEvent::field(EventField field) const {
  switch (field) {
    case event_field::mouseButtonNumber:
      return buttonNumber;
    case event_field::mouseDeltaX:
      return deltaX;
    case event_field::sourceUnixProcessId:
      return sourcePid;
    default:
      return 0;
  }
}

void SimEvent::setField(EventField field, std::int64_t value) {
  switch (field) {
    case event_field::mouseButtonNumber:
      buttonNumber = value;
      break;
    case event_field::mouseDeltaX:
      deltaX = value;
      break;
    case event_field::sourceUnixProcessId:
      sourcePid = value;
      break;
    default:
      break;
  }
}

SimEvent* SimEventPool::acquire() {
  SimEvent* event;
  if (!free_.empty()) {
    event = free_.back();
    free_.pop_back();
  } else {
    event = &events_.emplace_back();
  }
  *event = SimEvent{};
  // Set after the reset, which also zeroes the count.
  event->references = 1;
  return event;
}

void SimEventPool::retain(SimEvent* event) {
  // A count of zero means the record is already on the free list, so it must not be revived.
  if (event != nullptr && event->references > 0) ++event->references;
}

void SimEventPool::release(SimEvent* event) {
  // Listing a record twice would let two later calls of `acquire` hand out the same one.
  if (event == nullptr || event->references <= 0) return;
  if (--event->references == 0) free_.push_back(event);
}

}  // namespace touchmute::sim
