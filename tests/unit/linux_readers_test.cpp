// The readers on the real recordings: the Synaptics pad's description read as the device says
// it, a .desc and .events pair read as one recording, the same recording in libinput's YAML
// read to the same events, and the clone's description written in evemu text read back whole.
#include <gtest/gtest.h>

#include <string>

#include "platform/linux/evemu_reader.h"
#include "platform/linux/evemu_writer.h"
#include "platform/linux/key_names.h"
#include "platform/linux/libinput_record_reader.h"
#include "platform/linux/recording_file.h"
#include "tests/unit/linux_recordings.h"

namespace touchmute::linux_input {
namespace {

using namespace touchmute::linux_input::testing;

TEST(LinuxReadersTest, SynapticsDescriptionReadsAsTheDeviceSaysIt) {
  const TouchpadRecording pad =
      readTouchpad(synaptics(".button-rpress.events"), synaptics(".desc"));
  const tp::DeviceDescription& d = pad.description;
  EXPECT_EQ(d.name, "SynPS/2 Synaptics TouchPad");
  EXPECT_EQ(d.bustype, 0x11);
  EXPECT_EQ(d.version, 0x1b1);
  EXPECT_TRUE(d.hasProperty(tp::prop::pointer));
  EXPECT_TRUE(d.hasProperty(tp::prop::buttonPad));
  EXPECT_FALSE(d.hasProperty(tp::prop::semiMt));
  EXPECT_EQ(d.slotCount(), 2);
  for (std::uint16_t code : {tp::btn::left, tp::btn::touch, tp::btn::toolFinger,
                             tp::btn::toolQuintTap, tp::btn::toolDoubleTap, tp::btn::toolQuadTap})
    EXPECT_TRUE(d.has(tp::ev::key, code)) << code;
  EXPECT_FALSE(d.has(tp::ev::key, tp::btn::right));
  // "A: 35 1472 5472 8 0": the old four-number layout, resolution 0.
  EXPECT_EQ(d.axes[tp::abs::mtPositionX], (tp::AbsAxis{0, 1472, 5472, 8, 0, 0}));
  EXPECT_TRUE(d.codes[tp::ev::syn].test(tp::ev::abs));
  // The events: the first frame begins the contact, the last ends in SYN_REPORT.
  const auto& events = pad.recording.events;
  ASSERT_EQ(events.size(), 143U);
  EXPECT_EQ(events.front(), (tp::InputEvent{1330050236562753, tp::ev::abs, 0x39, 117}));
  EXPECT_EQ(pad.recording.eventLines.front(), 1);
}

TEST(LinuxReadersTest, KeyboardRecordingsKeepTheirCommentsOutOfTheEvents) {
  const auto devices = readKeyboards(lenovoKeyboard());
  ASSERT_EQ(devices.size(), 1U);
  const auto& events = devices.front().events;
  ASSERT_EQ(events.size(), 9U);
  EXPECT_EQ(events[1], (tp::InputEvent{1, tp::ev::key, tp::key::enter, 0}));
  EXPECT_EQ(events[7], (tp::InputEvent{1560031, tp::ev::key, tp::key::c, 1}));
  EXPECT_TRUE(devices.front().description.has(tp::ev::key, tp::key::leftCtrl));
  // MSC and LED codes make their types part of the device's, as the kernel's bitmap has them.
  EXPECT_TRUE(devices.front().description.codes[tp::ev::syn].test(tp::ev::msc));
  // The combined keyboard and pointer reads too.
  EXPECT_NO_THROW(readKeyboards(recordings() + "/misc/Microsoft Surface Type Cover.events"));
  EXPECT_NO_THROW(readKeyboards(recordings() + "/keyboards/Logitech K400 Plus.events"));
}

TEST(LinuxReadersTest, LibinputRecordingOfTheClickReadsToTheSameEvents) {
  const TouchpadRecording evemu =
      readTouchpad(synaptics(".button-rpress.events"), synaptics(".desc"));
  // libinput record writes times from its first event; the events keep their own otherwise.
  std::vector<tp::InputEvent> relative = evemu.recording.events;
  const std::int64_t start = relative.front().timeUs;
  for (tp::InputEvent& e : relative) e.timeUs -= start;
  const auto devices = readLibinputRecord("click.yml", libinputRecord(evemu.description, relative));
  ASSERT_EQ(devices.size(), 1U);
  EXPECT_EQ(devices.front().description, evemu.description);
  EXPECT_EQ(devices.front().events, relative);
}

TEST(LinuxReadersTest, DescriptionWrittenInEvemuTextReadsBackWhole) {
  for (const tp::DeviceDescription& device :
       {readTouchpad(synaptics(".leftmove.events"), synaptics(".desc")).description,
        readKeyboards(recordings() + "/misc/Microsoft Surface Type Cover.events")
            .front()
            .description,
        smallPad(0)}) {
    SCOPED_TRACE(device.name);
    const Recording back = readEvemu("back.desc", evemuDescription(device));
    EXPECT_TRUE(back.described);
    EXPECT_EQ(back.description, device);
  }
}

TEST(LinuxReadersTest, EventsWrittenInEvemuTextReadBack) {
  const std::vector<tp::InputEvent> events = {{1330050236562753, tp::ev::abs, 0x39, -1},
                                              {0, tp::ev::msc, 4, 458792},
                                              {12, tp::ev::abs, 0x35, -2147483647 - 1},
                                              {12, tp::ev::syn, tp::syn::report, 0}};
  std::string text;
  for (const auto& e : events) appendEvemuEvent(text, e);
  EXPECT_EQ(text.substr(0, text.find('\n')), "E: 1330050236.562753 0003 0039 -1");
  EXPECT_EQ(readEvemu("events", text).events, events);
}

TEST(LinuxReadersTest, KeysAreNamedAsTheKernelNamesThem) {
  EXPECT_EQ(keyCode("KEY_LEFTSHIFT"), tp::key::leftShift);
  EXPECT_EQ(keyCode("KEY_A"), tp::key::a);
  EXPECT_EQ(keyCode("BTN_LEFT"), tp::btn::left);
  EXPECT_EQ(keyCode("KEY_RIGHTALT"), tp::key::rightAlt);
  EXPECT_EQ(keyCode("30"), tp::key::a);
  EXPECT_EQ(keyCode("767"), 767);
  for (const char* bad : {"768", "KEY_NOPE", "key_a", "", "-1", "3x", "KEY_MAX"})
    EXPECT_FALSE(keyCode(bad).has_value()) << bad;
}

}  // namespace
}  // namespace touchmute::linux_input
