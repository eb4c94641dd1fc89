/*
 * Rebuilds a touchpad's state from its events. stateBeforeStream scans the whole stream to infer
 * what was already down, and PadTracker starts from that and applies one frame per advance call,
 * returning copies of the state before and after. Frames must come in stream order with
 * consecutive indexes, because restarts are recognised by the distance between frame indexes. The
 * tracker keeps a reference to the description, which must outlive it.
 */
#include "tests/touchpad_checker/pad_tracker.h"

#include <algorithm>

#include "tests/touchpad_checker/frames.h"
#include "touchpad/input_codes.h"

namespace touchmute::touchpad_checker {

namespace ev = touchpad::ev;
namespace abs = touchpad::abs;
namespace btn = touchpad::btn;

// Covers 0x30 to 0x3f. ABS_MT_SLOT (0x2f) lies just below, so callers test for it separately.
bool isSlotCode(std::uint16_t type, std::uint16_t code) {
  return type == ev::abs && code >= kFirstSlotCode && code < kFirstSlotCode + kSlotCodes;
}

bool isFingerKey(std::uint16_t code) {
  return code == btn::touch || toolFingers(code) > 0;
}

int PadState::presentSlots() const {
  return static_cast<int>(
      std::count_if(slots.begin(), slots.end(), [](const PadSlot& s) { return s.present; }));
}

int fingerCount(const DeviceDescription& pad, const PadState& state) {
  // The highest bit wins: with the bits for 2 and 3 fingers both set, the count is 3.
  for (int n = 5; n >= 1; --n) {
    if (state.tools & (1u << (n - 1))) return n;
  }
  bool anyTool = false;
  for (int n = 1; n <= 5; ++n) anyTool = anyTool || pad.has(ev::key, toolCode(n));
  // A pad that has such keys but holds none down counts 0 fingers, even while its slots show
  // contacts.
  if (anyTool) return 0;
  return std::max(state.presentSlots(), state.touch ? 1 : 0);
}

// With 2 slots, 3 fingers give 1 slotless contact; with no slots and BTN_TOUCH down, 3 fingers
// give 2.
int slotlessCount(const DeviceDescription& pad, bool touch, int fingers) {
  const int slots = pad.slotCount();
  if (slots == 0) return touch ? std::max(0, fingers - 1) : 0;
  return std::max(0, fingers - slots);
}

namespace {

int initialSlot(const DeviceDescription& pad) {
  const int slots = pad.slotCount();
  const int value = pad.axes[abs::mtSlot].value;
  return value >= 0 && value < slots ? value : 0;
}

// The code must be a BTN_TOOL_* one: for others n is 0 and the shift would be by -1. Both callers
// check this first.
void applyTool(PadState& state, std::uint16_t code, std::int32_t value) {
  const int n = toolFingers(code);
  const auto bit = static_cast<std::uint8_t>(1u << (n - 1));
  state.tools = value ? (state.tools | bit) : (state.tools & static_cast<std::uint8_t>(~bit));
}

}  // namespace

PadState stateBeforeStream(const DeviceDescription& pad, std::span<const InputEvent> events) {
  PadState state;
  const int slots = pad.slotCount();
  state.slots.resize(static_cast<std::size_t>(slots));
  state.currentSlot = initialSlot(pad);
  std::vector<bool> slotSeen(static_cast<std::size_t>(slots), false);
  std::bitset<0x300> keySeen;
  int slot = state.currentSlot;
  for (const InputEvent& e : events) {
    if (e.type == ev::abs && e.code == abs::mtSlot) {
      if (e.value >= 0 && e.value < slots) slot = e.value;
    } else if (isSlotCode(e.type, e.code) && slots > 0) {
      const auto s = static_cast<std::size_t>(slot);
      // A slot's first event alone decides; later ones describe contacts within the stream.
      if (slotSeen[s]) continue;
      slotSeen[s] = true;
      // A first event that is a tracking id of 0 or more means the slot was empty. Position data
      // or an id of -1 means a contact was already there.
      if (e.code != abs::mtTrackingId || e.value < 0) {
        state.slots[s].present = true;
        state.slots[s].id = kUnknownId;
        state.slots[s].beganUs = kBeforeStreamUs;
      }
    } else if (e.type == ev::key && e.code < 0x300 && !keySeen.test(e.code)) {
      keySeen.set(e.code);
      if (e.value != 0) continue;
      if (e.code == btn::touch) {
        state.touch = true;
      } else if (toolFingers(e.code) > 0) {
        applyTool(state, e.code, 1);
      } else {
        state.buttons.set(e.code);
      }
    }
  }
  // Needs the finished touch and tool bits, so it runs after the scan. The serials start at 0
  // here, and advance carries on from slotlessSerials.
  const int slotless = slotlessCount(pad, state.touch, fingerCount(pad, state));
  for (int n = 0; n < slotless; ++n) state.slotless.push_back({kBeforeStreamUs, n});
  state.slotlessSerials = slotless;
  return state;
}

PadTracker::PadTracker(const DeviceDescription& pad, std::span<const InputEvent> stream)
    : pad_(pad), slots_(pad.slotCount()), state_(stateBeforeStream(pad, stream)) {}

PadFrame PadTracker::advance(std::span<const InputEvent> frame, std::size_t frameIndex) {
  PadFrame result;
  result.before = state_;
  result.slotOfEvent.assign(frame.size(), -1);
  const std::int64_t timeUs = frame.empty() ? 0 : frame.back().timeUs;
  std::uint64_t begunSlots = 0;

  for (std::size_t i = 0; i < frame.size(); ++i) {
    const InputEvent& e = frame[i];
    if (e.type == ev::abs && e.code == abs::mtSlot) {
      if (e.value >= 0 && e.value < slots_) state_.currentSlot = e.value;
      result.slotOfEvent[i] = state_.currentSlot;
    } else if (isSlotCode(e.type, e.code) && slots_ > 0) {
      const int s = state_.currentSlot;
      result.slotOfEvent[i] = s;
      PadSlot& slot = state_.slots[static_cast<std::size_t>(s)];
      if (e.code == abs::mtTrackingId) {
        // A change from id 7 straight to id 9, with no -1 between, ends contact 7 here and begins
        // 9 below. A repeated id does neither and keeps the contact's age.
        if (slot.present && slot.id != e.value) {
          result.endedSlots |= 1ull << s;
          slot.restartable = true;
          slot.endedFrame = frameIndex;
          slot.endedBeganUs = slot.beganUs;
          slot.present = false;
        }
        if (e.value >= 0 && !(slot.present && slot.id == e.value)) {
          slot.present = true;
          slot.id = e.value;
          slot.beganUs = timeUs;
          begunSlots |= 1ull << s;
        }
        if (e.value < 0) slot.id = -1;
      }
      slot.values[e.code - kFirstSlotCode] = e.value;
    } else if (e.type == ev::key && e.code < 0x300) {
      if (e.code == btn::touch) {
        // A repeated press keeps the time of the first, so the age runs from the rise.
        if (e.value != 0 && !state_.touch) state_.touchBeganUs = timeUs;
        state_.touch = e.value != 0;
      } else if (toolFingers(e.code) > 0) {
        applyTool(state_, e.code, e.value);
      } else {
        state_.buttons.set(e.code, e.value != 0);
      }
    }
  }

  // A restart: the count stays above the slots at the end and at the new begin, within the
  // same frame or the next two.
  const int fingers = fingerCount(pad_, state_);
  const bool aboveSlots = slots_ > 0 && fingers > slots_;
  for (int s = 0; s < slots_; ++s) {
    PadSlot& slot = state_.slots[static_cast<std::size_t>(s)];
    // An end in this frame stays open for a restart just when the count is still above the slots.
    // This comes before the begin check so that an end and a begin in one frame are handled too.
    if (slot.restartable && slot.endedFrame == frameIndex && (result.endedSlots >> s & 1)) {
      slot.restartable = aboveSlots;
    }
    // With 2 slots and 3 fingers, a slot that ends in frame 10 and begins again in frame 12 takes
    // back its old begin time. Frame 12 is also where an unused chance expires, so the begin has
    // to be tested first.
    if ((begunSlots >> s & 1) && slot.restartable && aboveSlots &&
        frameIndex - slot.endedFrame <= 2) {
      slot.beganUs = slot.endedBeganUs;
      slot.restartable = false;
    } else if (slot.restartable && frameIndex - slot.endedFrame >= 2) {
      slot.restartable = false;
    }
  }

  const int slotlessBefore = static_cast<int>(state_.slotless.size());
  const int slotlessAfter = slotlessCount(pad_, state_.touch, fingers);
  for (int n = slotlessBefore; n < slotlessAfter; ++n) {
    state_.slotless.push_back({timeUs, state_.slotlessSerials++});
  }
  if (slotlessAfter < slotlessBefore) {
    // Drops the newest fingers, at the back, and leaves the older ones their ages. Going from 2 to
    // 1 sets slotlessEnded to 1; a finger added later gets a fresh serial, not the dropped one's.
    state_.slotless.resize(static_cast<std::size_t>(slotlessAfter));
    result.slotlessEnded = slotlessBefore - slotlessAfter;
  }
  // Compares the two ends of the frame, so a release and a press within one frame is no fall.
  result.touchFell = result.before.touch && !state_.touch;
  result.after = state_;
  return result;
}

}  // namespace touchmute::touchpad_checker
