// The debug log: on only while the flag file exists, one time-stamped line per call, appended,
// at most 50,000 lines per run, and never written through a link planted at its path.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/unit/desktop_fixture.h"

namespace touchmute::testing {
namespace {

using Lines = std::vector<std::string>;

// Calls debugLog in a fresh SimWorld and compares two results: the content of the log file and the
// counter debugLines. SimWorld sets the counter to 0 and points the log and its flag file into the
// test's own directory. The counter goes up for calls made while the flag exists, even if the line
// cannot be written, and stops at the cap. Time moves by explicit waits, so the stamps can be
// compared exactly.
std::size_t lineCount(const std::string& text) {
  std::size_t count = 0;
  for (const char c : text) count += c == '\n' ? 1 : 0;
  return count;
}

TEST(DebugLog, WithoutTheFlagFileNothingIsWrittenOrCounted) {
  SimWorld world;
  for (int i = 0; i < 3; ++i) debugLog("key");
  EXPECT_FALSE(std::filesystem::exists(world.logPath()));
  // Calls made while logging is off use up none of the cap.
  EXPECT_EQ(debugLines, 0);
}

TEST(DebugLog, FirstLineCreatesTheLogAndLaterLinesAppendAsUtf8) {
  SimWorld world;
  world.debugOn();
  debugLog("key");
  EXPECT_EQ(SimWorld::readFile(world.logPath()), "1700000000.0 key\n");

  // An empty message still gets its line: the stamp, the blank and the line feed.
  debugLog("");
  debugLog("caf\xc3\xa9 \xe2\x86\x92 ok");
  EXPECT_EQ(SimWorld::readFile(world.logPath()),
            "1700000000.0 key\n1700000000.0 \n1700000000.0 caf\xc3\xa9 \xe2\x86\x92 ok\n");
  EXPECT_EQ(debugLines, 3);
}

TEST(DebugLog, LongMessageIsWrittenWhole) {
  SimWorld world;
  world.debugOn();
  const std::string message(5000, 'x');
  debugLog(message);
  EXPECT_EQ(SimWorld::readFile(world.logPath()), "1700000000.0 " + message + "\n");
}

TEST(DebugLog, TimeStampsInNumberTextForm) {
  SimWorld world;
  world.debugOn();
  const struct {
    std::uint64_t waitMs;
    const char* stamp;
  } cases[] = {{0, "1700000000.0"},
               {250, "1700000000.25"},
               {250, "1700000000.5"},
               {500, "1700000001.0"},
               {1500, "1700000002.5"}};
  std::string expected;
  for (const auto& c : cases) {
    // The waits add up to 0, 250, 500, 1000 and 2500 ms after the start. The fraction drops
    // trailing zeros but keeps at least one digit, hence ".5" and ".0".
    world.waitMs(c.waitMs);
    debugLog("m");
    expected += std::string(c.stamp) + " m\n";
  }
  EXPECT_EQ(SimWorld::readFile(world.logPath()), expected);
}

TEST(DebugLog, FlagFileSwitchesLoggingAtEachCallAndTheCountResumes) {
  SimWorld world;
  world.debugOn();
  debugLog("a");
  world.debugOff();
  debugLog("b");
  debugLog("c");
  // The count stays at 1 while the flag is gone and goes on from there, so "d" makes it 2.
  EXPECT_EQ(debugLines, 1);
  // Anything at the flag path switches logging on, a directory too.
  std::filesystem::create_directory(world.flagPath());
  debugLog("d");
  EXPECT_EQ(debugLines, 2);
  EXPECT_EQ(world.logMessages(), (Lines{"a", "d"}));
}

TEST(DebugLog, CapOfFiftyThousandLinesHoldsAlsoAfterTheLogIsDeleted) {
  SimWorld world;
  world.debugOn();
  for (int i = 0; i < 50000; ++i) debugLog("n");
  debugLog("over");
  EXPECT_EQ(debugLines, 50000);
  const std::string full = SimWorld::readFile(world.logPath());
  EXPECT_EQ(lineCount(full), 50000u);
  EXPECT_EQ(full.find("over"), std::string::npos);

  // The cap rests on the counter and not on the file, so deleting a full log does not make room
  // for more lines.
  std::filesystem::remove(world.logPath());
  debugLog("after delete");
  EXPECT_FALSE(std::filesystem::exists(world.logPath()));
  EXPECT_EQ(debugLines, 50000);

  // A new run counts from 0 again.
  debugLines = 0;
  debugLog("next run");
  EXPECT_EQ(world.logMessages(), (Lines{"next run"}));
}

TEST(DebugLog, SymbolicLinkAtTheLogPathLeavesItsTargetUntouched) {
  SimWorld world;
  world.debugOn();
  // Two links are tried: one to an existing file, which must keep its content, and one to a
  // missing file, which must not be created through the link.
  const std::string target = world.dir() + "/victim";
  std::ofstream(target) << "precious\n";
  ASSERT_EQ(::symlink(target.c_str(), world.logPath().c_str()), 0);
  debugLog("one");

  const std::string dangling = world.dir() + "/not-there";
  // This removes the link itself and leaves its target in place, so the target can still be
  // checked at the end.
  std::filesystem::remove(world.logPath());
  ASSERT_EQ(::symlink(dangling.c_str(), world.logPath().c_str()), 0);
  debugLog("two");

  EXPECT_EQ(SimWorld::readFile(target), "precious\n");
  EXPECT_FALSE(std::filesystem::exists(dangling));
  // The link is not replaced by a regular file either.
  EXPECT_TRUE(std::filesystem::is_symlink(world.logPath()));
  EXPECT_EQ(debugLines, 2);  // lost lines still count toward the cap
}

TEST(DebugLog, DirectoryAtTheLogPathTakesNothingAndCallsStillCount) {
  SimWorld world;
  world.debugOn();
  // A directory cannot be opened for writing, so both lines are lost while the counter still
  // reaches 2.
  std::filesystem::create_directory(world.logPath());
  debugLog("one");
  debugLog("two");
  EXPECT_TRUE(std::filesystem::is_empty(world.logPath()));
  EXPECT_EQ(debugLines, 2);
}

}  // namespace
}  // namespace touchmute::testing
