// "Start at Login" on real files: the system's autostart entry runs for every user until the
// user's own Hidden=true copy turns it off, and removing that copy turns it on again.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/linux/indicator/login_item.h"

namespace touchmute::indicator {
namespace {

namespace fs = std::filesystem;

// Lays out a user's home and a system directory under a temporary root of its own for each test,
// so the real autostart entries are neither read nor changed.
class AutostartFixture : public ::testing::Test {
 protected:
  AutostartFixture() {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/touchmute-autostart-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    root = made != nullptr ? made : "";
  }
  ~AutostartFixture() override {
    // The overload with an error code reports failure without throwing, which matters in a
    // destructor.
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  void write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    // The unnamed stream closes at the end of this statement, so the text is on file before the
    // code under test reads it.
    std::ofstream(path) << text;
  }
  std::string read(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string userDir() const { return root + "/home/.config/autostart"; }
  std::string userFile() const { return userDir() + "/" + autostartFileName; }
  std::string systemFile() const { return root + "/etc/xdg/autostart/" + autostartFileName; }
  AutostartEntry entry() const {
    // The first system directory does not exist, so the shipped entry is found only if the search
    // goes on past a missing one.
    return AutostartEntry(userDir(), {root + "/nowhere", root + "/etc/xdg/autostart"});
  }

  std::string root;
  const std::string shipped =
      "[Desktop Entry]\nType=Application\nName=TouchMute\nExec=touchmute-indicator\n"
      "NoDisplay=true\n";
};

TEST_F(AutostartFixture, TheUsersHiddenCopyTurnsTheSystemEntryOffAndBackOn) {
  write(systemFile(), shipped);
  AutostartEntry login = entry();
  EXPECT_TRUE(login.enabled());

  ASSERT_TRUE(login.setEnabled(false));
  EXPECT_FALSE(login.enabled());
  // Hidden=true goes directly below the group header, and the shipped keys follow unchanged.
  EXPECT_EQ(read(userFile()),
            "[Desktop Entry]\nHidden=true\nType=Application\nName=TouchMute\n"
            "Exec=touchmute-indicator\nNoDisplay=true\n");
  EXPECT_EQ(read(systemFile()), shipped);

  ASSERT_TRUE(login.setEnabled(true));
  EXPECT_TRUE(login.enabled());
  // Turning it on removes the copy instead of rewriting it, so the system's entry counts again.
  EXPECT_FALSE(fs::exists(userFile()));
}

TEST_F(AutostartFixture, EntriesWrittenByOtherToolsAreRead) {
  write(systemFile(), shipped);
  struct Case {
    const char* user;
    bool enabled;
  };
  // Spaces around the equals sign and CRLF line ends are accepted, and GNOME's own key counts as
  // off. In the last case Hidden stands in another group, so it does not apply.
  for (const Case& c : {Case{"[Desktop Entry]\nHidden = true\n", false},
                        Case{"[Desktop Entry]\r\nHidden=true\r\n", false},
                        Case{"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
                        Case{"[Desktop Entry]\nHidden=false\n", true},
                        Case{"[Other]\nHidden=true\n[Desktop Entry]\nExec=x\n", true}}) {
    SCOPED_TRACE(c.user);
    write(userFile(), c.user);
    EXPECT_EQ(entry().enabled(), c.enabled);
  }
  // A user's copy that GNOME switched off is switched on again by the menu.
  write(userFile(), "[Desktop Entry]\nExec=x\nX-GNOME-Autostart-enabled=false\n");
  AutostartEntry login = entry();
  ASSERT_TRUE(login.setEnabled(true));
  EXPECT_TRUE(login.enabled());
}

TEST_F(AutostartFixture, WithoutASystemEntryTheUsersOwnStartsIt) {
  AutostartEntry login = entry();
  EXPECT_FALSE(login.enabled());
  ASSERT_TRUE(login.setEnabled(true));
  EXPECT_TRUE(login.enabled());
  // There is no system entry to copy from, so the file written must bring its own Exec line.
  EXPECT_NE(read(userFile()).find("Exec=touchmute-indicator\n"), std::string::npos);
  ASSERT_TRUE(login.setEnabled(false));
  EXPECT_FALSE(login.enabled());
}

TEST_F(AutostartFixture, AnUnwritableHomeLeavesTheStateAsItWas) {
  write(systemFile(), shipped);
  // A plain file in the directory's place makes creating autostart below it fail even for root,
  // whom permission bits would not stop.
  write(root + "/home/.config", "a file where the directory should be");
  AutostartEntry login = entry();
  EXPECT_FALSE(login.setEnabled(false));
  EXPECT_TRUE(login.enabled());
}

}  // namespace
}  // namespace touchmute::indicator
