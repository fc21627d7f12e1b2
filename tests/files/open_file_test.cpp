/*
 * Runs TextFiles over a FakeFileSystem that records the platform calls and can interrupt, shorten
 * or refuse them. Each test looks at what the caller sees: the error number, whether the file
 * number is still open, and which bytes or names are left on disk. Written lines wait in a buffer
 * until a block must go out or the file is closed, so a fault has to be set up before the call
 * that empties the buffer, which is often closeFiles and not writeLine.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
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

using testing_support::bytes;
using testing_support::errorOf;
using testing_support::exists;
using testing_support::FakeFileSystem;
using testing_support::FileCall;
using testing_support::InTempDirectory;
using testing_support::isOpen;
using testing_support::nextLineOf;
using testing_support::readFile;
using testing_support::writeFile;

constexpr std::size_t kBlock = kroma::kFileBufferSize;

class PlatformSeamTest : public InTempDirectory {};

// ----- the platform seam: blocks, interruptions, failures -----

TEST_F(PlatformSeamTest, ThePlatformIsReachedInWholeBlocks) {
  FakeFileSystem fileSystem;
  const std::string line(1000, 'z');
  // About two and a half blocks of lines, rounded down to whole lines. Were a block 32768 bytes,
  // this would give 81 lines of 1002 bytes, 81162 in all: two full blocks and a rest of 15626.
  const std::size_t count = 5 * kBlock / 2 / (line.size() + 2);
  const std::size_t total = count * (line.size() + 2);
  {
    TextFiles files(nullptr, &fileSystem);
    files.openOutput("OUT", 2);
    for (std::size_t i = 0; i < count; ++i) files.writeLine(2, line);
    files.closeFiles({2});
    files.openInput("OUT", 1);
    for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(nextLineOf(files, 1), line) << i;
  }
  EXPECT_EQ(fileSystem.sizes(FileCall::kWrite),
            (std::vector<std::size_t>{kBlock, kBlock, total - 2 * kBlock}));
  // The recorded size is the one asked for, not the one received: the data ends partway through
  // its third block, yet that read must ask for a whole block too.
  for (std::size_t size : fileSystem.sizes(FileCall::kRead)) EXPECT_EQ(size, kBlock);
}

TEST_F(PlatformSeamTest, InterruptedCallsAreRetried) {
  FakeFileSystem fileSystem;
  TextFiles files(nullptr, &fileSystem);
  files.openOutput("OUT", 2);
  files.writeLine(2, "written");
  // The short line is still in the buffer here, so the interrupted write is the one made by
  // closeFiles.
  fileSystem.interruptNext(FileCall::kWrite);
  files.closeFiles({2});
  files.openInput("OUT", 1);
  fileSystem.interruptNext(FileCall::kRead);
  EXPECT_EQ(nextLineOf(files, 1), "written");
}

// An output written in place (here one with a second name) keeps what it accepted; a new
// output, which would end mid-line, is removed.
TEST_F(PlatformSeamTest, AShortWriteRaisesDiskFullAndKeepsWhatAnOutputInPlaceAccepted) {
  const std::string line(kBlock - 2, 'a');  // one block per line with its CR LF
  for (const bool inPlace : {true, false}) {
    if (inPlace) {
      writeFile("OUT", "old");
      ASSERT_EQ(link("OUT", "OTHER"), 0);
    }
    FakeFileSystem fileSystem;
    // A full block goes out only when the next byte comes, so the second line causes the first
    // write and the third line the second, shortened one. That is why only the third writeLine
    // raises the error.
    fileSystem.shortenWrites().from(2).once();
    TextFiles files(nullptr, &fileSystem);
    files.openOutput("OUT", 2);
    files.writeLine(2, line);
    files.writeLine(2, line);
    EXPECT_EQ(errorOf([&] { files.writeLine(2, line); }), errors::kDiskFull);
    EXPECT_FALSE(isOpen(files, 2));
    // The failing writeLine has itself closed the file, and only once.
    EXPECT_EQ(fileSystem.count(FileCall::kClose), 1u);
    EXPECT_EQ(files.outputFate(2), inPlace ? OutputFate::kNone : OutputFate::kNotKept);
    if (inPlace) {
      // The first block is whole and half of the second was accepted; the cut falls before that
      // line's CR LF.
      EXPECT_EQ(readFile("OUT"), line + "\r\n" + std::string(kBlock / 2, 'a'));
      // Both names must go, or the second round would find an existing OUT instead of making a new
      // one.
      std::filesystem::remove("OUT");
      std::filesystem::remove("OTHER");
    } else {
      EXPECT_FALSE(exists("OUT"));
    }
  }
}

TEST_F(PlatformSeamTest, AReadErrorIsReportedAndTheFileStaysOpen) {
  writeFile("in", "x\r\n");
  FakeFileSystem fileSystem;
  fileSystem.refuse(FileCall::kRead, EIO);
  TextFiles files(nullptr, &fileSystem);
  files.openInput("IN", 1);
  EXPECT_EQ(errorOf([&] { nextLineOf(files, 1); }), errors::kDiskMediaError);
  EXPECT_TRUE(isOpen(files, 1));
}

TEST_F(PlatformSeamTest, CloseFilesClosesLastListedFirstAndGoesOnAfterAFailure) {
  FakeFileSystem fileSystem;
  TextFiles files(nullptr, &fileSystem);
  files.openOutput("A", 1);
  files.openOutput("B", 2);
  files.openOutput("C", 3);
  files.writeLine(1, "a");
  files.writeLine(3, "c");
  fileSystem.refuse(FileCall::kClose, EIO);
  EXPECT_EQ(errorOf([&] { files.closeFiles({1, 2, 3}); }), errors::kDeviceIoError);
  // Three recorded closes show that the first failure did not end the loop; the error is raised
  // only after the rest were tried.
  const std::vector<int> closed = fileSystem.descriptors(FileCall::kClose);
  ASSERT_EQ(closed.size(), 3u);
  // Relies on descriptors rising in the order of opening, as POSIX hands out the lowest free one.
  EXPECT_GT(closed[0], closed[2]);  // C (opened last) went first
  for (int number : {1, 2, 3}) EXPECT_FALSE(isOpen(files, number));
  // A failed close may have lost bytes, as a failed write does: the new files are not kept.
  for (const char* name : {"A", "B", "C"}) EXPECT_FALSE(exists(name)) << name;
}

}  // namespace
}  // namespace kroma

namespace kroma {
namespace {

// One errno from a refused open and the error numbers it must become; outputError holds for
// openOutput and openTemporary alike.
struct RefusalCase {
  const char* label;
  int platformError;
  int inputError;
  int outputError;
};

// GoogleTest finds this by argument-dependent lookup and prints the label instead of the raw bytes
// of the struct.
void PrintTo(const RefusalCase& c, std::ostream* out) {
  *out << c.label;
}

class PlatformRefusals : public InTempDirectory, public testing::WithParamInterface<RefusalCase> {};

TEST_P(PlatformRefusals, MapOntoTheErrorNumbers) {
  // The file exists, so the number raised for the input comes from the refusal and not from an
  // absent name.
  writeFile("there", "");
  FakeFileSystem fileSystem;
  fileSystem.refuse(FileCall::kOpen, GetParam().platformError);
  TextFiles files(nullptr, &fileSystem);
  EXPECT_EQ(errorOf([&] { files.openInput("THERE", 1); }), GetParam().inputError);
  EXPECT_EQ(errorOf([&] { files.openOutput("THERE", 2); }), GetParam().outputError);
  EXPECT_EQ(errorOf([&] { files.openTemporary(3); }), GetParam().outputError);
  for (int number : {1, 2, 3}) EXPECT_FALSE(isOpen(files, number));
}

// The same errno can give different numbers by direction: EMFILE is 53 for an input but 67 for an
// output. The label becomes part of the test name, so it must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlatformRefusals,
    testing::Values(RefusalCase{"Access", EACCES, 75, 75},
                    RefusalCase{"NotPermitted", EPERM, 75, 75},
                    RefusalCase{"ReadOnlyFileSystem", EROFS, 70, 70},
                    RefusalCase{"Locked", EAGAIN, 70, 70}, RefusalCase{"NoSpace", ENOSPC, 61, 61},
                    RefusalCase{"OverQuota", EDQUOT, 61, 61},
                    RefusalCase{"NoHandleLeft", EMFILE, 53, 67},
                    RefusalCase{"NoHandleLeftInTheSystem", ENFILE, 53, 67},
                    RefusalCase{"InputOutput", EIO, 57, 57}, RefusalCase{"Busy", EBUSY, 53, 67}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace kroma
