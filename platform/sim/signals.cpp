#include "platform/sim/signals.h"

#include <array>
#include <cerrno>
#include <csignal>

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace touchmute::sim {

namespace {

// Sources per signal number, so the last one to go unblocks its signal.
std::array<int, 65> blockingSources{};

sigset_t setOf(int signal) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  return set;
}

bool validSignal(int signal) {
  return signal > 0 && signal < static_cast<int>(blockingSources.size());
}

// Blocks the signal for the process, so that it stays pending for the descriptor to read
// instead of being delivered, and opens that descriptor.
int blockAndWatch(int signal) {
  if (!validSignal(signal)) return -1;
  const sigset_t set = setOf(signal);
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  ++blockingSources[static_cast<std::size_t>(signal)];
  return ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
}

}  // namespace

SimSignalSource::SimSignalSource(int signal, std::shared_ptr<RunLoopLink> link)
    : signal_(signal),
      link_(std::move(link)),
      shared_(std::make_shared<Shared>()),
      fd_(blockAndWatch(signal)) {}

SimSignalSource::~SimSignalSource() {
  if (source_ != 0 && link_->loop != nullptr) link_->loop->removeDescriptorSource(source_);
  shared_->handler = nullptr;
  if (!validSignal(signal_)) return;
  drain();  // what is pending now was this source's to deliver
  fd_.close();
  if (--blockingSources[static_cast<std::size_t>(signal_)] == 0) {
    const sigset_t set = setOf(signal_);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  }
}

void SimSignalSource::setEventHandler(std::function<void()> handler) {
  shared_->handler = std::move(handler);
}

void SimSignalSource::resume() {
  if (source_ != 0 || !fd_.isOpen() || link_->loop == nullptr) return;
  source_ = link_->loop->addDescriptorSource(fd_.get(), [this] { onReadable(); });
}

void SimSignalSource::drain() {
  if (!fd_.isOpen()) return;
  signalfd_siginfo info[8];
  while (true) {
    const ssize_t count = ::read(fd_.get(), info, sizeof info);
    if (count > 0) continue;
    if (count < 0 && errno == EINTR) continue;
    return;
  }
}

void SimSignalSource::onReadable() {
  drain();
  // Signals that arrive before the handler has run merge into that one run.
  if (shared_->queued || link_->loop == nullptr) return;
  shared_->queued = true;
  link_->loop->async([shared = shared_] {
    shared->queued = false;
    if (shared->handler) shared->handler();
  });
}

SimSignals::SimSignals(SimRunLoop& loop) : link_(std::make_shared<RunLoopLink>()) {
  link_->loop = &loop;
}

SimSignals::~SimSignals() {
  link_->loop = nullptr;
}

int SimSignals::usr1() {
  return SIGUSR1;
}

void SimSignals::ignore(int signal) {
  std::signal(signal, SIG_IGN);
}

std::unique_ptr<SignalSource> SimSignals::makeSource(int signal) {
  return std::make_unique<SimSignalSource>(signal, link_);
}

}  // namespace touchmute::sim
