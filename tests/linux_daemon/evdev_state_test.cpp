// The pad read with one plain read() a wake-up: what the reader was told, kept event by event,
// and the resync after SYN_DROPPED, which must take a reader from what it was told to what the
// kernel holds, ending a replaced contact before its successor begins.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/linux/daemon/evdev_state.h"

namespace touchmute::daemon::testing {
namespace {

using touchpad::InputEvent;

struct Event {
  std::uint16_t type;
  std::uint16_t code;
  std::int32_t value;
  bool operator==(const Event&) const = default;
};

constexpr int slotCode(unsigned code) {
  return static_cast<int>(code - EvdevSnapshot::firstSlotCode);
}

// A two-slot pad, slot 0 selected, nothing touching.
EvdevSnapshot idlePad() {
  EvdevSnapshot s;
  s.slots.assign(2, EvdevSnapshot::emptySlot());
  return s;
}

void touch(EvdevSnapshot& s, std::size_t slot, int id, int x) {
  s.slots[slot][slotCode(ABS_MT_TRACKING_ID)] = id;
  s.slots[slot][slotCode(ABS_MT_POSITION_X)] = x;
  s.keys.set(BTN_TOUCH);
  s.abs[ABS_X] = x;
}

std::vector<Event> plain(const std::vector<InputEvent>& events) {
  std::vector<Event> out;
  for (const InputEvent& e : events) out.push_back({e.type, e.code, e.value});
  return out;
}

struct ResyncCase {
  std::string name;
  std::function<void(EvdevSnapshot& told, EvdevSnapshot& now)> set;
  std::vector<Event> expected;
};

TEST(EvdevState, ResyncTakesTheReaderToTheKernelsState) {
  const Event syn{EV_SYN, SYN_REPORT, 0};
  const std::vector<ResyncCase> cases = {
      {"nothing changed",
       [](EvdevSnapshot& told, EvdevSnapshot& now) {
         touch(told, 0, 5, 100);
         now = told;
       },
       {}},
      {"the finger held through, moved",
       [](EvdevSnapshot& told, EvdevSnapshot& now) {
         touch(told, 0, 5, 100);
         now = told;
         touch(now, 0, 5, 200);
       },
       {{EV_ABS, ABS_X, 200}, {EV_ABS, ABS_MT_POSITION_X, 200}, syn}},
      {"lifted inside",
       [](EvdevSnapshot& told, EvdevSnapshot& now) {
         touch(told, 0, 5, 100);
         now = idlePad();
         now.abs[ABS_X] = 100;
         now.slots[0][slotCode(ABS_MT_POSITION_X)] = 100;
       },
       {{EV_ABS, ABS_MT_TRACKING_ID, -1}, syn, {EV_KEY, BTN_TOUCH, 0}, syn}},
      {"lifted and put down again: the old contact ends in a frame of its own",
       [](EvdevSnapshot& told, EvdevSnapshot& now) {
         touch(told, 0, 5, 100);
         now = told;
         touch(now, 0, 6, 300);
       },
       {{EV_ABS, ABS_MT_TRACKING_ID, -1},
        syn,
        {EV_ABS, ABS_X, 300},
        {EV_ABS, ABS_MT_TRACKING_ID, 6},
        {EV_ABS, ABS_MT_POSITION_X, 300},
        syn}},
      {"a second finger in another slot, which stays selected",
       [](EvdevSnapshot& told, EvdevSnapshot& now) {
         touch(told, 0, 5, 100);
         now = told;
         touch(now, 1, 9, 400);
         now.abs[ABS_X] = 100;
         now.slot = 1;
       },
       {{EV_ABS, ABS_MT_SLOT, 1},
        {EV_ABS, ABS_MT_TRACKING_ID, 9},
        {EV_ABS, ABS_MT_POSITION_X, 400},
        syn}},
      {"only the selected slot changed",
       [](EvdevSnapshot& told, EvdevSnapshot& now) {
         touch(told, 0, 5, 100);
         touch(told, 1, 9, 400);
         told.slot = 1;
         now = told;
         now.slot = 0;
       },
       {{EV_ABS, ABS_MT_SLOT, 0}, syn}},
      {"a contact in slot 1 replaced while slot 0 is selected",
       [](EvdevSnapshot& told, EvdevSnapshot& now) {
         touch(told, 0, 5, 100);
         touch(told, 1, 9, 400);
         told.abs[ABS_X] = 100;
         now = told;
         touch(now, 1, 10, 500);
         now.abs[ABS_X] = 100;
       },
       {{EV_ABS, ABS_MT_SLOT, 1},
        {EV_ABS, ABS_MT_TRACKING_ID, -1},
        syn,
        {EV_ABS, ABS_MT_TRACKING_ID, 10},
        {EV_ABS, ABS_MT_POSITION_X, 500},
        {EV_ABS, ABS_MT_SLOT, 0},
        syn}},
      {"a button released",
       [](EvdevSnapshot& told, EvdevSnapshot& now) {
         told.keys.set(BTN_LEFT);
         now = idlePad();
       },
       {{EV_KEY, BTN_LEFT, 0}, syn}},
  };
  for (const ResyncCase& c : cases) {
    EvdevSnapshot told = idlePad();
    EvdevSnapshot now = idlePad();
    c.set(told, now);
    EvdevState state(told);
    std::vector<InputEvent> out;
    state.resync(now, 1234, out);
    EXPECT_EQ(plain(out), c.expected) << c.name;
    EXPECT_EQ(state.told(), now) << c.name;
    for (const InputEvent& e : out) EXPECT_EQ(e.timeUs, 1234) << c.name;
    // A reader told the same as before the drop reaches the kernel's state from these frames.
    EvdevState reader(told);
    for (const InputEvent& e : out) reader.apply(e);
    EXPECT_EQ(reader.told(), now) << c.name;
  }
}

TEST(EvdevState, AnAxisValueAlreadyToldIsNotPassedOnAgainAKeyAlwaysIs) {
  EvdevSnapshot start = idlePad();
  touch(start, 0, 5, 100);
  EvdevState state(start);
  struct Step {
    Event event;
    bool passed;
  };
  // What the kernel queued again after a resync had read it into the state: the same id, the
  // same position. Then real news, and events that never repeat a state. A key always passes:
  // EVIOCGKEY takes queued key events away unseen, and the release of a press never read must
  // still reach the daemon.
  const std::vector<Step> steps = {
      {{EV_ABS, ABS_MT_TRACKING_ID, 5}, false},
      {{EV_ABS, ABS_MT_POSITION_X, 100}, false},
      {{EV_KEY, BTN_TOUCH, 1}, true},
      {{EV_KEY, KEY_LEFTSHIFT, 0}, true},
      {{EV_ABS, ABS_X, 100}, false},
      {{EV_ABS, ABS_MT_POSITION_X, 101}, true},
      {{EV_ABS, ABS_MT_SLOT, 1}, true},
      {{EV_ABS, ABS_MT_POSITION_X, 101}, true},  // slot 1's, not slot 0's
      {{EV_ABS, ABS_MT_POSITION_X, 101}, false},
      {{EV_KEY, KEY_A, 1}, true},
      {{EV_KEY, KEY_A, 2}, true},
      {{EV_MSC, MSC_TIMESTAMP, 7}, true},
      {{EV_SYN, SYN_REPORT, 0}, true},
      {{EV_SYN, SYN_REPORT, 0}, true},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Event& e = steps[i].event;
    EXPECT_EQ(state.apply(InputEvent{0, e.type, e.code, e.value}), steps[i].passed) << "step " << i;
  }
  EXPECT_EQ(state.told().slots[1][slotCode(ABS_MT_POSITION_X)], 101);
  EXPECT_EQ(state.told().slot, 1);
}

}  // namespace
}  // namespace touchmute::daemon::testing
