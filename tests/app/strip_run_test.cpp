/*
 * Runs the strip command end to end on real files in a scratch directory and compares the output
 * file, the bytes or screen cells shown, and the names left in the directory. Most tests go
 * through the fixture's strip(), which splits a command text, opens the input as file 1 and hands
 * files, screen and run state to runStrip. Parameterized suites feed it color table entries and
 * single line cases, while the later tests check the banner, the count and what a failed run
 * leaves behind. The input has to be open before runStrip is called, and file numbers must be
 * closed before they are used again.
 */
#include "app/strip_run.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "app/banner_texts.h"
#include "base/color_table.h"
#include "console/screen_model.h"
#include "run_faults.h"
#include "support/memory_sink.h"
#include "support/raises_error.h"
#include "support/scratch_files.h"

namespace kroma {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing_support::errorOf;
using testing_support::MemorySink;
using ScratchDirectory = testing_support::TempDir;
using testing_support::InsideTempDir;
using testing_support::readFile;
using testing_support::writeFile;

// ----- helpers -----

std::set<std::string> namesIn(const fs::path& directory) {
  std::set<std::string> names;
  // Directories are listed as well as files, so a comparison with the returned set also catches an
  // entry that should not be there.
  for (const auto& entry : fs::directory_iterator(directory))
    names.insert(entry.path().filename().string());
  return names;
}

// The real files, a console in stream mode writing into memory.

class StripRunTest : public testing::Test {
 protected:
  // Opens `input` as file 1, as start-up does, and strips it as the command text says.
  void strip(const std::string& commandText) {
    CommandWords words = CommandWords::split(commandText);
    // The word is passed in both forms because case matters: the banner shows IN.ANS for a typed
    // in.ans, while the file on disk keeps its lower-case name.
    files_.openInput(words.word(1), 1, words.typedWord(1));
    runStrip(runRequestOf(words, {}), files_, screen_, runFiles_);
  }

  // The output of stripping `bytes` with "in.ans out.txt S".
  std::string stripped(std::string_view bytes) {
    writeFile(scratch_ / "in.ans", bytes);
    strip("in.ans out.txt S");
    return readFile(scratch_ / "out.txt");
  }

  // The order of these members matters: scratch_ refers into inside_, console_ writes to sink_ and
  // screen_ draws on console_. Each is built after what it uses and destroyed before it.
  InsideTempDir inside_;
  const ScratchDirectory& scratch_ = inside_.dir();
  MemorySink sink_;
  Console console_{ConsoleMode::kStream, sink_};
  RunScreen screen_{console_};
  TextFiles files_;
  RunFiles runFiles_;
};

// Every entry the table writes is taken out, wherever it stands and however often.
class StrippedEntryTest : public StripRunTest, public testing::WithParamInterface<int> {};

TEST_P(StrippedEntryTest, EveryOccurrenceIsRemoved) {
  std::string code(colorCode(GetParam()));
  // The entry stands at the start of the line, doubled in the middle, and right before the line
  // end, so a scan that skips a byte after a removal, or stops at the first match, leaves
  // something besides "abcd".
  EXPECT_EQ(stripped(code + "ab" + code + code + "cd" + code + "\r\n"), "abcd\r\n");
}

INSTANTIATE_TEST_SUITE_P(AllEntries, StrippedEntryTest, testing::Range(0, kColorCodeCount),
                         [](const testing::TestParamInfo<int>& info) {
                           return "Entry" + std::to_string(info.param);
                         });

struct LineCase {
  const char* name;
  // A std::string rather than a char pointer, since some cases hold zero bytes, which would cut a
  // C string short; those literals carry the s suffix for the same reason.
  std::string input;
  std::string output;
};

void PrintTo(const LineCase& c, std::ostream* out) {
  *out << c.name;
}

class StrippedLinesTest : public StripRunTest, public testing::WithParamInterface<LineCase> {};

TEST_P(StrippedLinesTest, OutputHoldsTheInputWithoutTheTableSequences) {
  EXPECT_EQ(stripped(GetParam().input), GetParam().output);
}

// Only whole table entries within one line go: "0;30;40m" is removed but "1;30;40m" stays.
// "0;32;40m" split by a line end stays too, though the same sequence in one piece is removed in
// the same-name test below.
INSTANTIATE_TEST_SUITE_P(
    Lines, StrippedLinesTest,
    testing::Values(
        LineCase{"ClearScreenKept", "a\x1b[2Jb\x1b[0m\r\n", "a\x1b[2Jb\r\n"},
        LineCase{"BoldBlackKept", "\x1b[1;30;40mA\x1b[0;30;40mB\r\n", "\x1b[1;30;40mAB\r\n"},
        LineCase{"CursorMoveAndOtherColoursKept", "\x1b[12;5H\x1b[0;31;41mX\x1b[1;37;40m\r\n",
                 "\x1b[12;5H\x1b[0;31;41mX\r\n"},
        LineCase{"CutSequenceKept", "A\x1b[0;34;4\r\n\x1b[0\r\n", "A\x1b[0;34;4\r\n\x1b[0\r\n"},
        LineCase{"AdjacentSequencesLeaveAnEmptyLine", "\x1b[1;33;40m\x1b[40m\x1b[0m\r\nX\r\n",
                 "\r\nX\r\n"},
        LineCase{"SequenceAcrossTwoLinesKept", "A\x1b[0;3\r\n2;40mB\r\n",
                 "A\x1b[0;3\r\n2;40mB\r\n"},
        LineCase{"LastLineWithoutLineEndGetsOne", "A\r\n\x1b[0mB", "A\r\nB\r\n"},
        LineCase{"ZeroBytesDropped", "A\0B\x1b[0m\0\r\n"s, "AB\r\n"},
        LineCase{"ByteTwentySixEndsTheData", "A\x1b[0m\r\nB\x1a\r\nC\r\n", "A\r\nB\r\n"},
        LineCase{"LineEndingInLineFeedJoinsTheNext", "A\n\0\rB\r\nC\r\n"s, "A\n\r\nB\r\nC\r\n"},
        LineCase{"CarriageReturnAloneEndsALine", "A\rB\x1b[0m\r\n", "A\r\nB\r\n"},
        LineCase{"EmptyInputGivesEmptyOutput", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StripRunTest, SameNameReplacesTheInputWithItsStrippedForm) {
  writeFile(scratch_ / "report.ans",
            "\x1b[1;36;40mTitle\r\n\x1b[0;32;40mrow\x1b[40m\r\n\x1b[0m\r\n");
  strip("report.ans report.ans s");
  // The third input line holds nothing but a sequence and survives as an empty line, hence the two
  // line ends in a row.
  EXPECT_EQ(readFile(scratch_ / "report.ans"), "Title\r\nrow\r\n\r\n");
  EXPECT_EQ(namesIn(scratch_.path()), (std::set<std::string>{"report.ans"}));
}

TEST_F(StripRunTest, BannerNamesBothFilesAndTheCountRunsUpAndDown) {
  writeFile(scratch_ / "in.ans", "\x1b[0m1\r\n2\r\n3\r\n");
  strip("in.ans out.txt STRIP");
  std::string expected = "Amber Lanterns ANSI Strip Utility \xAE\xAF 1.3\r\n"s;
  // The first line end closes the notice itself, the other three give blank rows 3 to 5.
  expected += std::string(kNoticeLine) + "\r\n\r\n\r\n\r\n";
  for (std::string_view line : kContactLines) expected += std::string(line) + "\r\n";
  expected += "\r\n Ansi File : IN.ANS\r\nAscii File : OUT.TXT\r\n";
  // Three lines count up to 3 as they are read, then down to 0 as they are written. The number
  // brings a blank on each side and one more follows, so a count reads "Line # : 1  ".
  for (const char* count : {" 1", " 2", " 3", " 2", " 1", " 0"})
    expected += "Line # :"s + count + "  ";
  // The fit rule breaks the repeated progress texts where a row would overflow.
  console_.flush();
  std::string shown = sink_.bytes();
  std::size_t bannerEnd = expected.find("Line # :");
  // This has to stop the test on a mismatch: with output shorter than the banner, the
  // substr(bannerEnd) below would throw.
  ASSERT_EQ(shown.substr(0, bannerEnd), expected.substr(0, bannerEnd));
  std::string progress = shown.substr(bannerEnd);
  // Each erase removes the match just found, so the search can restart from the front and ends
  // when no line end is left, the one after "Done!" included.
  for (std::size_t at; (at = progress.find("\r\n")) != std::string::npos;) progress.erase(at, 2);
  EXPECT_EQ(progress, expected.substr(bannerEnd) + "Done!");
  EXPECT_EQ(console_.screenNow().foreground(), 7);
}

std::string rowText(const ScreenModel& screen, int row) {
  std::string text;
  for (int column = 1; column <= ScreenModel::kColumns; ++column)
    text.push_back(static_cast<char>(screen.cell(row, column).byte));
  // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is an empty
  // string.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST_F(StripRunTest, InScreenModeTheBannerFillsRowsOneToElevenAndTheCountRowTwelve) {
  writeFile(scratch_ / "in.ans", "\x1b[0mA\r\nB\r\n");
  MemorySink terminal;
  // The fixture's console is in stream mode, so this test builds its own console and run screen
  // and shares just the files and run state.
  Console console(ConsoleMode::kScreen, terminal);
  RunScreen runScreen(console);
  CommandWords words = CommandWords::split("in.ans out.txt S");
  files_.openInput(words.word(1), 1, words.typedWord(1));
  runStrip(runRequestOf(words, {}), files_, runScreen, runFiles_);

  const ScreenModel& screen = console.screenNow();
  EXPECT_EQ(rowText(screen, 1), "Amber Lanterns ANSI Strip Utility \xAE\xAF 1.3");
  EXPECT_EQ(rowText(screen, 2), kNoticeLine);
  for (int row : {3, 4, 5, 9}) EXPECT_EQ(rowText(screen, row), "") << row;
  for (int row = 6; row <= 8; ++row) EXPECT_EQ(rowText(screen, row), kContactLines[row - 6]);
  EXPECT_EQ(rowText(screen, 10), " Ansi File : IN.ANS");
  EXPECT_EQ(rowText(screen, 11), "Ascii File : OUT.TXT");
  // Every count is drawn over the last one from column 5, so only the final 0 remains. The label
  // takes columns 5 to 12, the digit 14, and two blanks follow, which puts "Done!" at column 17,
  // where its color is checked below.
  EXPECT_EQ(rowText(screen, 12), "    Line # : 0  Done!");
  EXPECT_EQ(screen.cell(1, 1).foreground(), 15);
  EXPECT_EQ(screen.cell(6, 6).foreground(), 10);
  // Column 2, because the text of row 10 starts with a blank.
  EXPECT_EQ(screen.cell(10, 2).foreground(), 14);
  EXPECT_EQ(screen.cell(11, 1).foreground(), 11);
  EXPECT_EQ(screen.cell(12, 5).foreground(), 15);
  EXPECT_EQ(screen.cell(12, 17).foreground(), 12);
  EXPECT_EQ(screen.cursorRow(), 13);
}

TEST_F(StripRunTest, ErrorAfterThePassesLeavesNoTemporaryFile) {
  writeFile(scratch_ / "in.ans", "\x1b[0mA\r\n");
  // The first name lies in a directory that does not exist, the second uses a plain file as a
  // directory; both must give the same error.
  for (const char* output : {"missing/out.txt", "in.ans/x"}) {
    EXPECT_EQ(errorOf([&] { strip("in.ans "s + output + " S"); }), errors::kPathNotFound) << output;
    // The next round opens the input as file 1 again, so the number has to be free by then.
    files_.closeFiles({});
    EXPECT_EQ(namesIn(scratch_.path()), (std::set<std::string>{"in.ans"})) << output;
  }
}

TEST_F(StripRunTest, OutputNamedAsADirectoryLeavesNoTemporaryFile) {
  writeFile(scratch_ / "in.ans", "\x1b[0mA\r\n");
  fs::create_directory(scratch_ / "out");
  // Unlike a missing directory, an existing directory in the output's place is an access error.
  EXPECT_EQ(errorOf([&] { strip("in.ans out S"); }), errors::kPathFileAccessError);
  files_.closeFiles({});
  EXPECT_EQ(namesIn(scratch_.path()), (std::set<std::string>{"in.ans", "out"}));
}

TEST_F(StripRunTest, TheTemporaryFileHasNoNameInTheDirectory) {
  writeFile(scratch_ / "in.ans", "A\r\n");
  CommandWords words = CommandWords::split("in.ans out.txt S");
  files_.openInput(words.word(1), 1, words.typedWord(1));
  // A temporary file made the way the run makes it, looked for while it is open.
  files_.openTemporary(4);
  EXPECT_EQ(namesIn(scratch_.path()), (std::set<std::string>{"in.ans"}));
  // Number 4 is given back before the run starts, so the run finds only its input open.
  files_.closeFiles({4});
  runStrip(runRequestOf(words, {}), files_, screen_, runFiles_);
  EXPECT_EQ(namesIn(scratch_.path()), (std::set<std::string>{"in.ans", "out.txt"}));
}

// ----- platform faults -----

using testing_support::FaultCase;
using testing_support::FileCall;

class StripRunFaults : public testing_support::RunFaultTest {};

TEST_P(StripRunFaults, RaiseTheirErrorAndLeaveNoTemporaryFile) {
  expectTheErrorAndNoTemporaryFile();
}

INSTANTIATE_TEST_SUITE_P(
    Platform, StripRunFaults,
    ::testing::Values(FaultCase{"ShortTemporaryWrite", true, FileCall::kWrite, nullptr, 2, 0,
                                errors::kDiskFull},
                      FaultCase{"TemporaryDiskFull", true, FileCall::kWrite, nullptr, 1, ENOSPC,
                                errors::kDiskFull},
                      FaultCase{"TemporaryReadError", true, FileCall::kRead, nullptr, 2, EIO,
                                errors::kDiskMediaError},
                      FaultCase{"TemporaryCloseError", true, FileCall::kClose, nullptr, 1, EIO,
                                errors::kDeviceIoError},
                      FaultCase{"StrippedOutputDiskFull", true, FileCall::kWrite, "/OUT.TXT", 2,
                                ENOSPC, errors::kDiskFull}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kroma
