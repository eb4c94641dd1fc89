// The clone's libevdev description is the pad's, code for code and axis for axis, with the
// marker in phys: checked on a libevdev built in memory, since no device exists here.
#include <gtest/gtest.h>

#include <libevdev/libevdev.h>

#include "platform/linux/daemon/evdev_device_host.h"
#include "tests/linux_daemon/daemon_harness.h"

namespace touchmute::daemon::testing {
namespace {

TEST(EvdevDescription, ACloneDescriptionSurvivesLibevdevUnchanged) {
  for (const char* recording : {"button-rpress"}) {
    touchpad::DeviceDescription pad = synapticsPad("/dev/input/event5", recording, 0).description;
    pad.axes[touchpad::abs::mtPositionX].fuzz = 8;
    pad.axes[touchpad::abs::mtPositionX].resolution = 42;
    libevdev* device = libevdev_new();
    ASSERT_TRUE(fill(device, pad, "touchmute-clone/isa0060/serio1/input0"));
    EXPECT_STREQ(libevdev_get_phys(device), "touchmute-clone/isa0060/serio1/input0");
    const touchpad::DeviceDescription back = describe(device);
    libevdev_free(device);
    EXPECT_EQ(back.name, pad.name);
    EXPECT_EQ(back.properties, pad.properties);
    EXPECT_EQ(back.codes, pad.codes);
    for (std::size_t code = 0; code < touchpad::abs::count; ++code) {
      if (pad.has(touchpad::ev::abs, static_cast<std::uint16_t>(code))) {
        EXPECT_EQ(back.axes[code], pad.axes[code]) << code;
      }
    }
    EXPECT_EQ(back, pad);
  }
}

}  // namespace
}  // namespace touchmute::daemon::testing
