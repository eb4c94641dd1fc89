// Shared by the Linux layer's tests: where the real recordings are, small pads described in
// code, recordings planted in a temporary directory in either format, and the replay run
// in-process with its output read back.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/evemu_reader.h"
#include "platform/linux/evemu_writer.h"
#include "platform/linux/replay/replay.h"
#include "platform/linux/replay/replay_options.h"
#include "tests/unit/file_bytes.h"
#include "tests/unit/sim_temp_dir.h"
#include "touchpad/device_description.h"
#include "touchpad/input_codes.h"

namespace touchmute::linux_input::testing {

namespace tp = touchmute::touchpad;

// The directory comes from a macro that the build must define as a string.
inline std::string recordings() {
  return TOUCHMUTE_RECORDINGS_DIR;
}
// The pad's files share one name and differ in the suffix: ".desc" is its description,
// ".button-rpress.events" one of its recordings.
inline std::string synaptics(const std::string& suffix) {
  return recordings() + "/touchpads/SynPS2 Synaptics TouchPad" + suffix;
}
inline std::string lenovoKeyboard() {
  return recordings() +
         "/keyboards/Lenovo ThinkPad Compact USB Keyboard with TrackPoint.keyboard.events";
}

// A clickpad with `slots` slots (0: none), BTN_TOUCH, one to four fingers and a left button.
inline tp::DeviceDescription smallPad(int slots) {
  tp::DeviceDescription pad;
  pad.name = "Small Pad";
  pad.bustype = 0x11;
  pad.properties.set(tp::prop::pointer);
  pad.properties.set(tp::prop::buttonPad);
  // The bits under EV_SYN say which event types the device has, not which EV_SYN codes.
  // libinputRecord relies on this when it picks the types to write.
  pad.codes[tp::ev::syn].set(tp::ev::key);
  pad.codes[tp::ev::syn].set(tp::ev::abs);
  for (std::uint16_t code : {tp::btn::left, tp::btn::touch, tp::btn::toolFinger,
                             tp::btn::toolDoubleTap, tp::btn::toolTripleTap, tp::btn::toolQuadTap})
    pad.codes[tp::ev::key].set(code);
  // Sets the code's bit and its range together, so no axis is advertised without its limits. Each
  // axis starts at 0, with no fuzz or flat.
  const auto axis = [&](std::uint16_t code, int max, int res) {
    pad.codes[tp::ev::abs].set(code);
    pad.axes[code] = tp::AbsAxis{0, 0, max, 0, 0, res};
  };
  axis(tp::abs::x, 1000, 10);
  axis(tp::abs::y, 800, 10);
  // Slots count from 0, so two slots give a maximum of 1. With none, all four multitouch axes are
  // left out, which is what makes the pad slotless.
  if (slots > 0) {
    axis(tp::abs::mtSlot, slots - 1, 0);
    axis(tp::abs::mtPositionX, 1000, 10);
    axis(tp::abs::mtPositionY, 800, 10);
    axis(tp::abs::mtTrackingId, 65535, 0);
  }
  return pad;
}

// A keyboard: keys below BTN_MISC, no BTN_TOUCH.
inline tp::DeviceDescription smallKeyboard() {
  tp::DeviceDescription keyboard;
  keyboard.name = "Small Keyboard";
  keyboard.bustype = 0x03;
  keyboard.codes[tp::ev::syn].set(tp::ev::key);
  // Covers codes 1 to 127, among them the letters and modifiers the tests type, such as 30 for
  // KEY_A and 42 for KEY_LEFTSHIFT.
  for (std::uint16_t code = 1; code < 0x80; ++code) keyboard.codes[tp::ev::key].set(code);
  return keyboard;
}

// Counts newlines, so a last line without one is not counted. For text that ends in a newline the
// result is also the number of its last line.
inline int lineCount(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  return lines;
}

// `libinput record`'s layout for one device, its events one frame a list item.
inline std::string libinputRecord(const tp::DeviceDescription& device,
                                  const std::vector<tp::InputEvent>& events) {
  std::string out =
      "version: 1\nndevices: 1\nlibinput:\n  version: \"1.22.0\"\n  git: \"unknown\"\n"
      "system:\n  os: \"debian:12\"\n  kernel: \"6.1.0\"\ndevices:\n- node: /dev/input/event5\n"
      "  evdev:\n    # Name: " +
      device.name + "\n    name: \"" + device.name + "\"\n";
  out += "    id: [" + std::to_string(device.bustype) + ", " + std::to_string(device.vendor) +
         ", " + std::to_string(device.product) + ", " + std::to_string(device.version) + "]\n";
  out += "    codes:\n";
  for (std::uint16_t type = 0; type < tp::ev::count; ++type) {
    // EV_SYN is always written; another type only if the device has its bit.
    if (type != tp::ev::syn && !device.codes[tp::ev::syn].test(type)) continue;
    out += "      " + std::to_string(type) + ": [";
    // Empty before the first number and a comma after it, so the list has no stray separator.
    const char* sep = "";
    for (std::uint16_t code = 0; code <= tp::maxCode(type); ++code) {
      // For EV_SYN the codes 0 to 3 are written outright, since the description's bits there stand
      // for event types.
      if (type == tp::ev::syn ? code < 4 : device.has(type, code)) {
        out += sep + std::to_string(code);
        sep = ", ";
      }
    }
    out += "] # type\n";
  }
  out += "    absinfo:\n";
  for (std::uint16_t code = 0; code < tp::abs::count; ++code) {
    if (!device.has(tp::ev::abs, code)) continue;
    const tp::AbsAxis& a = device.axes[code];
    // The order is minimum, maximum, fuzz, flat, resolution.
    out += "      " + std::to_string(code) + ": [" + std::to_string(a.minimum) + ", " +
           std::to_string(a.maximum) + ", " + std::to_string(a.fuzz) + ", " +
           std::to_string(a.flat) + ", " + std::to_string(a.resolution) + "]\n";
  }
  out += "    properties: [";
  const char* sep = "";
  for (std::size_t p = 0; p < tp::prop::count; ++p) {
    if (device.properties.test(p)) {
      out += sep + std::to_string(p);
      sep = ", ";
    }
  }
  out += "]\n  hid: []\n  udev:\n    properties:\n    - ID_INPUT=1\n  events:\n";
  out += "  # Current time is 12:00:00\n";
  // True while a frame's list item is being filled. The first event after a SYN_REPORT starts a
  // new item, and the rest of the frame goes under it.
  bool open = false;
  for (const tp::InputEvent& e : events) {
    if (!open) out += "  - evdev:\n";
    open = true;
    char line[96];
    // Splits microseconds into seconds and remainder: 10030000 becomes 10 and 30000. The padding
    // matters, because the refusal tests search for these lines literally, as in "[  0,    100,
    // 3,  57,       7]".
    std::snprintf(line, sizeof line, "    - [%3lld, %6lld, %3d, %3d, %7d] # comment\n",
                  static_cast<long long>(e.timeUs / 1'000'000),
                  static_cast<long long>(e.timeUs % 1'000'000), e.type, e.code, e.value);
    out += line;
    // Closes the frame and puts a libinput item after it, so a reader has to step over entries
    // that are not evdev events.
    if (e.type == tp::ev::syn && e.code == tp::syn::report) {
      open = false;
      out += "  - libinput:\n    - {time: 0.0, type: POINTER_MOTION, delta: [1.0, 0.0]}\n";
    }
  }
  return out;
}

// Writes events only. A caller that needs a full recording puts evemuDescription in front.
inline std::string evemuEvents(const std::vector<tp::InputEvent>& events) {
  std::string out;
  for (const tp::InputEvent& e : events) appendEvemuEvent(out, e);
  return out;
}

// Runs the replay in-process on a command line.
inline ReplayRun replay(const std::vector<std::string>& args) {
  return runReplay(parseReplayOptions(args));
}

// The text comes from memory, so "output" takes the place of a file name.
inline std::vector<tp::InputEvent> eventsOf(const std::string& evemuText) {
  return readEvemu("output", evemuText).events;
}

// The arguments naming the Synaptics pad and one of its recordings (".button-rpress.events").
inline std::vector<std::string> synapticsArgs(const std::string& events) {
  return {"--touchpad", synaptics(events), "--touchpad-desc", synaptics(".desc")};
}

}  // namespace touchmute::linux_input::testing
