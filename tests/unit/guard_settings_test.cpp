// The four settings as the guard reads them from the user-defaults store: defaults that are
// never written, wrongly typed values, and writes that outlive the program.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/unit/desktop_fixture.h"

namespace touchmute::testing {
namespace {

TEST(GuardSettings, EmptyStoreReadsTheDefaultsAndReadingWritesNothing) {
  SimWorld world;
  EXPECT_TRUE(world.guard.enabled());
  EXPECT_EQ(world.guard.windowMs(), 500);
  EXPECT_TRUE(world.guard.blockScroll());
  EXPECT_TRUE(world.guard.blockCursor());

  EXPECT_TRUE(world.desktop.defaults().entries().empty());
  EXPECT_FALSE(std::filesystem::exists(world.desktop.defaults().filePath()));
}

// A value another program left in the store, as its JSON text, and what the guard reads.
struct StoredCase {
  const char* key;
  const char* json;
  std::int64_t reads;  // switches: 1 true, 0 false
};

std::int64_t readSetting(const Guard& guard, const std::string& key) {
  if (key == "windowMs") return guard.windowMs();
  if (key == "enabled") return guard.enabled();
  if (key == "blockScroll") return guard.blockScroll();
  return guard.blockCursor();
}

TEST(GuardSettings, WronglyTypedValuesReadAsTheDefaults) {
  const StoredCase cases[] = {
      {"windowMs", R"("250")", 500}, {"windowMs", "[250]", 500}, {"windowMs", "250", 250},
      {"windowMs", "0", 0},          {"windowMs", "-40", -40},   {"enabled", R"("false")", 1},
      {"enabled", R"("NO")", 1},     {"enabled", "{}", 1},       {"enabled", "false", 0},
      {"enabled", "0", 0},           {"blockScroll", "2", 1},    {"blockScroll", "-1", 1},
      {"blockScroll", "0.0", 0},     {"blockScroll", "0.25", 1}, {"blockCursor", R"("")", 1},
      {"blockCursor", "0", 0},
  };
  for (const StoredCase& c : cases) {
    SimWorld world;
    std::ofstream(world.desktop.defaults().filePath()) << "{\"" << c.key << "\": " << c.json << "}";
    world.desktop.defaults().reload();
    EXPECT_EQ(readSetting(world.guard, c.key), c.reads) << c.key << " = " << c.json;
  }
}

TEST(GuardSettings, WritesPersistAcrossInstancesWithTheirTypes) {
  sim::testing::TempDir config;
  sim::SimDesktop::Options options;
  options.configDir = config.path();
  {
    SimWorld first(options);
    first.guard.setEnabled(false);
    first.guard.setWindowMs(2000);
    first.guard.setBlockScroll(false);
    first.guard.setBlockCursor(false);
  }
  SimWorld second(options);
  EXPECT_FALSE(second.guard.enabled());
  EXPECT_EQ(second.guard.windowMs(), 2000);
  EXPECT_FALSE(second.guard.blockScroll());
  EXPECT_FALSE(second.guard.blockCursor());
  EXPECT_EQ(second.desktop.defaults().value("windowMs").kind, StoredValue::Kind::integer);
  EXPECT_EQ(second.desktop.defaults().value("enabled").kind, StoredValue::Kind::boolean);

  // Only what was written is there: nothing else appears in the store.
  EXPECT_EQ(second.desktop.defaults().entries().size(), 4u);
}

}  // namespace
}  // namespace touchmute::testing
