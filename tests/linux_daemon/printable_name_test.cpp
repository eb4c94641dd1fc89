// The one printable form of a device's name, which every log, monitor and status line shows.
#include <gtest/gtest.h>

#include <string>

#include "platform/linux/daemon/printable_name.h"

namespace touchmute::daemon::testing {
namespace {

TEST(PrintableName, KeepsLettersAndDropsWhatDrivesATerminalOrTheJournal) {
  const std::string replacement = "\xef\xbf\xbd";
  struct Case {
    std::string raw;
    std::string shown;
  };
  const std::vector<Case> cases{
      {"SynPS/2 Synaptics TouchPad", "SynPS/2 Synaptics TouchPad"},
      // Letters beyond ASCII, the no-break space among them, and every plane stay.
      {"Clavier fran\xc3\xa7\x61is\xc2\xa0USB \xe2\x82\xac \xf0\x9f\x8e\xae",
       "Clavier fran\xc3\xa7\x61is\xc2\xa0USB \xe2\x82\xac \xf0\x9f\x8e\xae"},
      // A newline and a priority would forge a journal line under the service.
      {"Pad\n<0>touchmuted: disk on fire", "Pad<0>touchmuted: disk on fire"},
      // C0 escapes, a bell, a tab, a carriage return, DEL.
      {"Evil\x1b]0;owned\x07 pad\t\r\x7f", "Evil]0;owned pad"},
      // C1 as UTF-8 (U+009B is CSI), and as the lone byte an 8-bit terminal reads as CSI.
      {"Key\xc2\x9b\x33\x31mboard", "Key31mboard"},
      {"Key\x9b\x33\x31mboard", "Key" + replacement + "31mboard"},
      // Bidirectional overrides, embeddings, isolates and marks reorder what is shown.
      {"pad\xe2\x80\xae\x66\x64\x70.exe\xe2\x80\xac", "padfdp.exe"},
      {"\xe2\x81\xa6x\xe2\x81\xa9\xe2\x81\xa7y\xe2\x81\xa8\xe2\x80\x8fz\xe2\x80\x8e\xd8\x9c",
       "xyz"},
      // Not UTF-8: cut inside a sequence (usbhid cuts at 128 bytes), overlong, a surrogate,
      // beyond U+10FFFF; each bad part is one replacement.
      {"Clavier \xe2\x82", "Clavier " + replacement},
      {"a\xc0\xafz", "a" + replacement + replacement + "z"},
      {"a\xed\xa0\x80z", "a" + replacement + replacement + replacement + "z"},
      {"a\xf4\x90\x80\x80z", "a" + replacement + replacement + replacement + replacement + "z"},
      {"a\xe2\x82z", "a" + replacement + "z"},
      {std::string("nul\0inside", 10), "nulinside"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(printableName(c.raw), c.shown) << c.raw;
}

TEST(PrintableName, IsCutInCodePointsAndSaysSo) {
  const std::string exact(printableNameMax, 'x');
  EXPECT_EQ(printableName(exact), exact);
  EXPECT_EQ(printableName(exact + "y"), exact + "\xe2\x80\xa6");
  // A cut never splits a letter, and what is dropped does not count.
  std::string wide;
  for (std::size_t i = 0; i < printableNameMax; ++i) wide += "\xc3\xa9";
  EXPECT_EQ(printableName(wide + "\x1b\x1b"), wide);
  EXPECT_EQ(printableName(wide + "\xc3\xa9"), wide + "\xe2\x80\xa6");
}

}  // namespace
}  // namespace touchmute::daemon::testing
