// The simulated store's lists of strings and its observers: a list is a JSON array of strings,
// anything else reads as the empty list, and an observer hears of every write of its key, and
// of every change another process makes, on the main queue.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sim/clock.h"
#include "platform/sim/run_loop.h"
#include "platform/sim/settings_store.h"
#include "tests/unit/sim_temp_dir.h"

namespace touchmute::sim {
namespace {

using Strings = std::vector<std::string>;

class SettingsListTest : public ::testing::Test {
 protected:
  void writeFile(const std::string& bytes) const {
    std::ofstream(dir.file(SimSettingsStore::fileName)) << bytes;
  }

  testing::TempDir dir;
  SimClock clock{true};
  SimRunLoop loop{clock};
};

TEST_F(SettingsListTest, AListRoundTripsAsAJsonArrayOfStrings) {
  const Strings apps{"com.valvesoftware.steam", "say \"hi\" \\ é", ""};
  SimSettingsStore(dir.path(), nullptr).setStringList("excludedApps", apps);
  SimSettingsStore store(dir.path(), nullptr);
  EXPECT_EQ(store.stringList("excludedApps"), apps);
  EXPECT_EQ(store.value("excludedApps").kind, StoredValue::Kind::other);
  store.setStringList("excludedApps", {});
  EXPECT_EQ(store.stringList("excludedApps"), Strings{});
  ASSERT_TRUE(store.find("excludedApps").has_value());
  EXPECT_EQ(store.find("excludedApps")->text, "[]");
}

TEST_F(SettingsListTest, AnythingButAnArrayOfStringsReadsAsTheEmptyList) {
  writeFile(R"({"absentNot": 1, "text": "com.apple.finder", "flag": true, "number": 2,
                "mixed": ["com.apple.finder", 1], "nested": [["a"]], "object": {"a": "b"},
                "good": ["com.apple.finder"]})");
  SimSettingsStore store(dir.path(), nullptr);
  for (const char* key : {"missing", "text", "flag", "number", "mixed", "nested", "object"}) {
    EXPECT_EQ(store.stringList(key), Strings{}) << key;
  }
  EXPECT_EQ(store.stringList("good"), Strings{"com.apple.finder"});
  // A list written by hand keeps its form in the file across a write of another key.
  store.setBool("other", true);
  EXPECT_EQ(SimSettingsStore(dir.path(), nullptr).stringList("good"), Strings{"com.apple.finder"});
}

TEST_F(SettingsListTest, ObserversHearOfTheirKeyOnTheMainQueueUntilTheyStop) {
  SimSettingsStore store(dir.path(), &loop);
  int listTold = 0;
  int otherTold = 0;
  const SettingsObserverId list = store.observe("excludedApps", [&] { ++listTold; });
  store.observe("enabled", [&] { ++otherTold; });

  store.setStringList("excludedApps", {"a"});
  EXPECT_EQ(listTold, 0);  // not before the queue runs
  loop.runDue();
  EXPECT_EQ(listTold, 1);
  EXPECT_EQ(otherTold, 0);

  store.setStringList("excludedApps", {"a"});  // a write of the same value is still a write
  store.remove("excludedApps");
  loop.runDue();
  EXPECT_EQ(listTold, 3);

  store.setStringList("excludedApps", {"b"});
  store.stopObserving(list);  // stopped before its news arrives: not told
  loop.runDue();
  EXPECT_EQ(listTold, 3);
  EXPECT_EQ(otherTold, 0);
}

TEST_F(SettingsListTest, AChangeAnotherProcessMakesIsToldOnceTheLoopTurns) {
  SimSettingsStore store(dir.path(), &loop);
  int told = 0;
  store.observe("excludedApps", [&] { ++told; });
  loop.runDue();

  SimSettingsStore(dir.path(), nullptr).setStringList("excludedApps", {"com.game"});
  loop.runDue();  // the watch sees the file change, the store reloads, the observer is told
  EXPECT_EQ(store.stringList("excludedApps"), Strings{"com.game"});
  EXPECT_EQ(told, 1);

  // Another key changing, or the same list written again, is no news for this key.
  SimSettingsStore(dir.path(), nullptr).setBool("enabled", false);
  SimSettingsStore(dir.path(), nullptr).setStringList("excludedApps", {"com.game"});
  loop.runDue();
  EXPECT_EQ(told, 1);

  SimSettingsStore(dir.path(), nullptr).remove("excludedApps");
  loop.runDue();
  EXPECT_EQ(told, 2);
  EXPECT_EQ(store.stringList("excludedApps"), Strings{});
}

}  // namespace
}  // namespace touchmute::sim
