/*
 * Wraps the filter's state in a small public class and prepares what that state starts from. The
 * constructor derives the pad's fixed traits from its description, and startLive() then seeds what
 * the pad and the clone each hold, kept apart so that differences between them can be seen. After
 * that, keys, frames, settings and the stop are handed to State, which appends its output to the
 * caller's vector. advanceTo() writes the filter's own frames that fall before the next input, so
 * it has to run ahead of that input.
 */
#include "touchpad/touchpad_filter.h"

#include <algorithm>

#include "touchpad/filter_state.h"

namespace touchmute::touchpad {

using namespace filtering;

namespace {

// The clone of a pad with slots advertises ABS_MT_TOOL_TYPE up to MT_TOOL_PALM, so a palm mark
// always has an axis to land on.
DeviceDescription cloneOf(const DeviceDescription& pad) {
  DeviceDescription clone = pad;
  if (pad.slotCount() > 0) {
    clone.codes[ev::syn].set(ev::abs);
    clone.codes[ev::abs].set(abs::mtToolType);
    AbsAxis& tool = clone.axes[abs::mtToolType];
    // An axis the pad lacks starts blank, whatever its entry held; one it has keeps its range, and
    // only a maximum below 2 is raised, so 1 becomes 2 and 15 stays 15.
    if (!pad.has(ev::abs, abs::mtToolType)) tool = AbsAxis{};
    if (tool.maximum < mt_tool::palm) tool.maximum = mt_tool::palm;
  }
  return clone;
}

}  // namespace

DeviceDescription freshCloneDescription(const DeviceDescription& pad) {
  DeviceDescription clone = cloneOf(pad);
  if (clone.has(ev::abs, abs::mtSlot)) clone.axes[abs::mtSlot].value = 0;
  return clone;
}

// Members initialise in declaration order, and several here read slotTotal, so it must be declared
// before them. A pad without slots still gets one Slot, so slots is never empty.
TouchpadFilter::State::State(const DeviceDescription& padDescription,
                             const TouchpadSettings& initial)
    : clone(cloneOf(padDescription)),
      settings(initial),
      slotTotal(std::clamp(padDescription.slotCount(), 0, maxSlots)),
      slotted(slotTotal > 0),
      freezable(slotTotal == 0 || padDescription.hasProperty(prop::semiMt)),
      buttonPad(padDescription.hasProperty(prop::buttonPad)),
      topButtonPad(padDescription.hasProperty(prop::topButtonPad)),
      maxTool([&] {
        // The highest advertised entry wins, as i only grows: entries 0 and 2 give 3, none gives
        // 0.
        int highest = 0;
        for (std::size_t i = 0; i < toolCodes.size(); ++i) {
          if (padDescription.has(ev::key, toolCodes[i])) highest = static_cast<int>(i) + 1;
        }
        return highest;
      }()),
      topStripEnd([&] {
        const AbsAxis& y = padDescription.axes[slotTotal > 0 ? abs::mtPositionY : abs::y];
        // With minimum 0 and resolution 12 the strip ends at 120; an axis reporting no resolution
        // counts as 1 and ends at 10.
        return y.minimum + 10 * (y.resolution == 0 ? 1 : y.resolution);
      }()),
      slots(static_cast<std::size_t>(std::max(slotTotal, 1))),
      scanY(slots.size()),
      scanDown(slots.size()) {
  if (slotted) {
    // A selection outside the slots falls back to 0, because the slot number indexes slots.
    const std::int32_t first = padDescription.axes[abs::mtSlot].value;
    padSlot = cloneSlot = (first >= 0 && first < slotTotal) ? first : 0;
  }
}

TouchpadFilter::TouchpadFilter(const DeviceDescription& pad, const TouchpadSettings& settings)
    : state_(std::make_unique<State>(pad, settings)) {}

// Defined here, where State is complete, as unique_ptr needs in order to delete it.
TouchpadFilter::~TouchpadFilter() = default;

void TouchpadFilter::key(int keyboard, const InputEvent& event) {
  state_->key(keyboard, event);
}

void TouchpadFilter::openWindow(std::int64_t timeUs, std::int64_t lengthUs) {
  state_->openWindow(timeUs, lengthUs);
}

void TouchpadFilter::startLive(const TypingKeys& keys, const DeviceDescription& cloneAsMade,
                               std::span<const SlotValue> padSlots) {
  State& s = *state_;
  s.typing = keys;
  // advanceTo() heeds quiet only while quietKnown is set, so an answer from before the new keys is
  // dropped.
  s.quietKnown = false;
  // The single-touch axes, which the pad does not send again while they stay the same: the
  // pad's as the filter was made from it, at the grab, and the clone's as it was made.
  for (std::uint16_t code = 0; code < stCount; ++code) {
    if (!s.clone.has(ev::abs, code) || !cloneAsMade.has(ev::abs, code)) continue;
    s.padAbs[code] = s.clone.axes[code].value;
    s.cloneAbs[code] = cloneAsMade.axes[code].value;
    s.padAbsKnown.set(code);
    s.cloneAbsKnown.set(code);
    if (s.padAbs[code] != s.cloneAbs[code]) s.singleTouchSeedPending = true;
  }
  if (!s.slotted) return;
  const std::int32_t selected = cloneAsMade.axes[abs::mtSlot].value;
  // The pad may stand on slot 3 while the clone stands on 0; selectSlot() compares against this
  // value to decide whether a slot event is needed.
  s.cloneSlot = selected >= 0 && selected < s.slotTotal ? selected : 0;
  for (Slot& slot : s.slots) {
    // Nothing touches the pad: every slot is known to be empty.
    slot.idSeen = true;
    for (int i = 0; i < mtCount; ++i) {
      const auto code = static_cast<std::uint16_t>(mtFirst + i);
      if (code == abs::mtTrackingId || !cloneAsMade.has(ev::abs, code)) continue;
      slot.clone[static_cast<std::size_t>(i)] = 0;
      slot.cloneKnown |= 1u << i;
    }
  }
  for (const SlotValue& v : padSlots) {
    // Slot and code both index arrays, so entries out of range are skipped.
    if (v.slot < 0 || v.slot >= s.slotTotal || v.code <= abs::mtSlot || v.code >= abs::count ||
        v.code == abs::mtTrackingId)
      continue;
    Slot& slot = s.slots[static_cast<std::size_t>(v.slot)];
    const int i = mtIndex(v.code);
    slot.pad[static_cast<std::size_t>(i)] = v.value;
    slot.padKnown |= 1u << i;
  }
}

void TouchpadFilter::frame(std::span<const InputEvent> events, std::vector<InputEvent>& out) {
  state_->frame(events, out);
}

std::optional<std::int64_t> TouchpadFilter::nextDeadlineUs() const {
  if (state_->stopped) return std::nullopt;
  return state_->nextDeadline();
}

void TouchpadFilter::advanceTo(std::int64_t timeUs, std::vector<InputEvent>& out) {
  if (state_->stopped || (state_->quietKnown && state_->quiet != Quiet::no)) return;
  // The deadline is asked for again after each frame, so ownFrame() must clear or move it for the
  // loop to end. With deadlines at 100 and 250 and timeUs 250, only the first is written.
  for (auto due = state_->nextDeadline(); due && *due < timeUs; due = state_->nextDeadline()) {
    state_->ownFrame(*due, out);
  }
}

void TouchpadFilter::changeSettings(std::int64_t timeUs, const TouchpadSettings& settings) {
  state_->changeSettings(timeUs, settings);
}

void TouchpadFilter::stop(std::vector<InputEvent>& out) {
  state_->stop(out);
}

// The reference points into State, as those of typing() and counters() do, and lasts only as long
// as the filter.
const DeviceDescription& TouchpadFilter::cloneDescription() const {
  return state_->clone;
}

const TypingKeys& TouchpadFilter::typing() const {
  return state_->typing;
}

const FilterCounters& TouchpadFilter::counters() const {
  return state_->counters;
}

}  // namespace touchmute::touchpad
