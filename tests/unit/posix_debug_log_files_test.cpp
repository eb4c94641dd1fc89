// The debug log lives in a directory every local user can write to: these cases plant what
// another user could plant at the log's path and check that nothing of theirs is written.
#include "platform/posix/posix_debug_log_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/unit/file_bytes.h"
#include "tests/unit/sim_temp_dir.h"

namespace touchmute::posix {
namespace {

namespace fs = std::filesystem;

using touchmute::testing::readFile;
using touchmute::testing::writeFile;

// Each case plants something at the log's path inside a fresh temporary directory, calls
// PosixDebugLogFiles on that path, and then checks both the result and what stands on disk. The
// two writing calls are tried in the order a caller would use them: appendToExisting first, and
// createWith only after it returns false, which means no file was opened. A true result says only
// that the open succeeded, so the refusal cases read the planted file back as well. The fixture
// sets the paths but creates neither file, and dir_ is initialised from temp_, which must
// therefore stay declared before it.
class PosixDebugLogFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp_.path().empty());
    log_ = dir_ / "touchmute-debug.log";
    victim_ = dir_ / "victim";
  }

  sim::testing::TempDir temp_;  // removed with everything in it
  fs::path dir_ = temp_.path();
  fs::path log_;
  fs::path victim_;
  PosixDebugLogFiles files_;
};

TEST_F(PosixDebugLogFilesTest, ExistsSeesAnythingAtThePathFollowingLinks) {
  writeFile(dir_ / "file", "x");
  fs::create_directory(dir_ / "directory");
  fs::create_symlink(dir_ / "file", dir_ / "link");
  // Nothing ever creates "nowhere", so this name exists only as a link. A check that follows links
  // reports false here, although a later create would find the name taken.
  fs::create_symlink(dir_ / "nowhere", dir_ / "dangling");
  const struct {
    const char* name;
    bool exists;
  } cases[] = {
      {"missing", false}, {"file", true}, {"directory", true}, {"link", true}, {"dangling", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(files_.exists((dir_ / c.name).c_str()), c.exists);
  }
}

TEST_F(PosixDebugLogFilesTest, AppendAddsToTheEndOfAnExistingLogAndNeverCreatesOne) {
  EXPECT_FALSE(files_.appendToExisting(log_.c_str(), "lost\n"));
  // The status is taken without following links, so even a dangling link left at the path would
  // fail this.
  EXPECT_FALSE(fs::exists(fs::symlink_status(log_)));

  writeFile(log_, "first\n");
  ::chmod(log_.c_str(), 0600);
  EXPECT_TRUE(files_.appendToExisting(log_.c_str(), "second\n"));
  EXPECT_TRUE(files_.appendToExisting(log_.c_str(), "third\n"));
  EXPECT_EQ(readFile(log_), "first\nsecond\nthird\n");
}

TEST_F(PosixDebugLogFilesTest, CreateIsOwnerOnlyAndHoldsExactlyTheBytes) {
  // With the mask cleared, the mode asked for at creation shows up unaltered, so 0600 must come
  // from createWith and not from the environment's mask. The mask belongs to the whole process,
  // hence the restore.
  const mode_t previousMask = ::umask(0);
  // The explicit length keeps the zero byte in the string; built from the bare literal, it would
  // stop there.
  const std::string bytes("1700000000.25 caf\xC3\xA9\0tail\n", 21);
  files_.createWith(log_.c_str(), bytes);
  ::umask(previousMask);

  struct stat info {};
  ASSERT_EQ(::lstat(log_.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(readFile(log_), bytes);
}

TEST_F(PosixDebugLogFilesTest, CreateNeverReplacesWhatAlreadyStandsAtThePath) {
  writeFile(log_, "earlier\n");
  files_.createWith(log_.c_str(), "later\n");
  EXPECT_EQ(readFile(log_), "earlier\n");
}

TEST_F(PosixDebugLogFilesTest, SymbolicLinkToAFileLeavesTheFileUntouched) {
  writeFile(victim_, "precious\n");
  fs::create_symlink(victim_, log_);

  EXPECT_FALSE(files_.appendToExisting(log_.c_str(), "planted\n"));
  // The append returned false, so the caller's next step is tried too: creation must fail on the
  // taken name rather than write through the link.
  files_.createWith(log_.c_str(), "planted\n");

  EXPECT_EQ(readFile(victim_), "precious\n");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(log_)));
}

TEST_F(PosixDebugLogFilesTest, DanglingSymbolicLinkCreatesNothingAtItsTarget) {
  fs::create_symlink(victim_, log_);

  EXPECT_FALSE(files_.appendToExisting(log_.c_str(), "planted\n"));
  // A plain creating open follows a dangling link and makes its target, which is what the check on
  // victim_ would catch.
  files_.createWith(log_.c_str(), "planted\n");

  EXPECT_FALSE(fs::exists(fs::symlink_status(victim_)));
}

TEST_F(PosixDebugLogFilesTest, HardLinkToTheUsersOwnFileIsRefused) {
  writeFile(victim_, "precious\n");
  // Both names now refer to one regular file with a link count of two, so there is no symbolic
  // link for the open to refuse.
  ASSERT_EQ(::link(victim_.c_str(), log_.c_str()), 0);

  // It opened, so the caller must not go on to create: true, with nothing written.
  EXPECT_TRUE(files_.appendToExisting(log_.c_str(), "planted\n"));
  EXPECT_EQ(readFile(victim_), "precious\n");
}

TEST_F(PosixDebugLogFilesTest, FileOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file to another user";
  writeFile(log_, "theirs\n");
  ASSERT_EQ(::chown(log_.c_str(), 65534, 65534), 0);

  // Root may open the file whatever its mode, so the open succeeds and the refusal has to come
  // after it.
  EXPECT_TRUE(files_.appendToExisting(log_.c_str(), "planted\n"));
  EXPECT_EQ(readFile(log_), "theirs\n");
}

TEST_F(PosixDebugLogFilesTest, PipeAtTheLogPathNeitherBlocksNorReceivesTheLine) {
  ASSERT_EQ(::mkfifo(log_.c_str(), 0600), 0);
  // Without a reader the open must fail at once rather than wait for one.
  EXPECT_FALSE(files_.appendToExisting(log_.c_str(), "planted\n"));

  // Non-blocking, because no writer exists yet and a plain open would wait for one. With a reader
  // present the append's own open now succeeds, hence true below.
  const int reader = ::open(log_.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_TRUE(files_.appendToExisting(log_.c_str(), "planted\n"));
  // Nothing to read: end of file (no writer left) or, at most, nothing yet.
  char buffer[16];
  EXPECT_LE(::read(reader, buffer, sizeof buffer), 0);
  ::close(reader);
}

TEST_F(PosixDebugLogFilesTest, DirectoryAtTheLogPathTakesNothing) {
  fs::create_directory(log_);

  EXPECT_FALSE(files_.appendToExisting(log_.c_str(), "line\n"));
  files_.createWith(log_.c_str(), "line\n");

  EXPECT_TRUE(fs::is_directory(fs::symlink_status(log_)));
  EXPECT_TRUE(fs::is_empty(log_));
}

}  // namespace
}  // namespace touchmute::posix
