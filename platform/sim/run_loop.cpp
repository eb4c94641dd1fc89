/*
 * Runs timers, queued blocks and descriptor callbacks on the calling thread. Timers and blocks
 * live in reusable slots; a pending slot also has an entry in one of three heaps, picked by its
 * mode set, and nextRunnable finds the earliest entry the current mode allows. runTop runs that
 * item, then frees its slot or queues it again. runDue, advance and waitUntilReadable are
 * different loops around these steps and pollSources, which waits on the descriptors and calls the
 * ready ones. Nothing here locks, so calls must come from the loop's own thread.
 */
#include "platform/sim/run_loop.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <limits>
#include <utility>

namespace touchmute::sim {

namespace {

constexpr std::uint64_t farFuture = std::uint64_t{1} << 62;  // about 146 years of nanoseconds

// Compares against the room left above `a`, since a + b itself could wrap and make a far due time
// look overdue.
std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

// Mode sets 1 to 3 map to heaps 0 to 2. A set of 0 would wrap to a huge index, so
// scheduleTimerInModes refuses it.
std::size_t heapIndex(RunLoopModes modes) {
  return static_cast<std::size_t>(modes - 1);
}

// Index + 1 is the mode set again: heap 2 holds set 3, which shares a bit with either mode.
bool heapRunsIn(std::size_t index, RunLoopMode mode) {
  return ((index + 1) & static_cast<std::size_t>(mode)) != 0;
}

// The low half is the slot plus one, so no id is 0; the high half is the generation. Slot 4 in
// generation 2 gives 0x200000005.
TimerId timerIdOf(std::uint32_t slot, std::uint32_t generation) {
  return (static_cast<TimerId>(generation) << 32) | (static_cast<TimerId>(slot) + 1);
}

}  // namespace

std::uint64_t nanosFromSeconds(double seconds) {
  if (!(seconds > 0.0)) return 0;
  const double nanos = std::round(seconds * 1e9);
  if (nanos >= static_cast<double>(farFuture)) return farFuture;
  return static_cast<std::uint64_t>(nanos);
}

SimRunLoop::SimRunLoop(SimClock& clock) : clock_(clock) {
  freeSlots_.reserve(64);
  readySources_.reserve(8);
}

SimRunLoop::~SimRunLoop() = default;

TimerId SimRunLoop::scheduleTimer(double intervalSeconds, bool repeats,
                                  std::function<void(TimerId)> action) {
  return scheduleTimerInModes(intervalSeconds, repeats, std::move(action),
                              run_loop_modes::defaultOnly);
}

TimerId SimRunLoop::scheduleTimerInModes(double intervalSeconds, bool repeats,
                                         std::function<void(TimerId)> action, RunLoopModes modes) {
  // The 0 returned here names no timer, and invalidate ignores it.
  if (modes == 0 || modes > run_loop_modes::common) return 0;
  const std::uint32_t index = acquireSlot();
  Slot& slot = slots_[index];
  const std::uint64_t interval = nanosFromSeconds(intervalSeconds);
  slot.isTimer = true;
  slot.repeats = repeats;
  slot.modes = modes;
  slot.due = saturatingAdd(now(), interval);
  // Only the repeat interval is raised to the minimum. With an interval of 0 the first firing is
  // due at once and the next 100,000 ns later.
  slot.interval = std::max(interval, minimumRepeatNanos);
  slot.timerAction = std::move(action);
  enqueue(index);
  return timerIdOf(index, slot.generation);
}

void SimRunLoop::invalidate(TimerId timer) {
  if (timer == 0) return;
  const std::uint64_t low = timer & 0xFFFFFFFFu;
  if (low == 0 || low > slots_.size()) return;
  const auto index = static_cast<std::uint32_t>(low - 1);
  Slot& slot = slots_[index];
  // Slots are reused, so an old id may point at a slot that now holds other work; its generation
  // then no longer matches.
  if (!slot.isTimer || slot.generation != static_cast<std::uint32_t>(timer >> 32)) return;
  if (slot.state == Slot::State::pending) {
    heaps_[heapIndex(slot.modes)].remove(index);
    releaseSlot(index);
  } else if (slot.state == Slot::State::running) {
    slot.cancelled = true;  // freed once its action returns
  }
}

bool SimRunLoop::isTimerValid(TimerId timer) const {
  const std::uint64_t low = timer & 0xFFFFFFFFu;
  if (low == 0 || low > slots_.size()) return false;
  const Slot& slot = slots_[low - 1];
  return slot.isTimer && slot.generation == static_cast<std::uint32_t>(timer >> 32) &&
         slot.state != Slot::State::free && !slot.cancelled &&
         (slot.state == Slot::State::pending || slot.repeats);
}

std::size_t SimRunLoop::pendingCount() const {
  return pending_;
}

void SimRunLoop::discardPending() {
  for (std::uint32_t index = 0; index < slots_.size(); ++index) {
    if (slots_[index].state != Slot::State::pending) continue;
    for (DueHeap& heap : heaps_) heap.remove(index);
    releaseSlot(index);
  }
}

void SimRunLoop::async(std::function<void()> block) {
  asyncAfter(0.0, std::move(block));
}

void SimRunLoop::asyncAfter(double seconds, std::function<void()> block) {
  const std::uint32_t index = acquireSlot();
  Slot& slot = slots_[index];
  slot.isTimer = false;
  // Blocks go into the common heap, so they run during event tracking too.
  slot.modes = run_loop_modes::common;
  slot.due = saturatingAdd(now(), nanosFromSeconds(seconds));
  slot.block = std::move(block);
  enqueue(index);
}

std::uint32_t SimRunLoop::acquireSlot() {
  std::uint32_t index;
  if (!freeSlots_.empty()) {
    index = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    slots_.emplace_back();
    index = static_cast<std::uint32_t>(slots_.size() - 1);
  }
  Slot& slot = slots_[index];
  slot.repeats = false;
  slot.cancelled = false;
  // The sequence settles ties between equal due times. A repeating timer keeps its number for
  // life, so it goes ahead of items scheduled after it that fall due at the same moment.
  slot.sequence = nextSequence_++;
  return index;
}

void SimRunLoop::enqueue(std::uint32_t index) {
  Slot& slot = slots_[index];
  slot.state = Slot::State::pending;
  ++pending_;
  heaps_[heapIndex(slot.modes)].push({slot.due, slot.sequence, index});
}

void SimRunLoop::releaseSlot(std::uint32_t index) {
  Slot& slot = slots_[index];
  // Captures are destroyed last: a destructor may call back into the loop.
  std::function<void(TimerId)> action = std::move(slot.timerAction);
  std::function<void()> block = std::move(slot.block);
  // A moved-from std::function may still hold something, so both are emptied explicitly.
  slot.timerAction = nullptr;
  slot.block = nullptr;
  // A running slot was already taken off the count by runTop.
  if (slot.state == Slot::State::pending) --pending_;
  slot.state = Slot::State::free;
  // Makes every id handed out for this slot so far stale.
  ++slot.generation;
  freeSlots_.push_back(index);
}

// Compares the top entries of the heaps the current mode may run: earlier due time first, then
// lower sequence. Gives null when none has an entry.
DueHeap* SimRunLoop::nextRunnable() {
  DueHeap* best = nullptr;
  for (std::size_t i = 0; i < 3; ++i) {
    DueHeap& heap = heaps_[i];
    if (heap.empty() || !heapRunsIn(i, mode_)) continue;
    if (best == nullptr) {
      best = &heap;
      continue;
    }
    const DueHeap::Entry& a = heap.top();
    const DueHeap::Entry& b = best->top();
    if (a.due < b.due || (a.due == b.due && a.sequence < b.sequence)) best = &heap;
  }
  return best;
}

std::optional<std::uint64_t> SimRunLoop::nextDue() {
  DueHeap* heap = nextRunnable();
  if (heap == nullptr) return std::nullopt;
  return heap->top().due;
}

void SimRunLoop::runTop(DueHeap& heap) {
  const DueHeap::Entry entry = heap.top();
  // Popped before the action runs, because the action may push entries onto this same heap and
  // change its top.
  heap.pop();
  const std::uint32_t index = entry.slot;
  // Deque elements never move, so the slot and its action stay put while the action schedules
  // more work.
  Slot& slot = slots_[index];
  slot.state = Slot::State::running;
  --pending_;
  clock_.setUptime(entry.due);
  if (!slot.isTimer) {
    slot.block();
    releaseSlot(index);
    return;
  }
  slot.timerAction(timerIdOf(index, slot.generation));
  if (!slot.repeats || slot.cancelled) {
    releaseSlot(index);
    return;
  }
  // The next firing keeps the original schedule; firings missed meanwhile are merged into the
  // one that just ran.
  const std::uint64_t current = now();
  // With due 100, interval 50 and the clock at 260, the plain next time of 150 has passed. (260 -
  // 100) / 50 gives 3, so next becomes 100 + 4 * 50 = 300, the first scheduled time after now.
  std::uint64_t next = saturatingAdd(slot.due, slot.interval);
  if (next <= current) {
    const std::uint64_t missed = (current - slot.due) / slot.interval;
    next = saturatingAdd(slot.due, (missed + 1) * slot.interval);
  }
  slot.due = next;
  enqueue(index);
}

bool SimRunLoop::runDueItems() {
  bool ran = false;
  // The heap is chosen afresh each time, since an action may schedule, invalidate or switch the
  // mode.
  while (DueHeap* heap = nextRunnable()) {
    if (heap->top().due > now()) break;
    runTop(*heap);
    ran = true;
  }
  return ran;
}

void SimRunLoop::runDue() {
  bool progressed = true;
  while (progressed) {
    progressed = !sources_.empty() && pollSources(0, -1).sourcesRan;
    // runDueItems stands first so that it runs even when a source did. The loop ends only after a
    // round in which neither ran anything, so a block that always queues another without delay
    // keeps it going.
    progressed = runDueItems() || progressed;
  }
}

void SimRunLoop::advance(std::uint64_t nanos) {
  const std::uint64_t target = saturatingAdd(now(), nanos);
  if (!clock_.isVirtual()) {
    serveUntil(target);
    return;
  }
  while (true) {
    // Sources are polled before each item, so work a callback schedules up to the target still
    // takes its turn by due time.
    if (!sources_.empty()) pollSources(0, -1);
    DueHeap* heap = nextRunnable();
    if (heap == nullptr || heap->top().due > target) break;
    runTop(*heap);
  }
  // The clock reaches the target even if the last item was due earlier; runDue then serves
  // descriptors that have become readable since.
  clock_.setUptime(target);
  runDue();
}

void SimRunLoop::serveUntil(std::uint64_t deadline) {
  // The flag is not cleared here; the next waitUntilReadable clears it and reports the
  // interruption.
  while (!interrupted_) {
    runDue();
    const std::uint64_t current = now();
    if (current >= deadline) return;
    std::uint64_t wake = deadline;
    if (const auto due = nextDue()) wake = std::min(wake, *due);
    if (pollSources(wake > current ? wake - current : 0, -1).failed) return;
  }
}

SimRunLoop::WaitResult SimRunLoop::waitUntilReadable(int fd) {
  while (true) {
    if (interrupted_) {
      interrupted_ = false;
      return WaitResult::interrupted;
    }
    runDue();
    // Something runDue ran may have called interrupt; going on to poll could then sleep with the
    // request unseen.
    if (interrupted_) continue;
    std::optional<std::uint64_t> timeout;
    // In virtual time the timeout stays empty, so the poll waits for a descriptor however long
    // that takes.
    if (!clock_.isVirtual()) {
      if (const auto due = nextDue()) {
        const std::uint64_t current = now();
        timeout = *due > current ? *due - current : 0;
      }
    }
    const PollResult polled = pollSources(timeout, fd);
    if (polled.extraReady) return WaitResult::readable;
    if (polled.failed) return WaitResult::failed;
  }
}

SourceId SimRunLoop::addDescriptorSource(int fd, std::function<void()> onReadable) {
  auto source = std::make_unique<Source>();
  source->id = nextSourceId_++;
  source->fd = fd;
  source->onReadable = std::move(onReadable);
  const SourceId id = source->id;
  sources_.push_back(std::move(source));
  return id;
}

void SimRunLoop::removeDescriptorSource(SourceId id) {
  for (auto& source : sources_) {
    if (source->id == id) source->removed = true;
  }
  // During a dispatch the source is only marked, since its callback may be the one running;
  // pollSources erases it afterwards.
  if (dispatching_ == 0) {
    std::erase_if(sources_, [](const auto& source) { return source->removed; });
  }
}

SimRunLoop::PollResult SimRunLoop::pollSources(std::optional<std::uint64_t> timeoutNanos,
                                               int extraFd) {
  PollResult result;
  // A source's callback that turns the loop again polls only the extra descriptor: the outer
  // dispatch still owns the list of ready sources.
  const std::size_t polled = dispatching_ == 0 ? sources_.size() : 0;
  pollFds_.resize(polled + 1);
  for (std::size_t i = 0; i < polled; ++i) {
    // ppoll skips negative descriptors, so a removed source keeps its place and the indexes still
    // match sources_. The same holds for an extraFd of -1.
    pollFds_[i] = {sources_[i]->removed ? -1 : sources_[i]->fd, POLLIN, 0};
  }
  pollFds_.back() = {extraFd, POLLIN, 0};
  timespec timeout{};
  if (timeoutNanos) {
    // 1,500,000,000 ns becomes 1 s and 500,000,000 ns; the cap keeps the seconds small enough for
    // time_t.
    const std::uint64_t nanos = std::min(*timeoutNanos, farFuture);
    timeout.tv_sec = static_cast<time_t>(nanos / 1'000'000'000u);
    timeout.tv_nsec = static_cast<long>(nanos % 1'000'000'000u);
  }
  const int count =
      ::ppoll(pollFds_.data(), pollFds_.size(), timeoutNanos ? &timeout : nullptr, nullptr);
  if (count < 0) {
    // A signal is not a failure: the result stays empty and the calling loop goes round again,
    // where it checks for an interrupt.
    result.failed = errno != EINTR;
    return result;
  }
  if (count == 0) return result;
  result.extraReady = extraFd >= 0 && pollFds_.back().revents != 0;

  readySources_.clear();
  for (std::size_t i = 0; i < polled; ++i) {
    const short events = pollFds_[i].revents;
    if (events == 0 || sources_[i]->removed) continue;
    // An error or hang-up without data would poll ready forever: the source gets one last call.
    const bool last = (events & POLLIN) == 0;
    readySources_.push_back({sources_[i]->id, last});
  }
  ++dispatching_;
  for (const ReadySource& ready : readySources_) {
    for (const auto& source : sources_) {
      if (source->id != ready.id) continue;
      // An earlier callback in this round may have removed this source, which must then not be
      // called.
      if (!source->removed) {
        source->onReadable();
        if (ready.last) source->removed = true;
        result.sourcesRan = true;
      }
      break;
    }
  }
  --dispatching_;
  if (dispatching_ == 0) {
    std::erase_if(sources_, [](const auto& source) { return source->removed; });
  }
  return result;
}

}  // namespace touchmute::sim
