/*
 * Builds fake input devices and runs a daemon against them in virtual time. The device helpers
 * return a description paired with time-stamped events, taken from a recording or generated.
 * PadScript generates such events by hand, remembering the last value sent so that repeats are
 * dropped. The harness joins these through one clock: a test adds devices to the host, calls
 * start, then advances with runUntil, while log and monitor lines collect in vectors that the test
 * inspects.
 */
#include "tests/linux_daemon/daemon_harness.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/linux/recording_file.h"
#include "touchpad/input_codes.h"

namespace touchmute::daemon::testing {

TemporaryDirectory::TemporaryDirectory() {
  // mkdtemp overwrites the X characters in place, so the pattern must be a writable string and not
  // a literal.
  std::string pattern =
      (std::filesystem::temp_directory_path() / "touchmuted-test-XXXXXX").string();
  path_ = ::mkdtemp(pattern.data());
}

TemporaryDirectory::~TemporaryDirectory() {
  // With an error code, remove_all reports a filesystem failure there instead of throwing out of
  // the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

DeviceInfo touchpadInfo(const std::string& devnode, const std::string& name,
                        const char* integration) {
  DeviceInfo info{
      devnode, name, "isa0060/serio1/input0", {{"ID_INPUT", "1"}, {"ID_INPUT_TOUCHPAD", "1"}}, {}};
  // A null integration leaves the property out altogether, which stands for a device udev says
  // nothing about.
  if (integration != nullptr) info.properties["ID_INPUT_TOUCHPAD_INTEGRATION"] = integration;
  return info;
}

DeviceInfo keyboardInfo(const std::string& devnode, const std::string& name) {
  return DeviceInfo{devnode,
                    name,
                    "usb-0000:00:14.0-1/input0",
                    {{"ID_INPUT", "1"}, {"ID_INPUT_KEY", "1"}, {"ID_INPUT_KEYBOARD", "1"}},
                    {}};
}

FakeDeviceSpec synapticsPad(const std::string& devnode, const std::string& recording,
                            std::int64_t startUs) {
  const std::string base = std::string(recordings) + "/touchpads/SynPS2 Synaptics TouchPad";
  // An empty recording name selects the plain ".events" file, and "button-rpress" selects
  // ".button-rpress.events". Both share the one ".desc" file.
  const linux_input::TouchpadRecording pad = linux_input::readTouchpad(
      base + (recording.empty() ? "" : "." + recording) + ".events", base + ".desc");
  FakeDeviceSpec spec{touchpadInfo(devnode, pad.description.name), pad.description,
                      pad.recording.events};
  // One shift for all events keeps the gaps between them. With a first event at 5'000'000 and
  // startUs 1'001'000'000, each moves by 996'000'000. A nonzero startUs needs a recording with at
  // least one event.
  const std::int64_t shift = startUs == 0 ? 0 : startUs - spec.events.front().timeUs;
  for (touchpad::InputEvent& e : spec.events) e.timeUs += shift;
  return spec;
}

FakeDeviceSpec typingKeyboard(const std::string& devnode, const std::string& name,
                              const std::vector<std::int64_t>& timesUs, std::uint16_t code) {
  FakeDeviceSpec spec{keyboardInfo(devnode, name), {}, {}};
  spec.description.name = name;
  // In evdev the bits under the syn type list the event types a device supports, so key must be
  // set there as well as the code itself.
  spec.description.codes[touchpad::ev::syn].set(touchpad::ev::key);
  spec.description.codes[touchpad::ev::key].set(code);
  for (const std::int64_t t : timesUs) {
    for (const auto& [at, value] : {std::pair{t, 1}, std::pair{t + 30'000, 0}}) {
      spec.events.push_back({at, touchpad::ev::key, code, value});
      spec.events.push_back({at, touchpad::ev::syn, touchpad::syn::report, 0});
    }
  }
  // Keys typed less than 30 ms apart overlap: times 0 and 20'000 generate 0, 30'000, 20'000,
  // 50'000. Sorting restores time order, and stability keeps each report behind the key event it
  // closes.
  std::stable_sort(spec.events.begin(), spec.events.end(),
                   [](const auto& a, const auto& b) { return a.timeUs < b.timeUs; });
  return spec;
}

touchpad::DeviceDescription madePad(int slots, bool semiMt) {
  namespace abs = touchpad::abs;
  namespace btn = touchpad::btn;
  touchpad::DeviceDescription pad;
  pad.name = slots == 0 ? "Made Pad Without Slots" : "Made Pad";
  pad.bustype = 0x11;
  pad.vendor = 0x2;
  pad.product = 0x7;
  pad.properties.set(touchpad::prop::pointer);
  pad.properties.set(touchpad::prop::buttonPad);
  if (semiMt) pad.properties.set(touchpad::prop::semiMt);
  pad.codes[touchpad::ev::syn].set(touchpad::ev::key);
  pad.codes[touchpad::ev::syn].set(touchpad::ev::abs);
  for (const std::uint16_t code :
       {btn::left, btn::toolFinger, btn::touch, btn::toolDoubleTap, btn::toolTripleTap})
    pad.codes[touchpad::ev::key].set(code);
  const auto axis = [&](std::uint16_t code, std::int32_t min, std::int32_t max) {
    pad.codes[touchpad::ev::abs].set(code);
    pad.axes[code] = touchpad::AbsAxis{0, min, max, 0, 0, 0};
  };
  axis(abs::x, 1472, 5472);
  axis(abs::y, 1408, 4448);
  axis(abs::pressure, 0, 255);
  axis(abs::toolWidth, 0, 15);
  // The axis helper starts every value at 0, which lies below the minimum of x and y, so both are
  // moved to their minimum.
  pad.axes[abs::x].value = 1472;
  pad.axes[abs::y].value = 1408;
  if (slots > 0) {
    // The maximum is the highest slot index, not the count: five slots give 0 to 4.
    axis(abs::mtSlot, 0, slots - 1);
    axis(abs::mtPositionX, 1472, 5472);
    axis(abs::mtPositionY, 1408, 4448);
    axis(abs::mtTrackingId, 0, 65535);
  }
  return pad;
}

// Starts from the state the description gives, so the first frame holds only differences from it.
// There is room for at least one finger, which lets a pad without slots use slot 0.
PadScript::PadScript(const touchpad::DeviceDescription& pad)
    : slotted_(pad.slotCount() > 0),
      selected_(pad.axes[touchpad::abs::mtSlot].value),
      fingers_(static_cast<std::size_t>(std::max(pad.slotCount(), 1))) {
  // Only axes are seeded. A first touch at x 1472 on madePad therefore sends no x event, whereas a
  // key code is sent the first time even when its value is 0.
  for (std::uint16_t code = 0; code < touchpad::abs::mtSlot; ++code)
    if (pad.has(touchpad::ev::abs, code)) values_[{touchpad::ev::abs, code}] = pad.axes[code].value;
}

void PadScript::set(std::uint16_t type, std::uint16_t code, std::int32_t value) {
  const auto known = values_.find({type, code});
  if (known != values_.end() && known->second == value) return;
  values_[{type, code}] = value;
  events.push_back({timeUs_, type, code, value});
}

void PadScript::slotValue(int slot, std::uint16_t code, std::int32_t value) {
  const auto known = slotValues_.find({slot, code});
  // Tracking ids skip the duplicate check, so every down and up is announced. Returning here,
  // before the slot is compared, also keeps an unchanged value from naming a slot for nothing.
  if (code != touchpad::abs::mtTrackingId && known != slotValues_.end() && known->second == value)
    return;
  slotValues_[{slot, code}] = value;
  // A multitouch value belongs to the slot named last, so the slot event has to come before it.
  if (slot != selected_) {
    events.push_back({timeUs_, touchpad::ev::abs, touchpad::abs::mtSlot, slot});
    selected_ = slot;
  }
  events.push_back({timeUs_, touchpad::ev::abs, code, value});
}

// Closes a frame by deriving the single-touch state from all fingers. With no finger down, x and y
// keep their last values while pressure and touch drop to 0.
void PadScript::report() {
  namespace btn = touchpad::btn;
  int count = 0;
  const Finger* first = nullptr;
  for (const Finger& f : fingers_) {
    if (!f.down) continue;
    ++count;
    if (first == nullptr) first = &f;
  }
  if (first != nullptr) {
    set(touchpad::ev::abs, touchpad::abs::x, first->x);
    set(touchpad::ev::abs, touchpad::abs::y, first->y);
  }
  set(touchpad::ev::abs, touchpad::abs::pressure, count > 0 ? 40 : 0);
  set(touchpad::ev::key, btn::touch, count > 0 ? 1 : 0);
  set(touchpad::ev::key, btn::toolFinger, count == 1 ? 1 : 0);
  set(touchpad::ev::key, btn::toolDoubleTap, count == 2 ? 1 : 0);
  events.push_back({timeUs_, touchpad::ev::syn, touchpad::syn::report, 0});
}

// On madePad(2, false), a first down in slot 1 at 2000, 2000 sends slot 1, tracking id 1 and both
// positions, then x, y, pressure 40, touch 1, toolFinger 1, toolDoubleTap 0 and the report. A slot
// outside the pad throws from at().
PadScript& PadScript::down(std::int64_t timeUs, int slot, std::int32_t x, std::int32_t y) {
  timeUs_ = timeUs;
  fingers_.at(static_cast<std::size_t>(slot)) = Finger{true, x, y};
  if (slotted_) {
    slotValue(slot, touchpad::abs::mtTrackingId, nextId_++);
    slotValue(slot, touchpad::abs::mtPositionX, x);
    slotValue(slot, touchpad::abs::mtPositionY, y);
  }
  report();
  return *this;
}

// Sends no tracking id, so on a slotted pad the finger must already be down for this to continue a
// contact.
PadScript& PadScript::move(std::int64_t timeUs, int slot, std::int32_t x, std::int32_t y) {
  timeUs_ = timeUs;
  fingers_.at(static_cast<std::size_t>(slot)) = Finger{true, x, y};
  if (slotted_) {
    slotValue(slot, touchpad::abs::mtPositionX, x);
    slotValue(slot, touchpad::abs::mtPositionY, y);
  }
  report();
  return *this;
}

PadScript& PadScript::up(std::int64_t timeUs, int slot) {
  timeUs_ = timeUs;
  // Only the flag is cleared. If slots 0 and 1 are down and 0 lifts, report() moves x and y to the
  // finger in slot 1.
  fingers_.at(static_cast<std::size_t>(slot)).down = false;
  if (slotted_) slotValue(slot, touchpad::abs::mtTrackingId, -1);
  report();
  return *this;
}

PadScript& PadScript::button(std::int64_t timeUs, std::uint16_t code, bool down) {
  timeUs_ = timeUs;
  set(touchpad::ev::key, code, down ? 1 : 0);
  report();
  return *this;
}

// settings needs the path of directory, and log writes to logLines. Members are built in
// declaration order, so the header must keep each pair in that order.
DaemonHarness::DaemonHarness(std::int64_t startUs)
    : settings(directory.path() + "/settings.json"),
      log([this](Log::Level, std::string_view line) { logLines.emplace_back(line); }, true) {
  clock.setNow(startUs);
}

DaemonHarness::~DaemonHarness() {
  // The daemon goes first, while the loop, host, clock, settings and log it was given still exist,
  // as does the harness its monitor callback captures.
  daemon.reset();
}

void DaemonHarness::start(const std::string& touchpadName) {
  daemon = std::make_unique<Daemon>(loop, host, clock, settings, log, touchpadName);
  // Set before start(), so that lines sent during startup are collected too.
  daemon->setMonitor([this](std::string_view line) { monitorLines.emplace_back(line); });
  daemon->start();
  runReady();
}

void DaemonHarness::runReady() {
  host.tick();
  // Bounded, so that a handler that never stops being ready fails the test instead of
  // hanging it.
  for (int round = 0; round < 100000 && loop.runOnce(0) > 0; ++round) {
  }
}

void DaemonHarness::runUntil(std::int64_t timeUs) {
  runReady();
  for (;;) {
    std::optional<std::int64_t> next = host.nextEventUs();
    // Only a deadline later than now counts. One already reached could not move the clock, and
    // choosing it would repeat this loop forever. With now 100, an event at 500 and a deadline at
    // 300, the next stop is 300.
    if (const auto deadline = clock.deadline(); deadline && *deadline > clock.nowUs())
      next = std::min(next.value_or(*deadline), *deadline);
    // A moment exactly at timeUs is still run.
    if (!next || *next > timeUs) break;
    clock.setNow(*next);
    runReady();
  }
  // Time never goes back: a timeUs already past leaves the clock where it is.
  if (clock.nowUs() < timeUs) clock.setNow(timeUs);
  runReady();
}

bool DaemonHarness::logged(const std::string& part) const {
  return std::any_of(logLines.begin(), logLines.end(),
                     [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

}  // namespace touchmute::daemon::testing
