// Keeps an event alive while a queued block still needs it: every copy holds a reference.
#pragma once

#include "guard/event_services.h"

namespace touchmute {

class RetainedEvent final {
 public:
  RetainedEvent(EventServices& events, Event* event) : events_(&events), event_(event) {
    events_->retain(event_);
  }
  RetainedEvent(const RetainedEvent& other) : events_(other.events_), event_(other.event_) {
    events_->retain(event_);
  }
  RetainedEvent& operator=(const RetainedEvent&) = delete;
  ~RetainedEvent() { events_->release(event_); }

  Event* get() const { return event_; }

 private:
  EventServices* events_;
  Event* event_;
};

}  // namespace touchmute
