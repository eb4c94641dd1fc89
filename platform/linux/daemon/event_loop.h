// One thread's epoll loop: each watched descriptor has a handler that runs when it is readable.
// It never polls and never sleeps on a timeout of its own; time reaches it only through a timerfd.
#pragma once

#include <functional>
#include <map>
#include <memory>

namespace touchmute::daemon {

class EventLoop final {
 public:
  EventLoop();
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  bool valid() const { return epoll_ >= 0; }
  // Level-triggered readability; false when epoll refuses the descriptor.
  bool watch(int fd, std::function<void()> readable);
  // Safe from inside a handler, including the descriptor's own.
  void unwatch(int fd);

  // Runs after the handlers of each wake-up, once all that was ready has been read.
  void setAfterWake(std::function<void()> afterWake) { afterWake_ = std::move(afterWake); }

  // Waits up to `timeoutMs` (-1: forever) and runs the handlers of the ready descriptors.
  // Returns how many ran; -1 on an error other than an interruption.
  int runOnce(int timeoutMs);

 private:
  int epoll_;
  // Shared so that a handler that unwatches its own descriptor is not destroyed while it runs.
  std::map<int, std::shared_ptr<std::function<void()>>> handlers_;
  std::function<void()> afterWake_;
};

}  // namespace touchmute::daemon
