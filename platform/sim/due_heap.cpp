/*
 * Keeps a binary heap in one array beside a reverse index from slot to array position, so an entry
 * can be removed by slot without a search. Whatever moves an entry must update the index with it,
 * or later removals would hit the wrong entry.
 */
#include "platform/sim/due_heap.h"

#include <utility>

namespace touchmute::sim {

void DueHeap::push(Entry entry) {
  // The index is as long as the highest slot seen plus one: pushing slot 5 first makes six
  // elements, the unused ones marked absent.
  if (entry.slot >= positionOfSlot_.size()) positionOfSlot_.resize(entry.slot + 1, absent);
  entries_.push_back(entry);
  positionOfSlot_[entry.slot] = static_cast<std::uint32_t>(entries_.size() - 1);
  siftUp(entries_.size() - 1);
}

void DueHeap::pop() {
  if (!entries_.empty()) removeAt(0);
}

void DueHeap::remove(std::uint32_t slot) {
  if (contains(slot)) removeAt(positionOfSlot_[slot]);
}

bool DueHeap::contains(std::uint32_t slot) const {
  return slot < positionOfSlot_.size() && positionOfSlot_[slot] != absent;
}

void DueHeap::place(std::size_t at, const Entry& entry) {
  entries_[at] = entry;
  positionOfSlot_[entry.slot] = static_cast<std::uint32_t>(at);
}

void DueHeap::siftUp(std::size_t at) {
  const Entry moving = entries_[at];
  while (at > 0) {
    const std::size_t parent = (at - 1) / 2;
    if (!before(moving, entries_[parent])) break;
    place(at, entries_[parent]);
    at = parent;
  }
  place(at, moving);
}

void DueHeap::siftDown(std::size_t at) {
  const Entry moving = entries_[at];
  const std::size_t size = entries_.size();
  while (true) {
    std::size_t child = 2 * at + 1;
    if (child >= size) break;
    // The earlier child has to move up, or it would end below a later one.
    if (child + 1 < size && before(entries_[child + 1], entries_[child])) ++child;
    if (!before(entries_[child], moving)) break;
    place(at, entries_[child]);
    at = child;
  }
  place(at, moving);
}

void DueHeap::removeAt(std::size_t at) {
  positionOfSlot_[entries_[at].slot] = absent;
  const std::size_t last = entries_.size() - 1;
  if (at != last) {
    const Entry moved = entries_[last];
    entries_.pop_back();
    place(at, moved);
    // The last entry may come from another branch and be due before its new parent. With due times
    // 1, 10, 2, 11, 12, 3, removing the 11 puts the 3 under the 10, so it must rise. At most one
    // of the two sifts moves it.
    siftDown(at);
    siftUp(positionOfSlot_[moved.slot]);
  } else {
    entries_.pop_back();
  }
}

}  // namespace touchmute::sim
