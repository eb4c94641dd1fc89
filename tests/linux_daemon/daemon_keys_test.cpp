// The keyboards' modifiers as the daemon holds them: one that another program's grab hid the
// release of is checked against the kernel before it decides a click or a key.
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
  bool releaseSeen;         // the release reached the daemon
  bool releaseAtAll;        // the key was let go on the keyboard
  std::uint64_t swallowed;  // of the pad's click after a letter typed on another keyboard
};

TEST(DaemonKeys, AModifierIsCheckedWithTheKernelBeforeItDecides) {
  const std::vector<HeldCase> cases{
      {"Shift pressed and let go", key::leftShift, true, true, 1},
      {"Shift held on: the click is deliberate", key::leftShift, true, false, 0},
      {"Shift let go behind another program's grab", key::leftShift, false, true, 1},
      {"Ctrl let go behind another program's grab", key::leftCtrl, false, true, 1},
      {"Super let go behind another program's grab", key::leftMeta, false, true, 1},
  };
  for (const HeldCase& c : cases) {
    SCOPED_TRACE(c.what);
    DaemonHarness h(t0);
    // The click's press comes at +100 ms of the recording, at t0 + 3.1 s.
    h.host.add(synapticsPad("/dev/input/event5", "button-rpress", t0 + 3'000'000), false);
    FakeDeviceSpec laptop = typingKeyboard("/dev/input/event3", "AT Translated Set 2 keyboard", {});
    laptop.events = {{t0 + 1'000'000, ev::key, c.modifier, 1},
                     {t0 + 1'000'000, ev::syn, touchpad::syn::report, 0}};
    if (c.releaseAtAll) {
      laptop.events.push_back({t0 + 1'500'000, ev::key, c.modifier, 0});
      laptop.events.push_back({t0 + 1'500'000, ev::syn, touchpad::syn::report, 0});
    }
    h.host.add(laptop, false);
    // A remapper's keyboard types a letter just before the click.
    h.host.add(typingKeyboard("/dev/input/event9", "keyd virtual keyboard", {t0 + 3'000'000}),
               false);
    h.start();
    if (!c.releaseSeen) h.host.device("/dev/input/event3").deliveredUntilUs = t0 + 1'200'000;
    h.runUntil(t0 + 5'000'000);
    ASSERT_TRUE(h.daemon->padGrabbed());
    EXPECT_EQ(h.daemon->counters().pressesSeen, 1u);
    EXPECT_EQ(h.daemon->counters().pressesSwallowed, c.swallowed);
    EXPECT_EQ(h.logged("let go unseen"), !c.releaseSeen);
  }
}

}  // namespace
}  // namespace touchmute::daemon::testing
