// The settings file: read at start, replaced atomically on each change, and a bad one kept
// aside, never overwritten unread, with the defaults used at start (the settings in force on a
// reload) and the journal told.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/linux/daemon/settings_file.h"
#include "tests/linux_daemon/daemon_harness.h"

namespace touchmute::daemon::testing {
namespace {

// A file that cannot be opened reads as an empty string, so comparing with the expected text also
// fails when the file is absent.
std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream truncates the file, then flushes and closes it at the end of the statement,
// so the daemon or a load on the next line sees the whole text.
void writeText(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
}

TEST(SettingsFile, ReadsWhatItWroteAndRefusesWhatIsNotSettings) {
  TemporaryDirectory dir;
  SettingsFile file(dir.path() + "/settings.json");
  EXPECT_EQ(file.load().settings, touchpad::TouchpadSettings{});
  EXPECT_TRUE(file.load().problem.empty()) << "an absent file is no problem";

  // The fields are positional: enabled, windowMs, blockScroll, blockCursor. Swapping the last two
  // in the struct would still compile here and change what these tests mean.
  const touchpad::TouchpadSettings changed{false, 7500, false, true};
  ASSERT_TRUE(file.save(changed));
  EXPECT_EQ(file.load().settings, changed);
  EXPECT_EQ(std::filesystem::status(file.path()).permissions() & std::filesystem::perms::others_all,
            std::filesystem::perms::none);

  // The problem is a fragment searched for within the error, so the rest of the message may change
  // freely. A syntax error points to where parsing stopped: in the first case the text has 15
  // characters, so column 16 is just past its end. A refused value points to its key instead: in
  // {"windowMs": 60} the key's opening quote is at column 2.
  struct Bad {
    const char* text;
    const char* problem;
  };
  // Each error says where, as an editor counts lines and columns.
  for (const Bad& bad :
       {Bad{"{\"enabled\": tru", "line 1, column 16: not JSON"},
        Bad{"{\n  \"enabled\": true,\n  \"windowMs\" 500\n}", "line 3, column 16: not JSON"},
        Bad{"  [1,2]", "line 1, column 3: not a JSON object"},
        Bad{"{\"windowMs\": 60}", "line 1, column 2: windowMs is not a length from 100 ms"},
        Bad{"{\n\"enabled\": true,\n  \"windowMs\": \"11s\"}", "line 3, column 3: windowMs is not"},
        Bad{"{\"blockScroll\": 1}", "blockScroll is not true, false, \"on\" or \"off\""}}) {
    std::string error;
    EXPECT_FALSE(parseSettingsJson(bad.text, error).has_value()) << bad.text;
    EXPECT_NE(error.find(bad.problem), std::string::npos) << bad.text << ": " << error;
  }
  std::string error;
  const auto partial = parseSettingsJson("{\"windowMs\": 250, \"theme\": \"dark\"}", error);
  ASSERT_TRUE(partial.has_value()) << "unknown keys are ignored, missing ones default";
  EXPECT_EQ(partial->windowMs, 250);
  EXPECT_TRUE(partial->enabled);
  // Every value touchmutectl takes is taken here too.
  const auto asTyped = parseSettingsJson(
      "{\"windowMs\": \"1.5s\", \"enabled\": \"off\", \"blockScroll\": \"on\", "
      "\"blockCursor\": false}",
      error);
  ASSERT_TRUE(asTyped.has_value()) << error;
  // "1.5s" becomes 1500 and the words on and off become booleans, beside a plain JSON false for
  // blockCursor in the last place.
  EXPECT_EQ(*asTyped, (touchpad::TouchpadSettings{false, 1500, true, false}));
  EXPECT_EQ(parseSettingsJson("{\"windowMs\": 600}", error)->windowMs, 600);
}

TEST(SettingsFile, ABadFileIsKeptAsideAndNoEarlierOneIsLost) {
  DaemonHarness h;
  const std::string path = h.settings.path();
  writeText(path, "{\"windowMs\": 12}");
  // With .bad already taken, the move has to go on to the next name, .bad.1. Both files must be in
  // place before start(), which is when the settings are read.
  writeText(path + ".bad", "an earlier bad file");
  h.start();
  EXPECT_EQ(h.daemon->settings(), touchpad::TouchpadSettings{});
  EXPECT_TRUE(h.logged("windowMs is not a length"));
  EXPECT_TRUE(h.logged("kept as " + path + ".bad.1"));
  EXPECT_EQ(readText(path + ".bad"), "an earlier bad file");
  EXPECT_EQ(readText(path + ".bad.1"), "{\"windowMs\": 12}");
  // The bad file was moved, not copied, and starting on defaults does not write them out: the path
  // stays free until a setting is changed.
  EXPECT_FALSE(std::filesystem::exists(path));

  // The next change writes a fresh file.
  EXPECT_EQ(h.daemon->handle("set windowMs 1500", asRoot).text, "{\"ok\":true}");
  std::string error;
  EXPECT_EQ(parseSettingsJson(readText(path), error)->windowMs, 1500);
}

TEST(SettingsFile, ABadFileThatCannotBeMovedIsNeverOverwritten) {
  TemporaryDirectory dir;
  const std::string path = dir.path() + "/settings.json";
  writeText(path, "not json");
  // Every name it could be moved to is taken by an earlier bad file.
  writeText(path + ".bad", "earlier");
  // Together with .bad this takes 100 names, .bad.1 to .bad.99 being the numbered ones. If
  // SettingsFile came to try more names, this loop would have to grow too, or the move would
  // succeed and the test would no longer reach the refusal.
  for (int n = 1; n < 100; ++n) writeText(path + ".bad." + std::to_string(n), "earlier");
  SettingsFile file(path);
  const LoadedSettings loaded = file.load();
  EXPECT_EQ(loaded.settings, touchpad::TouchpadSettings{});
  EXPECT_NE(loaded.problem.find("could not be moved aside"), std::string::npos) << loaded.problem;
  // The save is refused because the unread file still holds the path; writing would destroy the
  // one copy of what the user typed.
  EXPECT_FALSE(file.save(touchpad::TouchpadSettings{}));
  EXPECT_EQ(readText(path), "not json");
  EXPECT_EQ(readText(path + ".bad.99"), "earlier");
}

TEST(SettingsFile, TheDaemonStartsWithTheStoredSettingsAndSavesEachChange) {
  DaemonHarness h;
  ASSERT_TRUE(h.settings.save({true, 3000, false, false}));
  h.start();
  EXPECT_EQ(h.daemon->settings(), (touchpad::TouchpadSettings{true, 3000, false, false}));
  // Each request changes one field away from the stored value (true to off, 3000 to 250, false to
  // on twice), so a request that was accepted but not applied shows up in the comparison below.
  for (const char* request :
       {"set enabled off", "set blockScroll on", "set blockCursor on", "set windowMs 250"})
    EXPECT_EQ(h.daemon->handle(request, asRoot).text, "{\"ok\":true}") << request;
  const touchpad::TouchpadSettings expected{false, 250, true, true};
  EXPECT_EQ(h.daemon->settings(), expected);
  // This reads the disk, not the daemon's memory, so the changes must have been written by the
  // time handle() returned.
  EXPECT_EQ(h.settings.load().settings, expected);
  EXPECT_TRUE(h.logged("settings changed: off, window 250 ms, freeze cursor on, block scroll on"));

  // Edited by hand, then SIGHUP (systemctl reload): read again.
  writeText(h.settings.path(), "{\"enabled\": true, \"windowMs\": 2000}");
  h.daemon->reloadSettings();
  EXPECT_EQ(h.daemon->settings(), (touchpad::TouchpadSettings{true, 2000, true, true}));
  EXPECT_TRUE(h.logged("settings changed: on, window 2 s, freeze cursor on, block scroll on"));
}

TEST(SettingsFile, ABadFileOnReloadLeavesTheSettingsInForce) {
  DaemonHarness h;
  ASSERT_TRUE(h.settings.save({false, 3000, false, true}));
  h.start();
  const std::string path = h.settings.path();
  writeText(path, "{\"windowMs\": 3000, \"enabled\": nope}");
  h.daemon->reloadSettings();
  // Enabled is false here while the default is true, so a reload that fell back to the defaults
  // would fail this comparison.
  const touchpad::TouchpadSettings inForce{false, 3000, false, true};
  EXPECT_EQ(h.daemon->settings(), inForce);
  EXPECT_TRUE(h.logged("not JSON"));
  EXPECT_TRUE(h.logged("the settings in force stay: off, window 3 s"));
  EXPECT_FALSE(h.logged("settings changed"));
  // The slip is kept aside, and the file holds again what runs.
  EXPECT_EQ(readText(path + ".bad"), "{\"windowMs\": 3000, \"enabled\": nope}");
  // Had the bad file merely been moved away, the next start would find no file and take the
  // defaults instead of these settings.
  EXPECT_EQ(h.settings.load().settings, inForce);
}

TEST(WindowLength, TakesAnyLengthInRangeAsAUserTypesIt) {
  // An empty expectation means the text is refused. The range is 100 to 10000 ms with both ends
  // included: "0.1s" and "10s" pass, "99" and "10001" do not. A bare number is in milliseconds,
  // and one space may stand before the unit, but not two, nor one after it.
  const std::vector<std::pair<const char*, std::optional<std::int64_t>>> cases{
      {"250ms", 250}, {"400", 400},    {"1s", 1000},         {"1.5s", 1500},   {"7.5s", 7500},
      {"10s", 10000}, {"0.75s", 750},  {"2000ms", 2000},     {"3.000s", 3000}, {"2s ", {}},
      {"600ms", 600}, {"1.25s", 1250}, {"500 ms", 500},      {"2 s", 2000},    {"0.1s", 100},
      {"99", {}},     {"10001", {}},   {"0.0005s", {}},      {"", {}},         {"s", {}},
      {"-1s", {}},    {"1e3", {}},     {"99999999999s", {}}, {"1..5s", {}},    {"2  s", {}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parseWindow(text), expected) << text;
  // What status prints reads back exactly.
  for (const std::int64_t ms : {100, 250, 999, 1000, 1250, 1500, 7500, 9999, 10000})
    EXPECT_EQ(parseWindow(windowText(ms)), ms) << windowText(ms);
  // 1250 ms is shown in seconds and 750 ms is left in milliseconds. The space before the unit is
  // why parseWindow has to accept one for the round trip above.
  EXPECT_EQ(windowText(1250), "1.25 s");
  EXPECT_EQ(windowText(750), "750 ms");
}

}  // namespace
}  // namespace touchmute::daemon::testing
