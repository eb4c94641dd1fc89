/*
 * Checks a store that keeps typed settings in a JSON file, and the choice of the directory for it.
 * Many tests write through one store, or straight into the file, and read back through a second
 * store on the same directory, so the result comes from disk and not from the first store's
 * memory. A store given the run loop picks up another writer's changes when the loop turns. The
 * last test stands apart and changes the process environment, which it puts back afterwards.
 */
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/sim/clock.h"
#include "platform/sim/config_dir.h"
#include "platform/sim/run_loop.h"
#include "platform/sim/settings_store.h"
#include "sim_temp_dir.h"

namespace touchmute::sim {
namespace {

using Kind = StoredValue::Kind;

class SettingsStoreTest : public ::testing::Test {
 protected:
  // A file that cannot be opened gives an empty string, the same as an empty file.
  std::string readFile(const std::string& name) const {
    std::ifstream in(dir.file(name));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void writeFile(const std::string& name, const std::string& bytes) const {
    // The stream is a temporary, so it is flushed and closed by the end of this statement, before
    // a store can read the file.
    std::ofstream(dir.file(name)) << bytes;
  }

  // Stores are locals of the test bodies, so they are destroyed before the loop and directory they
  // were built with.
  testing::TempDir dir;
  SimClock clock{true};
  SimRunLoop loop{clock};
};

TEST_F(SettingsStoreTest, TypedValuesRoundTripThroughTheFile) {
  constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  // Needs all 63 bits: passing through a double would round 9223372036854775807 up to
  // 9223372036854775808.
  constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();
  {
    // The inner scope ends this store before the next one reads the file.
    SimSettingsStore store(dir.path(), &loop);
    store.setBool("on", true);
    store.setBool("off", false);
    store.setInteger("lowest", lowest);
    store.setInteger("highest", highest);
    store.setInteger("one", 1);
    store.setString("text", "say \"hi\"\\ é");
  }
  SimSettingsStore store(dir.path(), nullptr);
  const StoredValue on = store.value("on");
  EXPECT_EQ(on.kind, Kind::boolean);
  EXPECT_TRUE(on.boolean);
  EXPECT_EQ(store.value("off").kind, Kind::boolean);
  EXPECT_FALSE(store.value("off").boolean);
  EXPECT_EQ(store.value("lowest").kind, Kind::integer);
  EXPECT_EQ(store.value("lowest").integer, lowest);
  EXPECT_EQ(store.value("highest").integer, highest);
  // An integer 1 stays an integer, not a boolean, and a boolean does not read as 1.
  EXPECT_EQ(store.value("one").kind, Kind::integer);
  EXPECT_EQ(store.value("text").kind, Kind::text);
  EXPECT_EQ(store.find("text")->text, "say \"hi\"\\ é");
  EXPECT_EQ(store.value("missing").kind, Kind::absent);

  const std::string json = readFile(SimSettingsStore::fileName);
  // Looks at the raw text, since a boolean written as 1 could no longer be told from an integer.
  EXPECT_NE(json.find("\"on\": true"), std::string::npos) << json;
  EXPECT_NE(json.find("\"one\": 1"), std::string::npos) << json;
}

TEST_F(SettingsStoreTest, ValuesWrittenByHandKeepTheirKindAcrossAWrite) {
  // The way a number is written decides its kind: 1.0 and 1e3 are real although their values are
  // whole, and 7 is an integer. The huge number is 2^64 - 1, too large for a signed 64-bit
  // integer, so it is kept as text of kind other.
  writeFile(SimSettingsStore::fileName,
            R"({"real": 1.0, "exp": 1e3, "int": 7, "flag": false, "list": [1, "a"],
                "windowMs": "fast", "huge": 18446744073709551615})");
  SimSettingsStore store(dir.path(), nullptr);
  EXPECT_EQ(store.value("real").kind, Kind::real);
  EXPECT_DOUBLE_EQ(store.value("real").real, 1.0);
  EXPECT_EQ(store.value("exp").kind, Kind::real);
  EXPECT_EQ(store.value("int").kind, Kind::integer);
  EXPECT_EQ(store.value("flag").kind, Kind::boolean);
  EXPECT_EQ(store.value("list").kind, Kind::other);
  EXPECT_EQ(store.value("windowMs").kind, Kind::text);
  EXPECT_EQ(store.value("huge").kind, Kind::other);

  // Writing one key rewrites the file, so the keys it does not touch must come through with kind
  // and value intact.
  store.setBool("new", true);
  SimSettingsStore reread(dir.path(), nullptr);
  EXPECT_EQ(reread.value("real").kind, Kind::real);
  EXPECT_DOUBLE_EQ(reread.value("exp").real, 1000.0);
  EXPECT_EQ(reread.value("int").integer, 7);
  // Lists come back in compact form, without the space that followed the comma in the file.
  EXPECT_EQ(reread.find("list")->text, R"([1,"a"])");
  EXPECT_EQ(reread.find("windowMs")->text, "fast");
  EXPECT_EQ(reread.find("huge")->text, "18446744073709551615");
  EXPECT_TRUE(reread.value("new").boolean);
}

TEST_F(SettingsStoreTest, AnotherWritersChangeShowsOnceTheLoopHasTurned) {
  SimSettingsStore program(dir.path(), &loop);
  SimSettingsStore other(dir.path(), nullptr);
  program.setInteger("windowMs", 500);
  other.setInteger("windowMs", 2000);
  other.setBool("enabled", false);
  EXPECT_EQ(program.value("windowMs").integer, 500);  // reads never touch the file

  loop.runDue();
  EXPECT_EQ(program.value("windowMs").integer, 2000);
  EXPECT_EQ(program.value("enabled").kind, Kind::boolean);

  // A removal must reach the other store as well, not just new or changed values.
  other.remove("enabled");
  loop.runDue();
  EXPECT_EQ(program.value("enabled").kind, Kind::absent);
}

TEST_F(SettingsStoreTest, AWriteKeepsKeysAnotherWriterAddedMeanwhile) {
  SimSettingsStore program(dir.path(), &loop);
  SimSettingsStore other(dir.path(), nullptr);
  other.setBool("blockScroll", false);
  // This store has not yet seen blockScroll, so it must merge its change into what the file holds
  // now; writing out its own copy would lose that key.
  program.setBool("enabled", true);  // before the loop turned
  SimSettingsStore reread(dir.path(), nullptr);
  EXPECT_EQ(reread.value("blockScroll").kind, Kind::boolean);
  EXPECT_EQ(reread.value("enabled").kind, Kind::boolean);
}

TEST_F(SettingsStoreTest, ACorruptFileReadsEmptyAndIsKeptAsideBeforeTheNextWrite) {
  // Covers broken syntax, valid JSON whose top level is not an object, and an empty file.
  for (const std::string garbage : {"{not json", "[1, 2]", "\"text\"", ""}) {
    SCOPED_TRACE(garbage);
    // Drops the copy kept in the round before; in the first round there is none, and remove then
    // just returns false.
    std::filesystem::remove(dir.file("defaults.json.corrupt"));
    writeFile(SimSettingsStore::fileName, garbage);
    SimSettingsStore store(dir.path(), &loop);
    EXPECT_TRUE(store.entries().empty());
    EXPECT_EQ(readFile(SimSettingsStore::fileName), garbage);  // reading destroys nothing

    store.setBool("enabled", false);
    EXPECT_EQ(readFile("defaults.json.corrupt"), garbage);
    SimSettingsStore reread(dir.path(), nullptr);
    // A single entry shows that nothing from the garbage was carried over.
    ASSERT_EQ(reread.entries().size(), 1u);
    EXPECT_FALSE(reread.value("enabled").boolean);
  }
}

TEST_F(SettingsStoreTest, WritesReplaceTheFileAndLeaveNoTemporaryBehind) {
  SimSettingsStore store(dir.path(), &loop);
  store.setBool("enabled", true);
  struct stat before {};
  ASSERT_EQ(::stat(dir.file(SimSettingsStore::fileName).c_str(), &before), 0);
  store.setInteger("windowMs", 750);
  struct stat after {};
  ASSERT_EQ(::stat(dir.file(SimSettingsStore::fileName).c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino);  // a new file renamed over the old one

  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    ++files;
  }
  // After two writes the settings file is alone in the directory.
  EXPECT_EQ(files, 1);
}

TEST_F(SettingsStoreTest, EntriesAreSortedBytewise) {
  SimSettingsStore store(dir.path(), nullptr);
  // The escaped key is é in UTF-8. Its first byte, 0xC3, must compare as unsigned to sort after b
  // (0x62); as a signed char it would be negative and come first.
  for (const char* key : {"b", "\xc3\xa9", "B", "a", "_"}) store.setBool(key, true);
  store.remove("a");
  std::string order;
  for (const auto& [key, entry] : store.entries()) order += key + " ";
  EXPECT_EQ(order, "B _ b \xc3\xa9 ");
}

TEST(SimConfigDir, FollowsXdgConfigHomeElseHome) {
  const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
  // Copied because setenv may invalidate the pointer getenv returned; afterwards the pointer is
  // only compared with null, to tell an unset variable from an empty one.
  const std::string xdg = savedXdg != nullptr ? savedXdg : "";
  const char* savedHome = std::getenv("HOME");
  const std::string home = savedHome != nullptr ? savedHome : "";

  ::setenv("XDG_CONFIG_HOME", "/xdg/place", 1);
  EXPECT_EQ(configDirFromEnvironment(), "/xdg/place/touchmute");
  ::setenv("HOME", "/home/someone", 1);
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(configDirFromEnvironment(), "/home/someone/.config/touchmute");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);
  // A relative XDG_CONFIG_HOME is ignored, so the path falls back to HOME as if it were unset.
  EXPECT_EQ(configDirFromEnvironment(), "/home/someone/.config/touchmute");

  if (savedXdg != nullptr) {
    ::setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
  if (savedHome != nullptr) ::setenv("HOME", home.c_str(), 1);
}

}  // namespace
}  // namespace touchmute::sim
