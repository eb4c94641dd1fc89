// A min-heap of run-loop items ordered by due time, then by the order they were scheduled, that
// can also remove an item from its middle. Storage grows only when more items are pending than
// ever before, so rescheduling a timer on every key press allocates nothing.
#pragma once

#include <cstdint>
#include <vector>

namespace touchmute::sim {

class DueHeap final {
 public:
  struct Entry {
    std::uint64_t due = 0;
    std::uint64_t sequence = 0;
    std::uint32_t slot = 0;
  };

  DueHeap() = default;
  DueHeap(const DueHeap&) = delete;
  DueHeap& operator=(const DueHeap&) = delete;

  bool empty() const { return entries_.empty(); }
  const Entry& top() const { return entries_.front(); }

  // `slot` must not be in the heap already.
  void push(Entry entry);
  void pop();
  // Removes the slot's entry; a slot that is not in the heap is ignored.
  void remove(std::uint32_t slot);
  bool contains(std::uint32_t slot) const;

 private:
  static constexpr std::uint32_t absent = 0xFFFFFFFFu;

  static bool before(const Entry& a, const Entry& b) {
    return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
  }
  void place(std::size_t at, const Entry& entry);
  void siftUp(std::size_t at);
  void siftDown(std::size_t at);
  void removeAt(std::size_t at);

  std::vector<Entry> entries_;
  std::vector<std::uint32_t> positionOfSlot_;
};

}  // namespace touchmute::sim
