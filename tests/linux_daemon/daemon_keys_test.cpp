// The keys the daemon hands the filter: a modifier that another program's grab hid the release
// of is checked against the kernel before it decides a click or a key, and keys that work the
// machine are no typing.
#include <gtest/gtest.h>

#include "tests/linux_daemon/daemon_harness.h"
#include "touchpad/input_codes.h"

namespace touchmute::daemon::testing {
namespace {

namespace ev = touchpad::ev;
namespace key = touchpad::key;

constexpr std::int64_t t0 = 1'000'000'000;

struct HeldCase {
  const char* what;
  std::uint16_t modifier;
  std::int64_t pressUs;    // on the laptop's keyboard
  std::int64_t releaseUs;  // 0: held on
  // Another program grabs the laptop's keyboard: what it sends in between reaches no reader.
  std::int64_t hiddenFromUs = 0;
  std::int64_t hiddenToUs = INT64_MAX;
  // The kernel is this far ahead of the daemon's read by the time it is asked.
  std::int64_t leadUs = 0;
  std::uint64_t swallowed = 0;  // of the pad's click after a letter typed on another keyboard
  const char* told = nullptr;   // what the daemon logs of a change it did not read
};

// The letter comes at t0 + 3 s and the click at t0 + 3.1 s.
TEST(DaemonKeys, AModifierIsCheckedWithTheKernelBeforeItDecides) {
  constexpr std::int64_t s = 1'000'000;
  const char* letGo = "a modifier was let go unseen";
  const char* pressed = "a modifier was pressed unseen";
  const std::vector<HeldCase> cases{
      {"Shift pressed and let go", key::leftShift, t0 + s, t0 + 3 * s / 2, 0, INT64_MAX, 0, 1},
      {"Shift held on: the click is deliberate", key::leftShift, t0 + s, 0},
      {"Shift let go behind another program's grab", key::leftShift, t0 + s, t0 + 3 * s / 2,
       t0 + 6 * s / 5, INT64_MAX, 0, 1, letGo},
      {"Ctrl let go behind another program's grab", key::leftCtrl, t0 + s, t0 + 3 * s / 2,
       t0 + 6 * s / 5, INT64_MAX, 0, 1, letGo},
      {"Super let go behind another program's grab", key::leftMeta, t0 + s, t0 + 3 * s / 2,
       t0 + 6 * s / 5, INT64_MAX, 0, 1, letGo},
      // Ctrl and the letter make a shortcut; the release the kernel has taken is read, not
      // invented at the letter's time.
      {"Ctrl let go just after the letter, read late", key::leftCtrl, t0 + s, t0 + 3 * s + 2'000, 0,
       INT64_MAX, 10'000, 0},
      {"Shift pressed behind another program's grab, held on", key::leftShift, t0 + s, 0,
       t0 + 9 * s / 10, t0 + 11 * s / 10, 0, 0, pressed},
      {"Ctrl pressed behind another program's grab, held on", key::leftCtrl, t0 + s, 0,
       t0 + 9 * s / 10, t0 + 11 * s / 10, 0, 0, pressed},
      // A remapper holds its keyboard for good and types what it means on its own keyboard.
      {"Ctrl held on a keyboard a remapper holds for good", key::leftCtrl, t0 + s, 0, t0 + 1,
       INT64_MAX, 0, 1},
      // No key comes between: the click itself has the kernel asked.
      {"Shift pressed behind another program's grab between the letter and the click",
       key::leftShift, t0 + 3 * s + 50'000, 0, t0 + 3 * s + 40'000, t0 + 3 * s + 60'000, 0, 0,
       pressed},
  };
  for (const HeldCase& c : cases) {
    SCOPED_TRACE(c.what);
    DaemonHarness h(t0);
    // The click's press comes at +100 ms of the recording, at t0 + 3.1 s.
    h.host.add(synapticsPad("/dev/input/event5", "button-rpress", t0 + 3 * s), false);
    FakeDeviceSpec laptop = typingKeyboard("/dev/input/event3", "AT Translated Set 2 keyboard", {});
    // A key typed early: the keyboard is one the daemon hears.
    laptop.events = {
        {t0 + s / 2, ev::key, key::c, 1},    {t0 + s / 2, ev::syn, touchpad::syn::report, 0},
        {t0 + s / 2, ev::key, key::c, 0},    {t0 + s / 2, ev::syn, touchpad::syn::report, 0},
        {c.pressUs, ev::key, c.modifier, 1}, {c.pressUs, ev::syn, touchpad::syn::report, 0}};
    if (c.releaseUs != 0) {
      laptop.events.push_back({c.releaseUs, ev::key, c.modifier, 0});
      laptop.events.push_back({c.releaseUs, ev::syn, touchpad::syn::report, 0});
    }
    h.host.add(laptop, false);
    // A remapper's keyboard types a letter just before the click.
    h.host.add(typingKeyboard("/dev/input/event9", "keyd virtual keyboard", {t0 + 3 * s}), false);
    h.start();
    FakeDeviceHost::Device& grabbed = h.host.device("/dev/input/event3");
    if (c.hiddenFromUs != 0) {
      grabbed.deliveredUntilUs = c.hiddenFromUs;
      grabbed.deliveredAgainFromUs = c.hiddenToUs;
    }
    grabbed.stateLeadUs = c.leadUs;
    h.runUntil(t0 + 5 * s);
    ASSERT_TRUE(h.daemon->padGrabbed());
    EXPECT_EQ(h.daemon->counters().pressesSeen, 1u);
    EXPECT_EQ(h.daemon->counters().pressesSwallowed, c.swallowed);
    for (const char* told : {letGo, pressed}) EXPECT_EQ(h.logged(told), c.told == told) << told;
  }
}

// Keys that type open the window; keys that work the machine (media, volume, brightness, power,
// radios, launchers, an application's commands) open none, at either edge of each block the
// kernel numbers them in.
struct KeyCodeCase {
  const char* name;
  std::uint16_t code;
  bool opens;
};

TEST(DaemonKeys, KeysThatTypeAndKeysThatWorkTheMachine) {
  const std::vector<KeyCodeCase> cases{
      {"KEY_ESC", 1, true},
      {"KEY_F1", 59, true},
      {"KEY_KP7", 71, true},
      {"KEY_KPENTER", 96, true},
      {"KEY_SYSRQ", 99, true},
      {"KEY_DELETE", 111, true},
      {"KEY_MACRO", 112, true},
      {"KEY_MUTE", 113, false},
      {"KEY_VOLUMEDOWN", 114, false},
      {"KEY_VOLUMEUP", 115, false},
      {"KEY_POWER", 116, false},
      {"KEY_KPEQUAL", 117, true},
      {"KEY_PAUSE", 119, true},
      {"KEY_SCALE", 120, false},
      {"KEY_KPCOMMA", 121, true},
      {"KEY_YEN", 124, true},
      {"KEY_COMPOSE", 127, true},
      {"KEY_STOP", 128, false},
      {"KEY_COPY", 133, false},
      {"KEY_CALC", 140, false},
      {"KEY_SLEEP", 142, false},
      {"KEY_WAKEUP", 143, false},
      {"KEY_SCREENLOCK", 152, false},
      {"KEY_PLAYPAUSE", 164, false},
      {"KEY_SCROLLDOWN", 178, false},
      {"KEY_KPLEFTPAREN", 179, true},
      {"KEY_KPRIGHTPAREN", 180, true},
      {"KEY_NEW", 181, false},
      {"KEY_REDO", 182, false},
      {"KEY_F13", 183, true},
      {"KEY_F24", 194, true},
      {"KEY_PLAYCD", 200, false},
      {"KEY_BRIGHTNESSDOWN", 224, false},
      {"KEY_BRIGHTNESSUP", 225, false},
      {"KEY_SWITCHVIDEOMODE", 227, false},
      {"KEY_KBDILLUMUP", 230, false},
      {"KEY_BLUETOOTH", 237, false},
      {"KEY_WLAN", 238, false},
      {"KEY_UNKNOWN", 240, false},
      {"KEY_DISPLAY_OFF", 245, false},
      {"KEY_RFKILL", 247, false},
      {"KEY_MICMUTE", 248, false},
      {"the last code below BTN_MISC", 255, false},
      {"KEY_OK, beyond the buttons", 0x160, false},
      {"KEY_FN", 0x1d0, false},
      {"KEY_BRIGHTNESS_MIN", 0x250, false},
  };
  for (const KeyCodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::int32_t value : {1, 2}) {
      DaemonHarness h(t0);
      // The click's press comes at t0 + 3.1 s; the key, pressed or repeating, 100 ms before.
      h.host.add(synapticsPad("/dev/input/event5", "button-rpress", t0 + 3'000'000), false);
      FakeDeviceSpec keyboard = typingKeyboard("/dev/input/event3", "keyboard", {}, c.code);
      keyboard.events = {{t0 + 3'000'000, ev::key, c.code, value},
                         {t0 + 3'000'000, ev::syn, touchpad::syn::report, 0}};
      h.host.add(keyboard, false);
      h.start();
      h.runUntil(t0 + 5'000'000);
      EXPECT_EQ(h.daemon->counters().pressesSwallowed, c.opens ? 1u : 0u) << "value " << value;
    }
  }
}

// The keys are recorded once, by the filter while the pad is grabbed and by the daemon between
// grabs, so a filter made at a later grab sees the window the last one had. Here a longer
// window is chosen while a finger rests, so the filter keeps the shorter one in force for the
// key that follows; the pad is then unplugged and plugged back, and clicked once that shorter
// window has closed.
TEST(DaemonKeys, AFilterMadeAtALaterGrabKeepsTheWindowTheLastOneHad) {
  const std::string padNode = "/dev/input/event5";
  DaemonHarness h(t0);
  const touchpad::DeviceDescription description = madePad(2, false);
  PadScript resting(description);
  resting.down(t0 + 1'000'000, 0, 3000, 3000);
  h.host.add(FakeDeviceSpec{touchpadInfo(padNode, description.name), description, resting.events},
             false);
  h.host.add(typingKeyboard("/dev/input/event3", "keyboard", {t0 + 2'000'000}), false);
  h.start();
  h.runUntil(t0 + 1'500'000);
  ASSERT_TRUE(h.daemon->padGrabbed());
  ASSERT_TRUE(h.daemon->handle("set windowMs 5000", asRoot).text.find("ok") != std::string::npos);
  h.runUntil(t0 + 2'200'000);
  h.host.remove(padNode);
  h.runReady();
  ASSERT_FALSE(h.daemon->padGrabbed());

  PadScript clicked(description);
  clicked.down(t0 + 3'000'000, 0, 3000, 3000)
      .button(t0 + 3'050'000, touchpad::btn::left, true)
      .button(t0 + 3'150'000, touchpad::btn::left, false)
      .up(t0 + 3'200'000, 0);
  h.host.add(FakeDeviceSpec{touchpadInfo("/dev/input/event6", description.name), description,
                            clicked.events},
             true);
  h.runUntil(t0 + 4'000'000);
  ASSERT_TRUE(h.host.device("/dev/input/event6").grabbed);
  EXPECT_EQ(h.daemon->counters().pressesSeen, 1u);
  EXPECT_EQ(h.daemon->counters().pressesSwallowed, 0u) << "the window of 500 ms closed at +2.5 s";
}

}  // namespace
}  // namespace touchmute::daemon::testing
