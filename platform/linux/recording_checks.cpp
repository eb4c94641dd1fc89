/*
 * Holds a recording to the rules that replaying it depends on, changing nothing. checkEvents()
 * tests the events in order against their types, codes, values, slots and times, then the end of
 * the last frame; checkTouchpadDescription() looks at the description alone. The first breach
 * throws a RecordingError with a line from the recording, so a normal return means that the checks
 * held.
 */
#include "platform/linux/recording_checks.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/linux/recording_error.h"
#include "touchpad/input_codes.h"

namespace touchmute::linux_input {

namespace {

namespace tp = touchmute::touchpad;

// Pads to at least two digits: 3 becomes 0x03 and 330 becomes 0x14a. The longest result, 0x and
// eight digits, fits the buffer.
std::string hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02x", value);
  return text;
}

}  // namespace

void checkEvents(const Recording& recording, const tp::DeviceDescription& device, bool allowEmpty) {
  const auto& events = recording.events;
  // Past this block the list has an event, which front() and back() below need. With no event to
  // point at, the refusal uses the recording's last line.
  if (events.empty()) {
    if (allowEmpty) return;
    throw RecordingError(recording.file, recording.lastLine, "at least one E: event");
  }
  const int slots = device.slotCount();
  // Starting from the first event's own time lets it pass. Equal times are accepted; only a step
  // back is refused.
  std::int64_t lastTime = events.front().timeUs;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const tp::InputEvent& e = events[i];
    const auto fail = [&](const std::string& expected) {
      throw RecordingError(recording.file, recording.eventLines[i], expected);
    };
    // The type is settled first, so maxCode() is asked only about known types.
    if (!tp::knownType(e.type)) fail("a known event type, not " + hex(e.type));
    if (e.code > tp::maxCode(e.type))
      fail("a code at most " + hex(tp::maxCode(e.type)) + " for type " + hex(e.type) + ", not " +
           hex(e.code));
    // The kernel's key values are 0 for release, 1 for press and 2 for repeat.
    if (e.type == tp::ev::key && (e.value < 0 || e.value > 2))
      fail("an EV_KEY value of 0, 1 or 2, not " + std::to_string(e.value));
    if (e.type == tp::ev::syn && e.code == tp::syn::dropped)
      fail("no SYN_DROPPED: a recording with lost events cannot be replayed");
    if (e.type == tp::ev::syn && e.code == tp::syn::mtReport)
      fail("multitouch protocol B; SYN_MT_REPORT is protocol A");
    if (e.type == tp::ev::abs && e.code >= tp::abs::mtSlot) {
      if (slots == 0) fail("no ABS_MT_* event on a device without slots");
      // With 5 slots the valid numbers are 0 to 4.
      if (e.code == tp::abs::mtSlot && (e.value < 0 || e.value >= slots))
        fail("a slot from 0 to " + std::to_string(slots - 1) + ", not " + std::to_string(e.value));
      // A tracking id of -1 marks the end of a contact, so it is the one negative value allowed.
      if (e.code == tp::abs::mtTrackingId && e.value < -1)
        fail("a tracking id of -1 or more, not " + std::to_string(e.value));
    }
    if (e.timeUs < lastTime) fail("a time no earlier than the event before");
    lastTime = e.timeUs;
  }
  // SYN_REPORT closes a frame, so a recording that stops without one has its last frame
  // incomplete.
  const tp::InputEvent& last = events.back();
  if (last.type != tp::ev::syn || last.code != tp::syn::report)
    throw RecordingError(recording.file, recording.eventLines.back(),
                         "a SYN_REPORT ending the last frame");
}

void checkTouchpadDescription(const Recording& from) {
  if (!from.description.has(tp::ev::key, tp::btn::touch))
    throw RecordingError(from.file, from.descriptionLine,
                         "a touchpad, which reports BTN_TOUCH (this device can only serve as a "
                         "keyboard)");
}

}  // namespace touchmute::linux_input
