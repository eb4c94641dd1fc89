// The requests a user makes beyond status and set: a typing window opened to try a tap, the
// settings file read again with its mistakes told, a change that could not be saved, and the
// devices the daemon sees with why it skips some; and the pad's state as words of their own.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/linux_daemon/daemon_harness.h"

namespace touchmute::daemon::testing {
namespace {

constexpr std::int64_t t0 = 1'000'000'000;
const std::string padNode = "/dev/input/event5";

void writeText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

nlohmann::json answer(DaemonHarness& h, const std::string& request) {
  return nlohmann::json::parse(h.daemon->handle(request, asRoot).text);
}

// The recording's right-button click comes about a second after t0; a window opened by request
// before it swallows it for the request's own length, and the window setting has no say.
TEST(DaemonRequests, ATestWindowSwallowsAClickForItsOwnLength) {
  struct Case {
    const char* request;  // at t0 + 0.5 s, or nothing
    std::uint64_t swallowed;
  };
  for (const Case& c :
       {Case{"", 0}, Case{"test 5000", 1}, Case{"test 5s", 1}, Case{"test 100", 0}}) {
    SCOPED_TRACE(c.request);
    DaemonHarness h(t0);
    h.host.add(synapticsPad(padNode, "button-rpress", t0 + 1'000'000), false);
    h.start();
    h.runUntil(t0 + 500'000);
    if (*c.request != '\0') {
      EXPECT_EQ(answer(h, c.request)["ok"], true);
    }
    h.runUntil(t0 + 3'000'000);
    EXPECT_GT(h.daemon->counters().pressesSeen, 0u);
    EXPECT_EQ(h.daemon->counters().pressesSwallowed, c.swallowed);
  }
  DaemonHarness h(t0);
  h.start();
  for (const char* bad : {"test 50", "test 11s", "test soon"})
    EXPECT_NE(answer(h, bad).value("error", std::string()).find("test takes a length"),
              std::string::npos)
        << bad;
}

TEST(DaemonRequests, ReloadTellsWhereTheFileIsWrongAndKeepsTheSettings) {
  DaemonHarness h(t0);
  h.start();
  ASSERT_EQ(answer(h, "set windowMs 2000")["ok"], true);
  writeText(h.settings.path(), "{\n  \"enabled\": false,\n  \"windowMs\": \"forever\"\n}\n");
  const nlohmann::json refused = answer(h, "reload");
  EXPECT_NE(refused.value("error", std::string()).find("line 3, column 3: windowMs is not"),
            std::string::npos)
      << refused.dump();
  EXPECT_EQ(h.daemon->settings(), (touchpad::TouchpadSettings{true, 2000, true, true}));

  writeText(h.settings.path(), "{\"enabled\": \"off\", \"windowMs\": \"1.5s\"}");
  EXPECT_EQ(answer(h, "reload"), (nlohmann::json{{"ok", true}}));
  EXPECT_EQ(h.daemon->settings(), (touchpad::TouchpadSettings{false, 1500, true, true}));
}

TEST(DaemonRequests, AChangeThatCannotBeSavedHoldsAndSaysSo) {
  DaemonHarness h(t0);
  // A bad file that cannot be moved aside is never overwritten, so no change can be saved.
  const std::string path = h.settings.path();
  writeText(path, "not json");
  writeText(path + ".bad", "earlier");
  for (int n = 1; n < 100; ++n) writeText(path + ".bad." + std::to_string(n), "earlier");
  h.start();
  const nlohmann::json changed = answer(h, "set windowMs 750");
  EXPECT_EQ(changed["ok"], true);
  EXPECT_EQ(changed["saved"], false);
  EXPECT_NE(changed.value("saveError", std::string()).find("cannot write " + path),
            std::string::npos)
      << changed.dump();
  EXPECT_EQ(h.daemon->settings().windowMs, 750);
}

TEST(DaemonRequests, DevicesSaysWhichAreUsedAndWhyOthersAreNot) {
  DaemonHarness h(t0);
  const auto add = [&](const DeviceInfo& info) {
    FakeDeviceSpec spec = synapticsPad(info.devnode, "leftmove", t0 + 60'000'000);
    spec.info = info;
    h.host.add(spec, false);
  };
  add(touchpadInfo(padNode, "SynPS/2 Synaptics TouchPad"));
  add(touchpadInfo("/dev/input/event7", "Apple Magic Trackpad", "external"));
  add(keyboardInfo("/dev/input/event3", "AT Translated Set 2 keyboard"));
  DeviceInfo mouse = keyboardInfo("/dev/input/event12", "Gaming Mouse");
  mouse.properties.erase("ID_INPUT_KEYBOARD");
  mouse.properties["ID_INPUT_MOUSE"] = "1";
  add(mouse);
  h.start();
  h.runUntil(t0 + PadLifecycle::cloneSettleUs + 1);
  const nlohmann::json devices = answer(h, "devices")["devices"];
  const auto find = [&](const std::string& devnode) {
    for (const nlohmann::json& d : devices)
      if (d["devnode"] == devnode) return d;
    return nlohmann::json();
  };
  EXPECT_EQ(find(padNode)["used"], true);
  EXPECT_EQ(find("/dev/input/event3")["used"], true);
  EXPECT_EQ(find("/dev/input/event7")["used"], false);
  EXPECT_NE(find("/dev/input/event7").value("why", "").find("external"), std::string::npos);
  EXPECT_EQ(find("/dev/input/event12")["kind"], "keyboard");
  EXPECT_NE(find("/dev/input/event12").value("why", "").find("pointing device"), std::string::npos);
  // The clone is the daemon's own: never listed.
  for (const nlohmann::json& d : devices) EXPECT_EQ(d["name"].is_string(), true);
  EXPECT_EQ(devices.size(), 4u) << devices.dump();
}

TEST(DaemonRequests, ThePadsStateIsAWordWithItsReasonAndRetryApart) {
  DaemonHarness h(t0);
  h.host.add(synapticsPad(padNode, "leftmove", t0 + 100'000'000), false);
  h.host.device(padNode).grabbedByAnother = true;
  h.start();
  h.runUntil(t0 + 10'000'000);
  const nlohmann::json retrying = answer(h, "status")["touchpad"];
  EXPECT_EQ(retrying["state"], "retrying");
  EXPECT_NE(retrying.value("reason", "").find("cannot grab it: Device or resource busy"),
            std::string::npos);
  ASSERT_TRUE(retrying["retryInMs"].is_number());
  EXPECT_GT(retrying["retryInMs"].get<std::int64_t>(), 0);
  EXPECT_LE(retrying["retryInMs"].get<std::int64_t>(), 32'000);

  h.host.device(padNode).grabbedByAnother = false;
  h.runUntil(t0 + 60'000'000);
  const nlohmann::json grabbed = answer(h, "status")["touchpad"];
  EXPECT_EQ(grabbed["state"], "grabbed");
  EXPECT_TRUE(grabbed["reason"].is_null());
  EXPECT_TRUE(grabbed["retryInMs"].is_null());
}

// The touchpad and a keyboard left out are chosen as settings: the daemon follows the choice at
// once, keeps it in the settings file, and starts with it next time.
TEST(DaemonRequests, TheDevicesChosenAreFollowedAndKept) {
  const DeviceInfo internal = touchpadInfo(padNode, "SynPS/2 Synaptics TouchPad");
  const DeviceInfo external = touchpadInfo("/dev/input/event7", "Apple Magic Trackpad", "external");
  const DeviceInfo laptop = keyboardInfo("/dev/input/event3", "AT Translated Set 2 keyboard");
  const DeviceInfo pedal = keyboardInfo("/dev/input/event9", "USB Foot Pedal");
  const auto addAll = [&](DaemonHarness& h) {
    for (const DeviceInfo& info : {internal, external, laptop, pedal}) {
      FakeDeviceSpec spec = synapticsPad(info.devnode, "leftmove", t0 + 60'000'000);
      spec.info = info;
      h.host.add(spec, false);
    }
  };
  const std::int64_t settled = PadLifecycle::cloneSettleUs + 1;
  TemporaryDirectory kept;
  {
    DaemonHarness h(t0);
    addAll(h);
    h.start();
    h.runUntil(t0 + settled);
    ASSERT_TRUE(h.host.device(internal.devnode).grabbed);
    EXPECT_EQ(h.daemon->keyboardCount(), 2u);

    EXPECT_EQ(answer(h, "set touchpad Apple Magic Trackpad"), (nlohmann::json{{"ok", true}}));
    EXPECT_EQ(answer(h, "set leftOutKeyboard USB Foot Pedal"), (nlohmann::json{{"ok", true}}));
    h.runUntil(t0 + 2 * settled);
    EXPECT_FALSE(h.host.device(internal.devnode).grabbed);
    EXPECT_TRUE(h.host.device(external.devnode).grabbed);
    EXPECT_EQ(h.daemon->keyboardCount(), 1u);
    const nlohmann::json status = answer(h, "status");
    EXPECT_EQ(status["touchpadChosen"], "Apple Magic Trackpad");
    EXPECT_EQ(status["leftOutKeyboard"], "USB Foot Pedal");
    std::string error;
    DeviceChoice stored;
    std::ifstream in(h.settings.path());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(parseSettingsJson(text, error, &stored).has_value()) << error;
    EXPECT_EQ(stored, (DeviceChoice{"Apple Magic Trackpad", "USB Foot Pedal"}));
    writeText(kept.path() + "/settings.json", text);

    // Taken back: the built-in pad and every keyboard again.
    EXPECT_EQ(answer(h, "set touchpad")["ok"], true);
    EXPECT_EQ(answer(h, "set leftOutKeyboard")["ok"], true);
    h.runUntil(t0 + 3 * settled);
    EXPECT_TRUE(h.host.device(internal.devnode).grabbed);
    EXPECT_EQ(h.daemon->keyboardCount(), 2u);
  }
  // A daemon that starts with the file follows the choice from the first moment.
  DaemonHarness h(t0);
  writeText(h.settings.path(), [&] {
    std::ifstream in(kept.path() + "/settings.json");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }());
  addAll(h);
  h.start();
  h.runUntil(t0 + settled);
  EXPECT_TRUE(h.host.device(external.devnode).grabbed);
  EXPECT_FALSE(h.host.device(internal.devnode).grabbed);
  EXPECT_EQ(h.daemon->keyboardCount(), 1u);
}

// A name is chosen as touchmutectl devices shows it: a pad whose kernel name holds a control
// character is chosen by its printable form too.
TEST(DaemonRequests, ADeviceIsChosenByTheNameDevicesShows) {
  DaemonHarness h(t0);
  const DeviceInfo internal = touchpadInfo(padNode, "SynPS/2 Synaptics TouchPad");
  const DeviceInfo odd = touchpadInfo("/dev/input/event7", "Odd\x1b Pad", "external");
  for (const DeviceInfo& info : {internal, odd}) {
    FakeDeviceSpec spec = synapticsPad(info.devnode, "leftmove", t0 + 60'000'000);
    spec.info = info;
    h.host.add(spec, false);
  }
  h.start();
  h.runUntil(t0 + PadLifecycle::cloneSettleUs + 1);
  std::string shown;
  const nlohmann::json devices = answer(h, "devices");
  for (const nlohmann::json& d : devices["devices"])
    if (d["devnode"] == "/dev/input/event7") shown = d["name"].get<std::string>();
  ASSERT_EQ(shown.find('\x1b'), std::string::npos) << shown;
  EXPECT_EQ(answer(h, "set touchpad " + shown)["ok"], true);
  h.runUntil(t0 + 2 * (PadLifecycle::cloneSettleUs + 1));
  EXPECT_TRUE(h.host.device("/dev/input/event7").grabbed);
  EXPECT_FALSE(h.host.device(padNode).grabbed);
}

}  // namespace
}  // namespace touchmute::daemon::testing
