#include "platform/macos/mac_signal_services.h"

#include <dispatch/dispatch.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>

namespace touchmute::macos {

namespace {

// A DISPATCH_SOURCE_TYPE_SIGNAL source targeting the main queue. It watches the signal through
// the kernel's event queue alongside the disposition, so it sees signals even while their
// disposition is "ignore"; signals that arrive before the handler runs are merged into one run.
// Under ARC the source is an Objective-C object, released with this object.
class MacSignalSource final : public SignalSource {
 public:
  explicit MacSignalSource(int signal)
      : source_(dispatch_source_create(DISPATCH_SOURCE_TYPE_SIGNAL,
                                       static_cast<std::uintptr_t>(signal), 0,
                                       dispatch_get_main_queue())) {}

  // A source is created inactive, and releasing an inactive source is not allowed: one that was
  // never resumed is cancelled, then resumed so that it can go.
  ~MacSignalSource() override {
    dispatch_source_cancel(source_);
    if (!resumed_) dispatch_resume(source_);
  }
  MacSignalSource(const MacSignalSource&) = delete;
  MacSignalSource& operator=(const MacSignalSource&) = delete;

  // The handler runs as an ordinary block on the main queue, never in signal context. The block
  // holds its own copy of it.
  void setEventHandler(std::function<void()> handler) override {
    dispatch_source_set_event_handler(source_, ^{
      handler();
    });
  }

  // Resuming an active source a second time would be a fault, so only the first call acts.
  void resume() override {
    if (resumed_) return;
    resumed_ = true;
    dispatch_resume(source_);
  }

 private:
  dispatch_source_t source_;
  bool resumed_ = false;
};

}  // namespace

int MacSignalServices::usr1() {
  return SIGUSR1;
}

// The previous disposition that signal() returns is not needed.
void MacSignalServices::ignore(int signal) {
  std::signal(signal, SIG_IGN);
}

std::unique_ptr<SignalSource> MacSignalServices::makeSource(int signal) {
  return std::make_unique<MacSignalSource>(signal);
}

}  // namespace touchmute::macos
