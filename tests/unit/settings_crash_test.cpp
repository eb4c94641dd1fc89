// The settings store under a writer killed at any moment: a child process writes settings in a
// loop and is killed with SIGKILL at random moments, and the file must always read back as one
// complete state that the writer had reached, never as a torn, empty or garbled one. A real
// process and real time, because only the kernel can cut a write short.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "platform/sim/settings_store.h"
#include "sim_temp_dir.h"

namespace touchmute::sim {
namespace {

// What a reader sees: each key with its value in one comparable text.
using State = std::map<std::string, std::string>;

// One edit of the writer's loop. Edits cycle through the kinds of write and grow and shrink the
// file, so that a kill lands in writes of every size.
struct Edit {
  enum class Kind : std::uint8_t { integer, boolean, text, remove };
  Kind kind = Kind::integer;
  std::string key;
  std::int64_t integer = 0;
  bool boolean = false;
  std::string text;

  static Edit at(std::uint64_t round, std::uint64_t index) {
    Edit edit;
    switch (index % 4) {
      case 0:
        edit.kind = Kind::integer;
        edit.key = "windowMs";
        edit.integer = static_cast<std::int64_t>(round * 1'000'000 + index);
        break;
      case 1:
        edit.kind = Kind::boolean;
        edit.key = "enabled";
        edit.boolean = (index / 4) % 2 == 0;
        break;
      case 2:
        edit.kind = Kind::text;
        edit.key = "note";
        edit.text.assign((index * 37) % 4000, static_cast<char>('a' + index % 26));
        break;
      default:
        edit.kind = (index / 4) % 2 == 0 ? Kind::remove : Kind::boolean;
        edit.key = "blockCursor";
        edit.boolean = true;
        break;
    }
    return edit;
  }

  void applyTo(SimSettingsStore& store) const {
    switch (kind) {
      case Kind::integer:
        return store.setInteger(key, integer);
      case Kind::boolean:
        return store.setBool(key, boolean);
      case Kind::text:
        return store.setString(key, text);
      case Kind::remove:
        return store.remove(key);
    }
  }

  void applyTo(State& state) const {
    switch (kind) {
      case Kind::integer:
        state[key] = "integer " + std::to_string(integer);
        return;
      case Kind::boolean:
        state[key] = boolean ? "boolean true" : "boolean false";
        return;
      case Kind::text:
        state[key] = "text " + text;
        return;
      case Kind::remove:
        state.erase(key);
        return;
    }
  }
};

// More edits than a writer makes before it is killed.
constexpr std::uint64_t editsPerRound = 200'000;

State readBack(const std::string& directory) {
  SimSettingsStore reader(directory, nullptr);
  State state;
  for (const auto& [key, entry] : reader.entries()) {
    switch (entry.value.kind) {
      case StoredValue::Kind::integer:
        state[key] = "integer " + std::to_string(entry.value.integer);
        break;
      case StoredValue::Kind::boolean:
        state[key] = entry.value.boolean ? "boolean true" : "boolean false";
        break;
      case StoredValue::Kind::text:
        state[key] = "text " + entry.text;
        break;
      default:
        state[key] = "other";
        break;
    }
  }
  return state;
}

// How many of this round's edits lie behind `seen`, starting from `before`: none when `seen` is
// no state the writer passed through.
std::optional<std::uint64_t> editsBehind(const State& before, const State& seen,
                                         std::uint64_t round) {
  State state = before;
  for (std::uint64_t index = 0;; ++index) {
    if (state == seen) return index;
    if (index == editsPerRound) return std::nullopt;
    Edit::at(round, index).applyTo(state);
  }
}

// Tells the parent through `ready` when it is about to write, so that the kill lands among the
// writes however slowly the child starts (a sanitized build starts slowly).
[[noreturn]] void writeUntilKilled(const std::string& directory, std::uint64_t round, int ready) {
  SimSettingsStore store(directory, nullptr);
  const char started = 'w';
  if (::write(ready, &started, 1) != 1) ::_exit(1);
  for (std::uint64_t index = 0; index < editsPerRound; ++index) {
    Edit::at(round, index).applyTo(store);
  }
  while (true) ::pause();
}

void sleepMicroseconds(long microseconds) {
  timespec pause{0, microseconds * 1000};
  while (::nanosleep(&pause, &pause) != 0) {
  }
}

TEST(SettingsCrash, WriterKilledAtRandomMomentsLeavesACompleteEarlierOrLaterState) {
  testing::TempDir dir;
  State before;
  {
    SimSettingsStore seed(dir.path(), nullptr);
    seed.setInteger("windowMs", 500);
    seed.setBool("blockScroll", false);
  }
  before = readBack(dir.path());

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("random seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> killAfter(0, 3000);
  std::uint64_t editsSeen = 0;

  constexpr std::uint64_t rounds = 50;
  for (std::uint64_t round = 1; round <= rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) writeUntilKilled(dir.path(), round, ready[1]);
    ::close(ready[1]);
    char started = 0;
    const ssize_t got = ::read(ready[0], &started, 1);
    ::close(ready[0]);
    ASSERT_EQ(got, 1) << "the writer never started";

    // One look while the writer runs: already a whole state of this round.
    const long firstLook = killAfter(random);
    sleepMicroseconds(firstLook / 2);
    const std::optional<std::uint64_t> during = editsBehind(before, readBack(dir.path()), round);
    sleepMicroseconds(firstLook - firstLook / 2);
    ::kill(writer, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    ASSERT_TRUE(during.has_value()) << "a reader saw a state the writer never wrote";
    const State after = readBack(dir.path());
    const std::optional<std::uint64_t> done = editsBehind(before, after, round);
    ASSERT_TRUE(done.has_value()) << "after the kill the file holds a state the writer never wrote";
    EXPECT_GE(*done, *during) << "the file went back to an earlier state";
    editsSeen += *done;
    before = after;
  }

  EXPECT_FALSE(std::filesystem::exists(
      dir.file(std::string(SimSettingsStore::fileName) + SimSettingsStore::corruptSuffix)))
      << "a writer found the file unreadable and set it aside";
  // Without this the test would prove nothing: the writers must have got somewhere.
  EXPECT_GT(editsSeen, 0u);
}

}  // namespace
}  // namespace touchmute::sim
