/*
 * Keeps one handler per watched descriptor; each wake-up runs the handlers of those epoll reports,
 * then one shared callback if any ran.
 */
#include "platform/linux/daemon/event_loop.h"

#include <array>
#include <cerrno>

#include <sys/epoll.h>
#include <unistd.h>

namespace touchmute::daemon {

EventLoop::EventLoop() : epoll_(::epoll_create1(EPOLL_CLOEXEC)) {}

EventLoop::~EventLoop() {
  if (epoll_ >= 0) ::close(epoll_);
}

bool EventLoop::watch(int fd, std::function<void()> readable) {
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = fd;
  // Epoll comes first, so a refused descriptor, such as one already added, leaves the handler map
  // as it was.
  if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) return false;
  handlers_[fd] = std::make_shared<std::function<void()>>(std::move(readable));
  return true;
}

void EventLoop::unwatch(int fd) {
  if (handlers_.erase(fd) > 0) ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
}

int EventLoop::runOnce(int timeoutMs) {
  // With more than 16 ready, the rest are not lost: level-triggered, they are reported by a later
  // wait.
  std::array<epoll_event, 16> ready;  // epoll fills what it reports
  const int count = ::epoll_wait(epoll_, ready.data(), static_cast<int>(ready.size()), timeoutMs);
  // A signal gives 0, just as a timeout does.
  if (count < 0) return errno == EINTR ? 0 : -1;
  int ran = 0;
  for (int i = 0; i < count; ++i) {
    // A handler run earlier in this batch may have unwatched (and closed) this descriptor.
    auto found = handlers_.find(ready[static_cast<std::size_t>(i)].data.fd);
    if (found == handlers_.end()) continue;
    const std::shared_ptr<std::function<void()>> handler = found->second;
    (*handler)();
    ++ran;
  }
  if (ran > 0 && afterWake_) afterWake_();
  return ran;
}

}  // namespace touchmute::daemon
