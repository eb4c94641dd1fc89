/*
 * Feeds one filter with pad frames and timed inputs in a single time order and collects its output
 * as text. mergedInputs puts keyboard files and scripted inputs into one sorted list on the pad's
 * clock; runReplay walks the pad's events and applies the inputs due before each frame. The filter
 * appends to a shared buffer, which is turned into text and emptied after each step. The order of
 * calls matters: the filter is advanced to a moment before it gets that moment's key, change or
 * frame, and it is stopped once at the end.
 */
#include "platform/linux/replay/replay.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "platform/linux/evemu_writer.h"
#include "platform/linux/recording_file.h"
#include "touchpad/input_codes.h"
#include "touchpad/touchpad_filter.h"

namespace touchmute::linux_input {

namespace {

namespace tp = touchmute::touchpad;

// Something other than the pad that happens at a moment: a keyboard's key, or a change of
// setting from the command line.
struct TimedInput {
  std::int64_t timeUs = 0;
  // Counted across files, one number per device, with the synthetic keyboard last; a change of
  // setting does not use it.
  int keyboard = 0;
  tp::InputEvent key;
  // Null for a key. Otherwise it points into ReplayOptions::scripted, so the options must outlive
  // the list.
  const ScriptedInput* change = nullptr;
};

bool isModifier(std::uint16_t code) {
  switch (code) {
    case tp::key::leftCtrl:
    case tp::key::rightCtrl:
    case tp::key::leftShift:
    case tp::key::rightShift:
    case tp::key::leftAlt:
    case tp::key::rightAlt:
    case tp::key::leftMeta:
    case tp::key::rightMeta:
      return true;
    default:
      return false;
  }
}

// Runs `read` and turns an UnreadableFile into a CommandLineError that quotes the option and its
// value. A RecordingError passes through, as it already names its file and line.
template <typename Read>
auto readingAs(const std::string& option, const std::string& value, Read read) {
  try {
    return read();
  } catch (const UnreadableFile&) {
    throw CommandLineError(option + " " + value + ": a readable file");
  }
}

// The description file is read here only to see whether it opens, and the result is dropped.
// readTouchpad reads it again, so an UnreadableFile from that call is put down to --touchpad.
TouchpadRecording readPad(const ReplayOptions& options, bool descriptionOnly) {
  // Which of the two files failed to open decides the option named.
  if (options.touchpadDescription)
    readingAs("--touchpad-desc", *options.touchpadDescription,
              [&] { return readRecordingFile(*options.touchpadDescription); });
  return readingAs("--touchpad", options.touchpad, [&] {
    return readTouchpad(options.touchpad, options.touchpadDescription, descriptionOnly);
  });
}

// The keys of every keyboard file, placed by its offset, and the command line's keys and
// changes, in the order ties are broken: files in command-line order, then the synthetic
// keyboard, whose inputs keep their command-line order.
std::vector<TimedInput> mergedInputs(const ReplayOptions& options, std::int64_t padStart) {
  std::vector<TimedInput> inputs;
  std::vector<TimedInput> downFromStart;
  int keyboard = 0;
  for (const KeyboardFile& file : options.keyboards) {
    const std::vector<Recording> devices =
        readingAs("--keyboard", file.argument, [&] { return readKeyboards(file.path); });
    // One shift for the whole file keeps its devices in step with each other. With the pad
    // starting at 5,000,000, an offset of 200,000 and a file whose earliest event is at 1,000,000,
    // the shift is 4,200,000 and that event lands at 5,200,000. front() needs each device to have
    // events, the earliest first.
    std::int64_t fileStart = std::numeric_limits<std::int64_t>::max();
    for (const Recording& device : devices)
      fileStart = std::min(fileStart, device.events.front().timeUs);
    const std::int64_t shift = padStart + file.offsetUs - fileStart;
    for (const Recording& device : devices) {
      // A modifier whose first event is its release was held from the start.
      std::map<std::uint16_t, bool> seen;
      for (const tp::InputEvent& event : device.events) {
        if (event.type != tp::ev::key) continue;
        tp::InputEvent shifted = event;
        shifted.timeUs += shift;
        // Only a key's first event on this device counts: a release that follows a recorded press
        // adds nothing.
        if (!seen.contains(event.code)) {
          seen[event.code] = true;
          if (event.value == 0 && isModifier(event.code)) {
            tp::InputEvent press = shifted;
            press.value = 1;
            downFromStart.push_back({0, keyboard, press, nullptr});
          }
        }
        inputs.push_back({shifted.timeUs, keyboard, shifted, nullptr});
      }
      ++keyboard;
    }
  }
  for (const ScriptedInput& scripted : options.scripted) {
    TimedInput input{padStart + scripted.timeUs, keyboard, {}, nullptr};
    if (scripted.kind == ScriptedInput::Kind::setting) {
      input.change = &scripted;
    } else {
      input.key = tp::InputEvent{input.timeUs, tp::ev::key, scripted.code, scripted.value};
    }
    inputs.push_back(input);
  }
  std::stable_sort(inputs.begin(), inputs.end(),
                   [](const TimedInput& a, const TimedInput& b) { return a.timeUs < b.timeUs; });
  // The held modifiers go down before anything else happens.
  const std::int64_t start = inputs.empty() ? padStart : std::min(padStart, inputs.front().timeUs);
  for (TimedInput& press : downFromStart) press.timeUs = press.key.timeUs = start;
  // Inserted after the sort and timed no later than the other inputs, so the list stays in time
  // order and these presses lead even on a tie.
  inputs.insert(inputs.begin(), downFromStart.begin(), downFromStart.end());
  return inputs;
}

}  // namespace

ReplayRun runReplay(const ReplayOptions& options) {
  const TouchpadRecording pad = readPad(options, false);
  const std::vector<tp::InputEvent>& events = pad.recording.events;
  const std::int64_t padStart = events.front().timeUs;
  const std::vector<TimedInput> inputs = mergedInputs(options, padStart);

  // Changes made at or before the first event are the settings the replay starts with.
  tp::TouchpadSettings settings = options.settings;
  std::size_t next = 0;
  for (const TimedInput& input : inputs) {
    if (input.change != nullptr && input.timeUs <= padStart)
      settings = withChange(settings, *input.change);
  }

  tp::TouchpadFilter filter(pad.description, settings);
  ReplayRun run;
  std::vector<tp::InputEvent> out;
  const auto flush = [&] {
    for (const tp::InputEvent& event : out) appendEvemuEvent(run.output, event);
    out.clear();
  };
  const auto apply = [&](const TimedInput& input) {
    if (input.change != nullptr) {
      if (input.timeUs <= padStart) return;  // already in the starting settings
      // Each change builds on the settings the earlier ones left, so `settings` must be kept up to
      // date here.
      settings = withChange(settings, *input.change);
      filter.advanceTo(input.timeUs, out);
      filter.changeSettings(input.timeUs, settings);
    } else {
      filter.advanceTo(input.timeUs, out);
      filter.key(input.keyboard, input.key);
    }
    flush();
  };

  std::size_t frameStart = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const tp::InputEvent& event = events[i];
    // A frame runs from frameStart up to and including its SYN_REPORT. Inputs are compared with
    // the report's time, and one at exactly that time is applied before the frame.
    if (event.type != tp::ev::syn || event.code != tp::syn::report) continue;
    while (next < inputs.size() && inputs[next].timeUs <= event.timeUs) apply(inputs[next++]);
    filter.advanceTo(event.timeUs, out);
    filter.frame(std::span(events).subspan(frameStart, i + 1 - frameStart), out);
    flush();
    frameStart = i + 1;
  }
  // The replay ends with the last report: inputs timed after it have not been applied.
  filter.stop(out);
  flush();
  run.counters = filter.counters();
  return run;
}

// Uses the settings as the options give them; keyboard files are not read and scripted changes are
// not applied.
std::string cloneDescriptionText(const ReplayOptions& options) {
  const TouchpadRecording pad = readPad(options, true);
  const tp::TouchpadFilter filter(pad.description, options.settings);
  return evemuDescription(filter.cloneDescription());
}

std::string summaryLine(const tp::FilterCounters& c) {
  return "frames in=" + std::to_string(c.framesIn) + " out=" + std::to_string(c.framesOut) +
         "; contacts seen=" + std::to_string(c.contactsSeen) +
         " hidden=" + std::to_string(c.contactsHidden) +
         " palmed=" + std::to_string(c.contactsPalmed) +
         "; presses seen=" + std::to_string(c.pressesSeen) +
         " swallowed=" + std::to_string(c.pressesSwallowed);
}

}  // namespace touchmute::linux_input
