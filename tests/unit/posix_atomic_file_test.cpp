// The report and settings writer: a reader sees the old file or the whole new one, a link
// planted at the path is replaced rather than followed, and no temporary file outlives a call.
#include "platform/posix/atomic_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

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

class PosixAtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp_.path().empty());
    report_ = dir_ / "touchmute-selftest.txt";
  }

  std::vector<std::string> namesInDir() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  sim::testing::TempDir temp_;  // removed with everything in it
  fs::path dir_ = temp_.path();
  fs::path report_;
};

TEST_F(PosixAtomicFileTest, CreatesAMissingFileOwnerOnlyWithExactlyTheBytes) {
  const std::string bytes("start=(512.0, 384.0)\0 held=3\n", 30);
  EXPECT_TRUE(writeFileAtomically(report_.c_str(), bytes));

  EXPECT_EQ(readFile(report_), bytes);
  struct stat info {};
  ASSERT_EQ(::lstat(report_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(namesInDir(), std::vector<std::string>{report_.filename().string()});
}

TEST_F(PosixAtomicFileTest, ReplacesAnExistingFileWithoutRewritingItInPlace) {
  writeFile(report_, "a much longer earlier report\n");
  // A reader that opened the old report keeps reading it whole: the new bytes go to a new file.
  const int reader = ::open(report_.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);

  EXPECT_TRUE(writeFileAtomically(report_.c_str(), "short\n"));

  EXPECT_EQ(readFile(report_), "short\n");
  char buffer[64] = {};
  EXPECT_EQ(::read(reader, buffer, sizeof buffer - 1), 29);
  EXPECT_STREQ(buffer, "a much longer earlier report\n");
  ::close(reader);
  EXPECT_EQ(namesInDir(), std::vector<std::string>{report_.filename().string()});
}

TEST_F(PosixAtomicFileTest, SymbolicLinkAtThePathIsReplacedNotFollowed) {
  const fs::path victim = dir_ / "victim";
  writeFile(victim, "precious\n");
  fs::create_symlink(victim, report_);

  EXPECT_TRUE(writeFileAtomically(report_.c_str(), "report\n"));

  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(report_)));
  EXPECT_EQ(readFile(report_), "report\n");
  EXPECT_EQ(readFile(victim), "precious\n");
}

TEST_F(PosixAtomicFileTest, FailureLeavesThePathAsItWasAndNoTemporaryFile) {
  // A non-empty directory cannot be renamed over; a missing directory cannot hold the temporary.
  fs::create_directories(report_ / "inside");
  EXPECT_FALSE(writeFileAtomically(report_.c_str(), "report\n"));
  EXPECT_TRUE(fs::is_directory(report_ / "inside"));
  EXPECT_EQ(namesInDir(), std::vector<std::string>{report_.filename().string()});

  const fs::path unreachable = dir_ / "missing" / "report.txt";
  EXPECT_FALSE(writeFileAtomically(unreachable.c_str(), "report\n"));
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

}  // namespace
}  // namespace touchmute::posix
