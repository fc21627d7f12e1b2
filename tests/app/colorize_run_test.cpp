/*
 * Runs the colouring from a command text to a screen held in memory and an output file on disk.
 * The fixture opens the input as file 1 before it hands words, files and screen to runColorize;
 * the tests then read the screen back cell by cell and the output from disk. The last part makes
 * platform calls fail and checks which error number comes out.
 */
#include "app/colorize_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "console/screen_model.h"
#include "run_faults.h"
#include "support/memory_sink.h"
#include "support/open_files.h"
#include "support/scratch_files.h"

namespace kroma {
namespace {

using testing_support::InsideTempDir;
using testing_support::isOpen;
using testing_support::MemorySink;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

// Runs in a fresh directory of its own, so the file names on the banner stay short.
class ColorizeRunTest : public testing::Test {
 protected:
  void run(const char* commandText) {
    CommandWords words = CommandWords::split(commandText);
    files.openInput(words.word(1), 1, words.typedWord(1));
    runColorize(runRequestOf(words, {}), files, screen, runFiles);
  }

  std::string row(int n) {
    std::string text;
    for (int column = 1; column <= ScreenModel::kColumns; ++column)
      text += static_cast<char>(console.screenNow().cell(n, column).byte);
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is an
    // empty string.
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  int foregroundAt(int rowNumber, int column) {
    return console.screenNow().cell(rowNumber, column).foreground();
  }

  // The order matters: dir_ is a reference into inside_, console needs sink and screen needs
  // console. Destruction runs backwards, so files goes before the directory its files lie in.
  InsideTempDir inside_;
  const TempDir& dir_ = inside_.dir();
  MemorySink sink;
  Console console{ConsoleMode::kScreen, sink};
  RunScreen screen{console};
  TextFiles files;
  RunFiles runFiles;
};

TEST_F(ColorizeRunTest, BannerFillsRowsOneToElevenAndTheCountStandsOnRowTwelve) {
  writeFile("in.txt", "Name           Score\r\nSmith          100\r\nJones           97\r\n");
  // One header line in colour 11, field 1 from column 1 for 15 columns in colour 10, field 2 from
  // column 16 for 27 columns in colour 14. The header is not counted, so three input lines give a
  // count of 2 on row 12.
  run("in.txt out.ans 1 11 1 15 10 16 27 14");

  EXPECT_EQ(row(1), "Amber Lanterns ASCII File Colorizer  \xAE\xAF  1.3");
  EXPECT_NE(row(2), "");
  for (int blank : {3, 4, 5, 9}) EXPECT_EQ(row(blank), "") << "row " << blank;
  for (int contact : {6, 7, 8}) EXPECT_NE(row(contact), "") << "row " << contact;
  EXPECT_EQ(row(10), "Ascii File : IN.TXT");
  EXPECT_EQ(row(11), " Ansi File : OUT.ANS");
  EXPECT_EQ(row(12), "    Line # : 2  Done!");
  EXPECT_EQ(row(13), "");

  EXPECT_EQ(foregroundAt(1, 1), 15);
  EXPECT_EQ(foregroundAt(6, 6), 10);
  EXPECT_EQ(foregroundAt(10, 1), 14);
  EXPECT_EQ(foregroundAt(11, 2), 11);
  EXPECT_EQ(foregroundAt(12, 5), 15);
  // The label fills columns 5 to 12, and a space, the digit and two more spaces reach column 16,
  // so Done! starts at 17.
  EXPECT_EQ(foregroundAt(12, 17), 12);
  EXPECT_EQ(console.screenNow().cursorRow(), 13);
  EXPECT_EQ(console.screenNow().cursorColumn(), 1);
  EXPECT_EQ(console.screenNow().foreground(), 7);
  EXPECT_FALSE(isOpen(files, 1) || isOpen(files, 2));
}

TEST_F(ColorizeRunTest, EmptyInputPrintsDoneBelowTheBanner) {
  writeFile("in.txt", "");
  run("in.txt out.ans 1 11 1 15 10");
  EXPECT_EQ(row(12), "Done!");
  EXPECT_EQ(readFile("out.ans"), "\x1b[0m\r\n");
}

// The run leaves the error to the trap; the output stays open with its lines still buffered,
// so closing it at the end of the run keeps them.
TEST_F(ColorizeRunTest, AnErrorLeavesTheOutputOpenWithTheLinesWrittenSoFar) {
  writeFile("in.txt", "one\r\n" + std::string(32767, 'x') + "\r\n");
  try {
    run("in.txt out.ans 0 14 1 80");
    FAIL() << "the long line raises an error";
  } catch (const KromaError& error) {
    EXPECT_EQ(error.number(), errors::kIllegalFunctionCall);
  }
  // The first line went out in the header colour 14 (1;33 below) although the header count is 0,
  // and it leaves the count at 0.
  EXPECT_EQ(row(12), "    Line # : 0");
  ASSERT_TRUE(isOpen(files, 2));
  files.closeFiles({});
  EXPECT_EQ(readFile("out.ans"), "\x1b[1;33;40mone\x1b[40m\r\n");
}

// ----- platform faults -----

using testing_support::FaultCase;
using testing_support::FileCall;

class ColorizeRunFaults : public testing_support::RunFaultTest {};

TEST_P(ColorizeRunFaults, RaiseTheirErrorAndLeaveNoTemporaryFile) {
  expectTheErrorAndNoTemporaryFile();
}

// The error depends on the call as well as on errno: EIO is a device error when writing or closing
// the output but a media error when reading the input. A short write, which sets no errno, counts
// as a full disk, as ENOSPC and EDQUOT do.
INSTANTIATE_TEST_SUITE_P(
    Platform, ColorizeRunFaults,
    ::testing::Values(
        FaultCase{"ShortOutputWrite", false, FileCall::kWrite, "/OUT.ANS", 2, 0, errors::kDiskFull},
        FaultCase{"OutputDiskFull", false, FileCall::kWrite, "/OUT.ANS", 2, ENOSPC,
                  errors::kDiskFull},
        FaultCase{"OutputQuota", false, FileCall::kWrite, "/OUT.ANS", 1, EDQUOT, errors::kDiskFull},
        FaultCase{"OutputIoError", false, FileCall::kWrite, "/OUT.ANS", 1, EIO,
                  errors::kDeviceIoError},
        FaultCase{"InputIoError", false, FileCall::kRead, "/IN.TXT", 2, EIO,
                  errors::kDiskMediaError},
        FaultCase{"InputRefused", false, FileCall::kRead, "/IN.TXT", 1, EACCES,
                  errors::kPathFileAccessError},
        FaultCase{"OutputCloseIoError", false, FileCall::kClose, "/OUT.ANS", 1, EIO,
                  errors::kDeviceIoError},
        FaultCase{"OutputCloseDiskFull", false, FileCall::kClose, "/OUT.ANS", 1, ENOSPC,
                  errors::kDiskFull}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kroma
