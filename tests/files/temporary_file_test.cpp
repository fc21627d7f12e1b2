// The temporary file: private, without a name in the directory (unnamed where the file system
// allows, else named exclusively and the name removed at once), and read back through the same
// open file, so that whatever another process puts under a name it once had is never read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "file_test_support.h"
#include "files/file_system.h"
#include "files/line_buffer.h"
#include "files/text_files.h"
#include "read_lines.h"
#include "support/fake_file_system.h"
#include "support/open_files.h"

namespace kroma {
namespace {

using testing_support::errorOf;
using testing_support::exists;
using testing_support::FakeFileSystem;
using testing_support::FileCall;
using testing_support::InTempDirectory;
using testing_support::isOpen;
using testing_support::readFile;
using testing_support::writeFile;

constexpr std::size_t kBlock = kroma::kFileBufferSize;

// Makes the fake a file system without unnamed files, so the temporary file is made with a name.
void makeNoUnnamedFiles(FakeFileSystem& fileSystem) {
  fileSystem.refuse(FileCall::kOpenUnnamedFile, EOPNOTSUPP);
}

std::set<std::string> entriesHere() {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    names.insert(entry.path().filename().string());
  return names;
}

// Lines that fill more than a block, long ones across the block edges.
std::vector<Text> longLines() {
  std::vector<Text> lines{"first"};
  for (std::size_t i = 0; i <= kBlock / 30000; ++i) lines.emplace_back(30000, 'x');
  lines.insert(lines.end(), {"", "last of them"});
  return lines;
}
const std::vector<Text> kLines = longLines();

void writeLines(TextFiles& files, int number, const std::vector<Text>& lines) {
  for (const Text& line : lines) files.writeLine(number, line);
}

std::vector<Text> readLines(TextFiles& files, int number) {
  return testing_support::readAllLines(files, number);
}

class TemporaryFileTest : public InTempDirectory, public testing::WithParamInterface<bool> {};
class TemporaryFiles : public InTempDirectory {};

// Both ways of making it: unnamed, and named exclusively with the name removed at once.
TEST_P(TemporaryFileTest, IsPrivateHasNoEntryAndReadsBackWhatWasWritten) {
  FakeFileSystem fileSystem;
  if (!GetParam()) makeNoUnnamedFiles(fileSystem);
  TextFiles files(nullptr, &fileSystem);
  files.openTemporary(2);
  if (fileSystem.madeDescriptor() < 0) GTEST_SKIP() << "this file system makes no unnamed files";
  struct stat status {};
  ASSERT_EQ(fstat(fileSystem.madeDescriptor(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  EXPECT_EQ(status.st_nlink, 0u) << "no name leads to it";
  EXPECT_EQ(entriesHere(), std::set<std::string>{});
  EXPECT_EQ(fileSystem.madePath().empty(), GetParam());

  writeLines(files, 2, kLines);
  files.readBack(2);
  EXPECT_EQ(readLines(files, 2), kLines);
  files.closeFiles({2});
  EXPECT_FALSE(fileSystem.isOpenDescriptor(fileSystem.madeDescriptor()));
  EXPECT_EQ(entriesHere(), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Ways, TemporaryFileTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Unnamed" : "NamedThenRemoved";
                         });

// Another user renames a file, or a link to a secret of the victim's, over the name the file was
// created under, between the passes: the second pass still reads the run's own lines.
TEST_F(TemporaryFiles, TheTemporaryFileIsReadBackWhateverTakesItsName) {
  for (bool plantLink : {false, true}) {
    writeFile("secret", "the victim's secret\r\n");
    FakeFileSystem fileSystem;
    makeNoUnnamedFiles(fileSystem);
    TextFiles files(nullptr, &fileSystem);
    files.openTemporary(2);
    writeLines(files, 2, kLines);
    ASSERT_FALSE(fileSystem.madePath().empty());
    if (plantLink) {
      ASSERT_EQ(symlink("secret", "planted"), 0);
    } else {
      writeFile("planted", "planted lines\r\n");
    }
    ASSERT_EQ(rename("planted", fileSystem.madePath().c_str()), 0);

    files.readBack(2);
    EXPECT_EQ(readLines(files, 2), kLines) << plantLink;
    files.closeFiles({});
    // What was planted is not the run's to remove, and the secret is as it was.
    struct stat planted {};
    ASSERT_EQ(lstat(fileSystem.madePath().c_str(), &planted), 0);
    EXPECT_EQ(S_ISLNK(planted.st_mode), plantLink);
    EXPECT_EQ(readFile("secret"), "the victim's secret\r\n");
    ASSERT_EQ(unlink(fileSystem.madePath().c_str()), 0);
  }
}

// A name that cannot be removed at once goes when the file closes, unless another file has
// taken it by then.
TEST_F(TemporaryFiles, ANameThatStaysGoesWhenTheTemporaryFileCloses) {
  for (bool takenMeanwhile : {false, true}) {
    FakeFileSystem fileSystem;
    makeNoUnnamedFiles(fileSystem);
    fileSystem.refuse(FileCall::kUnlink, EBUSY).once();
    TextFiles files(nullptr, &fileSystem);
    files.openTemporary(2);
    const std::string name = fileSystem.madePath();
    EXPECT_TRUE(exists(name));
    writeLines(files, 2, kLines);
    files.readBack(2);
    EXPECT_EQ(readLines(files, 2), kLines);
    if (takenMeanwhile) {
      writeFile("other", "another file\r\n");
      ASSERT_EQ(rename("other", name.c_str()), 0);
    }
    files.closeFiles({});
    EXPECT_EQ(exists(name), takenMeanwhile);
    if (takenMeanwhile) {
      EXPECT_EQ(readFile(name), "another file\r\n");
    }
    std::filesystem::remove(name);
  }
}

TEST_F(TemporaryFiles, TwoRunsHaveATemporaryFileEachWithoutAName) {
  TextFiles files;
  TextFiles otherRun;
  files.openTemporary(2);
  otherRun.openTemporary(2);
  files.writeLine(2, "this run");
  otherRun.writeLine(2, "the other run");
  EXPECT_EQ(entriesHere(), std::set<std::string>{});
  files.readBack(2);
  otherRun.readBack(2);
  EXPECT_EQ(readLines(files, 2), std::vector<Text>{"this run"});
  EXPECT_EQ(readLines(otherRun, 2), std::vector<Text>{"the other run"});
}

TEST_F(TemporaryFiles, OnlyAnOutputToARegularFileIsReadBack) {
  writeFile("in", "x\r\n");
  TextFiles files;
  files.openInput("IN", 1);
  files.openOutput("/dev/null", 2);
  EXPECT_EQ(errorOf([&] { files.readBack(1); }), errors::kBadFileMode);
  EXPECT_EQ(errorOf([&] { files.readBack(2); }), errors::kBadFileMode);
  EXPECT_EQ(errorOf([&] { files.readBack(3); }), errors::kBadFileNameOrNumber);
  EXPECT_TRUE(isOpen(files, 2));
}

}  // namespace
}  // namespace kroma
