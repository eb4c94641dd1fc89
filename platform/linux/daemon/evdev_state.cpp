#include "platform/linux/daemon/evdev_state.h"

namespace touchmute::daemon {

using touchpad::InputEvent;

namespace {

constexpr unsigned trackingId = ABS_MT_TRACKING_ID - EvdevSnapshot::firstSlotCode;

bool isSlotCode(unsigned code) {
  return code >= EvdevSnapshot::firstSlotCode && code < ABS_CNT;
}

}  // namespace

bool EvdevState::apply(const InputEvent& e) {
  if (e.type == EV_KEY && e.code < KEY_CNT) {
    // Always passed on: asking the kernel for the keys held (EVIOCGKEY, as the modifier check
    // and the grab do) takes the key events still queued away from this reader unseen, so a
    // release may come for a press never read.
    told_.keys.set(e.code, e.value != 0);
    return true;
  }
  if (e.type != EV_ABS || e.code >= ABS_CNT) return true;
  if (e.code == ABS_MT_SLOT) {
    told_.slot = e.value;
    return true;
  }
  std::int32_t* held = nullptr;
  if (!isSlotCode(e.code)) {
    held = &told_.abs[e.code];
  } else if (told_.slot >= 0 && static_cast<std::size_t>(told_.slot) < told_.slots.size()) {
    held =
        &told_.slots[static_cast<std::size_t>(told_.slot)][e.code - EvdevSnapshot::firstSlotCode];
  }
  if (held == nullptr) return true;
  if (*held == e.value) return false;
  *held = e.value;
  return true;
}

void EvdevState::resync(const EvdevSnapshot& now, std::int64_t timeUs,
                        std::vector<InputEvent>& out) {
  const auto push = [&](std::uint16_t type, unsigned code, std::int32_t value) {
    out.push_back(InputEvent{timeUs, type, static_cast<std::uint16_t>(code), value});
  };
  int slot = told_.slot;
  const auto select = [&](std::size_t s) {
    if (slot == static_cast<int>(s)) return;
    slot = static_cast<int>(s);
    push(EV_ABS, ABS_MT_SLOT, slot);
  };
  const std::size_t slots = std::min(told_.slots.size(), now.slots.size());

  // An id that changed is a contact that ended, in a frame of its own, before the one that
  // begins its successor: an end and a begin in one slot in one frame would read as neither.
  bool ended = false;
  for (std::size_t s = 0; s < slots; ++s) {
    std::int32_t& id = told_.slots[s][trackingId];
    if (id < 0 || id == now.slots[s][trackingId]) continue;
    select(s);
    push(EV_ABS, ABS_MT_TRACKING_ID, -1);
    id = -1;
    ended = true;
  }
  if (ended) push(EV_SYN, SYN_REPORT, 0);

  const std::size_t start = out.size();
  for (unsigned code = 0; code < KEY_CNT; ++code)
    if (told_.keys.test(code) != now.keys.test(code))
      push(EV_KEY, code, now.keys.test(code) ? 1 : 0);
  for (unsigned code = 0; code < ABS_MT_SLOT; ++code)
    if (told_.abs[code] != now.abs[code]) push(EV_ABS, code, now.abs[code]);
  for (std::size_t s = 0; s < slots; ++s) {
    const EvdevSnapshot::Slot& was = told_.slots[s];
    const EvdevSnapshot::Slot& is = now.slots[s];
    // The id first, as the kernel sends a new contact.
    if (was[trackingId] != is[trackingId]) {
      select(s);
      push(EV_ABS, ABS_MT_TRACKING_ID, is[trackingId]);
    }
    for (unsigned c = 0; c < EvdevSnapshot::slotCodes; ++c) {
      if (c == trackingId || was[c] == is[c]) continue;
      select(s);
      push(EV_ABS, EvdevSnapshot::firstSlotCode + c, is[c]);
    }
  }
  if (slots > 0 && slot != now.slot) push(EV_ABS, ABS_MT_SLOT, now.slot);
  if (out.size() > start) push(EV_SYN, SYN_REPORT, 0);
  told_ = now;
}

}  // namespace touchmute::daemon
