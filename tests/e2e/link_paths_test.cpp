// Whole runs through names where ".." follows a symbolic link to a directory: the run reads and
// writes the files that the kernel, and so every other tool, finds through those names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/scratch_files.h"

namespace kroma {
namespace {

using testing_support::ProcessResult;
using testing_support::readFile;
using testing_support::runKroma;
using testing_support::TempDir;
using testing_support::writeFile;

// mkdir -p other/dir work; cd work; ln -s ../other/dir link; with a data.txt and an out.ans on
// both sides of the link's "..".
class DotDotAfterALink : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "other/dir");
    std::filesystem::create_directories(work());
    ASSERT_EQ(symlink("../other/dir", (work() / "link").c_str()), 0);
    writeFile(dir_ / "other/data.txt", "OTHER\r\n");
    writeFile(work() / "data.txt", "LOCAL\r\n");
    writeFile(work() / "out.ans", "precious\n");
  }

  std::filesystem::path work() const { return dir_ / "work"; }
  std::filesystem::path other() const { return dir_ / "other"; }

  TempDir dir_;
};

TEST_F(DotDotAfterALink, ColorizeReadsAndWritesWhereTheLinkLeads) {
  const ProcessResult run =
      runKroma(work(), {"-q", "link/../data.txt", "link/../out.ans", "0", "14", "1", "80"});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(readFile(other() / "out.ans"), "\x1b[1;33;40mOTHER\x1b[40m\r\n\x1b[0m\r\n");
  EXPECT_EQ(readFile(work() / "out.ans"), "precious\n");
}

TEST_F(DotDotAfterALink, StripInPlaceReplacesTheFileWhereTheLinkLeads) {
  writeFile(other() / "in.ans", "\x1b[1;33;40mOTHER\x1b[0m\r\n");
  writeFile(work() / "in.ans", "LOCAL\r\n");
  const ProcessResult run = runKroma(work(), {"-q", "link/../in.ans", "link/../in.ans", "S"});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(readFile(other() / "in.ans"), "OTHER\r\n");
  EXPECT_EQ(readFile(work() / "in.ans"), "LOCAL\r\n");
}

}  // namespace
}  // namespace kroma
