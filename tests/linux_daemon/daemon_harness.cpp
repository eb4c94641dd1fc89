#include "tests/linux_daemon/daemon_harness.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/linux/recording_file.h"
#include "touchpad/input_codes.h"

namespace touchmute::daemon::testing {

TemporaryDirectory::TemporaryDirectory() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "touchmuted-test-XXXXXX").string();
  path_ = ::mkdtemp(pattern.data());
}

TemporaryDirectory::~TemporaryDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

DeviceInfo touchpadInfo(const std::string& devnode, const std::string& name,
                        const char* integration) {
  DeviceInfo info{
      devnode, name, "isa0060/serio1/input0", {{"ID_INPUT", "1"}, {"ID_INPUT_TOUCHPAD", "1"}}, {}};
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
  const linux_input::TouchpadRecording pad = linux_input::readTouchpad(
      base + (recording.empty() ? "" : "." + recording) + ".events", base + ".desc");
  FakeDeviceSpec spec{touchpadInfo(devnode, pad.description.name), pad.description,
                      pad.recording.events};
  const std::int64_t shift = startUs == 0 ? 0 : startUs - spec.events.front().timeUs;
  for (touchpad::InputEvent& e : spec.events) e.timeUs += shift;
  return spec;
}

FakeDeviceSpec typingKeyboard(const std::string& devnode, const std::string& name,
                              const std::vector<std::int64_t>& timesUs, std::uint16_t code) {
  FakeDeviceSpec spec{keyboardInfo(devnode, name), {}, {}};
  spec.description.name = name;
  spec.description.codes[touchpad::ev::syn].set(touchpad::ev::key);
  spec.description.codes[touchpad::ev::key].set(code);
  for (const std::int64_t t : timesUs) {
    for (const auto& [at, value] : {std::pair{t, 1}, std::pair{t + 30'000, 0}}) {
      spec.events.push_back({at, touchpad::ev::key, code, value});
      spec.events.push_back({at, touchpad::ev::syn, touchpad::syn::report, 0});
    }
  }
  std::stable_sort(spec.events.begin(), spec.events.end(),
                   [](const auto& a, const auto& b) { return a.timeUs < b.timeUs; });
  return spec;
}

DaemonHarness::DaemonHarness(std::int64_t startUs)
    : settings(directory.path() + "/settings.json"),
      log([this](Log::Level, std::string_view line) { logLines.emplace_back(line); }, true) {
  clock.setNow(startUs);
}

DaemonHarness::~DaemonHarness() {
  daemon.reset();
}

void DaemonHarness::start(const std::string& touchpadName) {
  daemon = std::make_unique<Daemon>(loop, host, clock, settings, log, touchpadName);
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
    if (const auto deadline = clock.deadline(); deadline && *deadline > clock.nowUs())
      next = std::min(next.value_or(*deadline), *deadline);
    if (!next || *next > timeUs) break;
    clock.setNow(*next);
    runReady();
  }
  if (clock.nowUs() < timeUs) clock.setNow(timeUs);
  runReady();
}

bool DaemonHarness::logged(const std::string& part) const {
  return std::any_of(logLines.begin(), logLines.end(),
                     [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

}  // namespace touchmute::daemon::testing
