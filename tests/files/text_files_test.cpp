/*
 * Checks TextFiles against real directories: how names are matched, when written bytes reach a
 * file, which error numbers misuse raises, and that an open input is not taken as an output. A
 * test opens by name, with the spelling as typed as an optional third argument, then reads or
 * writes by number and looks at the directory itself. An output that replaces an existing file
 * needs completeOutput after its last writeLine, since closeFiles alone drops the new contents.
 * The last suite moves the process's own standard streams and has to put them back before it
 * reports.
 */
#include "files/text_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "file_test_support.h"
#include "files/file_system.h"
#include "files/line_buffer.h"
#include "read_lines.h"
#include "support/open_files.h"

namespace kroma {
namespace {

using testing_support::bytes;
using testing_support::entriesOf;
using testing_support::errorOf;
using testing_support::exists;
using testing_support::inodeOf;
using testing_support::InTempDirectory;
using testing_support::isOpen;
using testing_support::nextLineOf;
using testing_support::readAllLines;
using testing_support::readFile;
using testing_support::writeFile;

// Sizes below are worked out from the buffer size, so the tests still cross a block edge if that
// size changes.
constexpr std::size_t kBlock = kroma::kFileBufferSize;

// Tests here use relative names and compare whole directory listings, so they rely on starting in
// an empty directory of their own.
class TextFilesTest : public InTempDirectory {};

// ----- writing -----

// An existing output gets its new contents in a new file, which takes its place only when the
// output is complete: until then, and when it is closed any other way, the old bytes stay.
TEST_F(TextFilesTest, AnExistingOutputKeepsItsBytesUntilItIsComplete) {
  const std::string old(5 * kBlock / 2, 'o');
  writeFile("out", old);
  const ino_t inode = inodeOf("out");
  const std::string line(1000, 'n');
  // Each line takes 1002 bytes with its CR LF, so `count` lines come to just under or exactly
  // three blocks. That is enough to send blocks out while the output is still open.
  const std::size_t count = 3 * kBlock / (line.size() + 2);
  {
    TextFiles files;
    files.openOutput("OUT", 2, "out");
    for (std::size_t i = 0; i < count; ++i) files.writeLine(2, line);  // blocks written meanwhile
    EXPECT_EQ(readFile("out"), old);
    // Closing without completeOutput gives up the replacement: same bytes and same inode as
    // before.
    files.closeFiles({2});
    EXPECT_EQ(readFile("out"), old);
    EXPECT_EQ(inodeOf("out"), inode);
  }
  TextFiles files;
  files.openOutput("OUT", 2, "out");
  for (std::size_t i = 0; i < count; ++i) files.writeLine(2, line);
  files.completeOutput(2);
  std::string expected;
  for (std::size_t i = 0; i < count; ++i) expected += line + "\r\n";
  EXPECT_EQ(readFile("out"), expected);
  // The old file still existed while the new one was being written, so the two cannot share an
  // inode number. A different number shows that the entry was replaced and not rewritten.
  EXPECT_NE(inodeOf("out"), inode);
  EXPECT_EQ(entriesOf("."), std::set<std::string>{"out"});
}

// An existing output kroma cannot replace (here a file with another name) is written in place:
// it keeps its bytes until the first block is written, and one opened and closed is empty.
TEST_F(TextFilesTest, AnOutputWrittenInPlaceKeepsItsBytesUntilTheFirstBlockIsWritten) {
  const std::string old(20000, 'o');
  writeFile("out", old);
  // A second hard link is what rules out replacement here: a new file under "out" would leave
  // "other name" with the old contents.
  ASSERT_EQ(link("out", "other name"), 0);
  TextFiles files;
  files.openOutput("OUT", 2, "out");
  const std::string line(1000, 'n');
  // The number of whole 1002-byte lines that fit in one block. After that many, nothing has had to
  // leave the buffer; one more line overruns it.
  const std::size_t perBlock = kBlock / (line.size() + 2);
  for (std::size_t i = 0; i < perBlock; ++i) files.writeLine(2, line);  // still in the buffer
  EXPECT_EQ(readFile("out"), old);
  files.writeLine(2, line);  // passes the block: the first block goes out
  // Exactly one block: the old bytes are gone, and the end of the last line is still in the buffer
  // until the close.
  EXPECT_EQ(readFile("out").size(), kBlock);
  files.closeFiles({2});
  std::string expected;
  for (std::size_t i = 0; i <= perBlock; ++i) expected += line + "\r\n";
  EXPECT_EQ(readFile("out"), expected);
  EXPECT_EQ(readFile("other name"), expected);

  // Nothing is written this time, so no block ever goes out to clear the old bytes. The close has
  // to empty the file by itself.
  files.openOutput("OUT", 2, "out");
  files.closeFiles({});
  EXPECT_EQ(readFile("out"), "");
  EXPECT_FALSE(isOpen(files, 2));
}

// No file OUT exists beforehand, so there are no old contents to protect, and the line is kept
// without completeOutput. The inner scope makes the destructor run before the file is read.
TEST_F(TextFilesTest, DestructionWritesOutWhatIsBuffered) {
  {
    TextFiles files;
    files.openOutput("OUT", 3);
    files.writeLine(3, "kept");
  }
  EXPECT_EQ(readFile("OUT"), "kept\r\n");
}

// ----- names -----

TEST_F(TextFilesTest, UpperCasedNamesFindLowerAndMixedCaseFiles) {
  ASSERT_EQ(mkdir("Data", 0755), 0);
  writeFile("Data/report.txt", "found\r\n");
  TextFiles files;
  // Both parts of the path differ in case from the entries, so the directory has to be matched as
  // well as the file.
  files.openInput("DATA/REPORT.TXT", 1);
  EXPECT_EQ(nextLineOf(files, 1), "found");
}

TEST_F(TextFilesTest, TheTypedSpellingWinsWhenTwoEntriesDifferOnlyInCase) {
  writeFile("a.txt", "lower\r\n");
  writeFile("A.TXT", "upper\r\n");
  TextFiles files;
  files.openInput("A.TXT", 1, "a.txt");
  files.openInput("A.TXT", 2, "A.TXT");
  // 'A' (0x41) sorts before 'a' (0x61), so A.TXT comes before a.txt and number 3 reads "upper".
  files.openInput("A.TXT", 3, "A.txt");  // neither: the first in byte order
  EXPECT_EQ(nextLineOf(files, 1), "lower");
  EXPECT_EQ(nextLineOf(files, 2), "upper");
  EXPECT_EQ(nextLineOf(files, 3), "upper");
}

// The output file is the entry spelled as typed or a new one in that spelling: on Linux an entry
// that differs only in case is another file, and it keeps its bytes. Directories are still found
// in any case.
TEST_F(TextFilesTest, AnOutputIsTheEntrySpelledAsTypedOrANewOne) {
  writeFile("Keep.txt", "keep me\r\n");
  writeFile("same.txt", "old\r\n");
  ASSERT_EQ(mkdir("Data", 0755), 0);
  writeFile("Data/Other.txt", "other\r\n");
  TextFiles files;
  // Keep.txt differs from the typed keep.TXT only in case, so a new file is made. In the third
  // open the directory "data" is matched to Data, but other.TXT is again a new entry beside
  // Other.txt.
  files.openOutput("KEEP.TXT", 2, "keep.TXT");
  files.openOutput("SAME.TXT", 3, "same.txt");
  files.openOutput("DATA/OTHER.TXT", 4, "data/other.TXT");
  files.openOutput("NEW.TXT", 5, "New.txt");
  for (int number : {2, 3, 4, 5}) files.writeLine(number, "new");
  // The output to same.txt replaces an existing file, so its new line would be lost if it were
  // only closed.
  for (int number : {2, 3, 4, 5}) files.completeOutput(number);
  EXPECT_EQ(readFile("Keep.txt"), "keep me\r\n");
  EXPECT_EQ(readFile("keep.TXT"), "new\r\n");
  EXPECT_EQ(readFile("same.txt"), "new\r\n");
  EXPECT_EQ(readFile("Data/Other.txt"), "other\r\n");
  EXPECT_EQ(readFile("Data/other.TXT"), "new\r\n");
  EXPECT_EQ(readFile("New.txt"), "new\r\n");
  EXPECT_FALSE(exists("NEW.TXT"));
}

// The input's name in other case still names the open input (error 55), unless the spelling as
// typed is an entry of its own, which is another file.
TEST_F(TextFilesTest, AnOutputNamingTheOpenInputInOtherCaseIsRefused) {
  writeFile("in.txt", "input\r\n");
  TextFiles files;
  files.openInput("IN.TXT", 1, "in.txt");
  // No entry is spelled IN.TXT yet, so the name falls back to in.txt, which is open as number 1.
  // The refusal must also come before an empty IN.TXT is created.
  EXPECT_EQ(errorOf([&] { files.openOutput("IN.TXT", 2, "IN.TXT"); }), errors::kFileAlreadyOpen);
  EXPECT_FALSE(exists("IN.TXT"));
  writeFile("IN.TXT", "another file\r\n");
  files.openOutput("IN.TXT", 2, "IN.TXT");
  files.writeLine(2, "output");
  files.completeOutput(2);
  EXPECT_EQ(readFile("in.txt"), "input\r\n");
  EXPECT_EQ(readFile("IN.TXT"), "output\r\n");
}

// ----- the same file is never an output while it is open -----

struct SameFileCase {
  // Becomes the end of the test's name, so labels have to be unique within the suite and made of
  // letters and digits.
  const char* label;
  // Run once in.txt and sub exist and before the input is opened. The cases that differ only in
  // spelling leave it empty.
  std::function<void()> link;  // makes "other" name in.txt in some way
  const char* outputName;
};

// GoogleTest finds this by argument type and shows the label in place of the raw bytes of the
// struct.
void PrintTo(const SameFileCase& c, std::ostream* out) {
  *out << c.label;
}

class SameFile : public InTempDirectory, public testing::WithParamInterface<SameFileCase> {};

TEST_P(SameFile, IsRefusedAsOutputAndTheInputStaysWhole) {
  ASSERT_EQ(mkdir("sub", 0755), 0);
  writeFile("in.txt", "input line\r\n");
  GetParam().link();
  TextFiles files;
  files.openInput("IN.TXT", 1, "in.txt");
  // No typed spelling is given, so OTHER is matched to the entry "other" in any case. Otherwise a
  // new file would be made and no error raised.
  EXPECT_EQ(errorOf([&] { files.openOutput(GetParam().outputName, 2); }), errors::kFileAlreadyOpen);
  EXPECT_FALSE(isOpen(files, 2));
  files.closeFiles({});
  EXPECT_EQ(readFile("in.txt"), "input line\r\n");
}

// The names reach in.txt through case, through dot components, through symbolic links and through
// a hard link. The hard link has no target path to follow, so comparing resolved paths would miss
// it; only the identity of the file gives it away.
INSTANTIATE_TEST_SUITE_P(
    Cases, SameFile,
    testing::Values(
        SameFileCase{"SameName", [] {}, "IN.TXT"},
        SameFileCase{"DotComponents", [] {}, "./SUB/../IN.TXT"},
        SameFileCase{"SymbolicLink", [] { ASSERT_EQ(symlink("in.txt", "other"), 0); }, "OTHER"},
        SameFileCase{"LinkInAnotherDirectory",
                     [] { ASSERT_EQ(symlink("../in.txt", "sub/other"), 0); }, "SUB/OTHER"},
        SameFileCase{"HardLink", [] { ASSERT_EQ(link("in.txt", "other"), 0); }, "OTHER"}),
    [](const testing::TestParamInfo<SameFileCase>& info) { return std::string(info.param.label); });

// ----- errors -----

struct ErrorCase {
  const char* label;
  std::function<void(TextFiles&)> action;
  // Written as a plain number in the table, so a changed constant in `errors` shows up as a
  // failure.
  int error;
};

void PrintTo(const ErrorCase& c, std::ostream* out) {
  *out << c.label;
}

class FileErrors : public InTempDirectory, public testing::WithParamInterface<ErrorCase> {
 protected:
  void SetUp() override {
    // Has to come first: the names below are relative and belong in the temporary directory.
    InTempDirectory::SetUp();
    writeFile("in.txt", "line\r\n");
    ASSERT_EQ(mkdir("dir", 0755), 0);
  }
};

TEST_P(FileErrors, RaiseTheirNumber) {
  TextFiles files;
  // An action may have several steps, and errorOf does not tell which one raised the error. The
  // earlier steps must therefore succeed for a case to mean what its label says.
  EXPECT_EQ(errorOf([&] { GetParam().action(files); }), GetParam().error);
}

// Some cases fix the order of the checks. "A*" with number 0 gives 64 and not 52, so the name's
// characters are looked at before the number. "PIPE:" with number 0 gives 52 and not 68, so the
// number is looked at before the device is found to be unavailable.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileErrors,
    testing::Values(
        ErrorCase{"EmptyName", [](TextFiles& f) { f.openInput("", 1); }, 52},
        ErrorCase{"EmptyNameBeforeBadNumber", [](TextFiles& f) { f.openOutput("", 0); }, 52},
        ErrorCase{"NumberZero", [](TextFiles& f) { f.openInput("IN.TXT", 0); }, 52},
        ErrorCase{"Number256", [](TextFiles& f) { f.openOutput("OUT", 256); }, 52},
        ErrorCase{"BadNameBeforeBadNumber", [](TextFiles& f) { f.openInput("A*", 0); }, 64},
        ErrorCase{"NumberOpen",
                  [](TextFiles& f) {
                    f.openInput("IN.TXT", 1);
                    // A different file name, so the 55 comes from the number being taken and not
                    // from the file being open.
                    f.openOutput("OUT", 1);
                  },
                  55},
        ErrorCase{"StarInName", [](TextFiles& f) { f.openInput("IN.*", 1); }, 64},
        ErrorCase{"QuestionMarkInName", [](TextFiles& f) { f.openOutput("OUT?", 2); }, 64},
        ErrorCase{"ControlByteInName", [](TextFiles& f) { f.openOutput("OUT\x01", 2); }, 64},
        ErrorCase{"QuoteInName", [](TextFiles& f) { f.openOutput("\"OUT\"", 2); }, 64},
        ErrorCase{"DotDotAboveRoot", [](TextFiles& f) { f.openInput("/../IN.TXT", 1); }, 64},
        ErrorCase{"MissingFile", [](TextFiles& f) { f.openInput("NONE.TXT", 1); }, 53},
        ErrorCase{"MissingDirectoryForInput", [](TextFiles& f) { f.openInput("NODIR/X", 1); }, 76},
        ErrorCase{"MissingDirectoryForOutput", [](TextFiles& f) { f.openOutput("NODIR/X", 2); },
                  76},
        ErrorCase{"FileUsedAsDirectory", [](TextFiles& f) { f.openInput("IN.TXT/X", 1); }, 76},
        ErrorCase{"DirectoryAsInput", [](TextFiles& f) { f.openInput("DIR", 1); }, 75},
        ErrorCase{"DirectoryAsOutput", [](TextFiles& f) { f.openOutput("DIR", 2, "dir"); }, 75},
        ErrorCase{"KeyboardAsOutput", [](TextFiles& f) { f.openOutput("KYBD:", 2); }, 54},
        ErrorCase{"ScreenAsInput", [](TextFiles& f) { f.openInput("SCRN:", 1); }, 54},
        ErrorCase{"ConsoleAsInput", [](TextFiles& f) { f.openInput("cons:", 1); }, 54},
        ErrorCase{"PrinterAsInput", [](TextFiles& f) { f.openInput("LPT2:", 1); }, 54},
        ErrorCase{"PipeAsInput", [](TextFiles& f) { f.openInput("PIPE:", 1); }, 68},
        ErrorCase{"PipeAsOutput", [](TextFiles& f) { f.openOutput("pipe:x", 2); }, 68},
        ErrorCase{"ScreenWithoutConsole", [](TextFiles& f) { f.openOutput("SCRN:", 2); }, 68},
        ErrorCase{"DeviceNumberChecked", [](TextFiles& f) { f.openOutput("PIPE:", 0); }, 52},
        ErrorCase{"ReadLineNotOpen", [](TextFiles& f) { nextLineOf(f, 7); }, 52},
        ErrorCase{"WriteLineNotOpen", [](TextFiles& f) { f.writeLine(0, "x"); }, 52},
        ErrorCase{"ReadLineOnOutput",
                  [](TextFiles& f) {
                    f.openOutput("OUT", 2);
                    nextLineOf(f, 2);
                  },
                  54},
        ErrorCase{"WriteLineOnInput",
                  [](TextFiles& f) {
                    f.openInput("IN.TXT", 1);
                    f.writeLine(1, "x");
                  },
                  54},
        ErrorCase{"DiskFullAtClose",
                  [](TextFiles& f) {
                    f.openOutput("/dev/full", 2);
                    // /dev/full can be opened but fails every write with ENOSPC. These three
                    // bytes, "x\r\n", stay in the buffer, so the error first appears at the close.
                    f.writeLine(2, "x");
                    f.closeFiles({2});
                  },
                  61}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.label); });

TEST_F(TextFilesTest, ANumberStaysFreeAfterAFailedOpen) {
  TextFiles files;
  EXPECT_EQ(errorOf([&] { files.openInput("NONE", 1); }), errors::kFileNotFound);
  EXPECT_FALSE(isOpen(files, 1));
  // The same number and name now succeed, which they could not if the failed open had left the
  // number taken.
  writeFile("none", "");
  files.openInput("NONE", 1);
  EXPECT_TRUE(isOpen(files, 1));
}

TEST_F(TextFilesTest, ADiskFullWriteClosesTheFileAndFreesItsNumber) {
  TextFiles files;
  files.openOutput("/dev/full", 2);
  // The line is longer than the buffer, so writeLine itself has to write and meets the error,
  // without waiting for the close.
  EXPECT_EQ(errorOf([&] { files.writeLine(2, std::string(kBlock + 10, 'x')); }), errors::kDiskFull);
  EXPECT_FALSE(isOpen(files, 2));
  files.openOutput("OUT", 2);  // the number can be used again
}

TEST_F(TextFilesTest, AReadOnlyFileIsRefusedAsOutput) {
  // The permission bits do not stop root, so the refusal could not be seen.
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  writeFile("ro", "keep");
  ASSERT_EQ(chmod("ro", 0444), 0);
  TextFiles files;
  // Putting a new file in place by renaming needs write permission on the directory only. The
  // read-only mode therefore counts only because openOutput respects it.
  EXPECT_EQ(errorOf([&] { files.openOutput("RO", 2); }), errors::kPathFileAccessError);
  EXPECT_EQ(readFile("ro"), "keep");
}

// ----- closing -----

TEST_F(TextFilesTest, CloseFilesPassesOverNumbersThatAreNotOpen) {
  writeFile("in", "x");
  TextFiles files;
  files.openInput("IN", 1);
  // Number 1 is the only one open. The others are passed over in silence, even 0 and 999, which an
  // open would refuse with error 52.
  files.closeFiles({4, 1, 200, 0, 999});
  EXPECT_FALSE(isOpen(files, 1));
  files.closeFiles({});
}

// ----- a standard output that is a file of the run -----

// A standard output that is the run's input or its output file is refused before anything is
// written there.

// Puts a file (opened with `flags`) in place of descriptor `fd` for the life of the object.
class DescriptorOnFile {
 public:
  DescriptorOnFile(int fd, const std::string& path, int flags) : fd_(fd) {
    // Text still buffered for the old standard output would otherwise come out later, into the
    // test's file. C++ streams and stdio can each hold some.
    std::cout.flush();
    std::fflush(stdout);
    // A duplicate keeps the original open file alive after dup2 takes its number away.
    saved_ = dup(fd);
    const int opened = ::open(path.c_str(), flags, 0644);
    EXPECT_GE(opened, 0) << path;
    // `fd` now refers to the file by itself, so the descriptor from open is no longer needed and
    // is closed next.
    dup2(opened, fd);
    ::close(opened);
  }
  ~DescriptorOnFile() {
    // Closes the test's file on `fd_` and brings the original back in one step; the duplicate has
    // then served its purpose.
    dup2(saved_, fd_);
    ::close(saved_);
  }
  // A copy would restore the descriptor twice and close `saved_` twice, the second time perhaps a
  // number that has since been given to another file.
  DescriptorOnFile(const DescriptorOnFile&) = delete;
  DescriptorOnFile& operator=(const DescriptorOnFile&) = delete;

 private:
  int fd_;
  int saved_;
};

struct StandardOutputCase {
  const char* label;
  const char* input;
  // Only a name: the test never opens it, so it may be missing, a device or not valid at all.
  const char* output;
  /// The file standard output appends to.
  const char* standardOutput;
  /// The number of the file refused, 0 when nothing is.
  int refused;
};

void PrintTo(const StandardOutputCase& c, std::ostream* out) {
  *out << c.label;
}

class StandardOutputApart : public InTempDirectory,
                            public testing::WithParamInterface<StandardOutputCase> {};

TEST_P(StandardOutputApart, IsRequiredOfTheInputAndTheExistingOutput) {
  const StandardOutputCase& c = GetParam();
  writeFile("in", "input line\r\n");
  writeFile("out", "old output\r\n");
  writeFile("log", "");
  ASSERT_EQ(symlink("out", "link"), 0);
  constexpr int kOutputNumber = 3;
  TextFiles files;
  // Kept outside the block so that the checks run after the streams are restored. A failure
  // message printed earlier would go into the very file under test.
  std::optional<KromaError> refusal;
  {
    // Standard input is on "in" for every case, though only the "KYBD:" case reads through it.
    DescriptorOnFile input(STDIN_FILENO, "in", O_RDONLY);
    DescriptorOnFile output(STDOUT_FILENO, c.standardOutput, O_WRONLY | O_APPEND);
    try {
      files.openInput(c.input, 1);
      // Called with the output's name before any openOutput, so a refusal comes while the old
      // output is still whole.
      files.requireStandardOutputApart(1, c.output, kOutputNumber);
    } catch (const KromaError& error) {
      refusal = error;
    }
  }
  if (c.refused == 0) {
    // The message is evaluated only if the check fails, that is, when `refusal` holds an error, so
    // the empty optional is not read.
    EXPECT_FALSE(refusal) << refusal->number();
    return;
  }
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->number(), errors::kFileAlreadyOpen);
  // The context names the file that clashes: number 1 for the input, otherwise the number intended
  // for the output, although that was never opened.
  EXPECT_EQ(refusal->context().fileNumber, c.refused == 1 ? 1 : kOutputNumber);
  EXPECT_EQ(refusal->context().step, FileStep::kOpen);
  EXPECT_TRUE(refusal->context().standardOutput);
  EXPECT_EQ(readFile("in"), "input line\r\n");
  EXPECT_EQ(readFile("out"), "old output\r\n");
}

// Where input, output and standard output are all "out", the input is the one reported, so it is
// checked first. A device or a malformed name as the output gives no error here, even though
// opening b"d would be refused for its quote.
INSTANTIATE_TEST_SUITE_P(
    Cases, StandardOutputApart,
    testing::Values(StandardOutputCase{"OnTheInput", "in", "new", "in", 1},
                    StandardOutputCase{"OnTheInputReadAsStandardInput", "KYBD:", "new", "in", 1},
                    StandardOutputCase{"OnTheOutput", "in", "out", "out", 3},
                    StandardOutputCase{"OnTheOutputThroughALink", "in", "link", "out", 3},
                    StandardOutputCase{"OnTheOutputWhichIsAlsoTheInput", "out", "out", "out", 1},
                    StandardOutputCase{"OnAnotherFile", "in", "out", "log", 0},
                    StandardOutputCase{"OnAnotherFileWithADeviceOutput", "in", "SCRN:", "log", 0},
                    StandardOutputCase{"OnAnotherFileWithABadOutputName", "in", "b\"d", "log", 0},
                    StandardOutputCase{"OnADevice", "in", "out", "/dev/null", 0}),
    [](const testing::TestParamInfo<StandardOutputCase>& info) {
      return std::string(info.param.label);
    });

}  // namespace
}  // namespace kroma
