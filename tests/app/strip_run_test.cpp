#include "app/strip_run.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "app/banner_texts.h"
#include "base/color_table.h"
#include "console/screen_model.h"
#include "support/child_process.h"
#include "support/memory_sink.h"
#include "support/raises_error.h"
#include "support/scratch_files.h"

namespace kroma {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing_support::ChildProcess;
using testing_support::errorOf;
using testing_support::kromaCommand;
using testing_support::MemorySink;
using testing_support::ProcessResult;
using testing_support::ProcessSetup;
using ScratchDirectory = testing_support::TempDir;
using testing_support::InsideTempDir;
using testing_support::readFile;
using testing_support::writeFile;

// ----- helpers -----

std::set<std::string> namesIn(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory))
    names.insert(entry.path().filename().string());
  return names;
}

// ----- in-process runs: the real files, a console in stream mode writing into memory -----

class StripRunTest : public testing::Test {
 protected:
  // Opens `input` as file 1, as start-up does, and strips it as the command text says.
  void strip(const std::string& commandText) {
    CommandWords words = CommandWords::split(commandText);
    files_.openInput(words.word(1), 1, words.typedWord(1));
    runStrip(runRequestOf(words, {}), files_, screen_, runFiles_);
  }

  // The output of stripping `bytes` with "in.ans out.txt S".
  std::string stripped(std::string_view bytes) {
    writeFile(scratch_ / "in.ans", bytes);
    strip("in.ans out.txt S");
    return readFile(scratch_ / "out.txt");
  }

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
  EXPECT_EQ(stripped(code + "ab" + code + code + "cd" + code + "\r\n"), "abcd\r\n");
}

INSTANTIATE_TEST_SUITE_P(AllEntries, StrippedEntryTest, testing::Range(0, kColorCodeCount),
                         [](const testing::TestParamInfo<int>& info) {
                           return "Entry" + std::to_string(info.param);
                         });

struct LineCase {
  const char* name;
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
  EXPECT_EQ(readFile(scratch_ / "report.ans"), "Title\r\nrow\r\n\r\n");
  EXPECT_EQ(namesIn(scratch_.path()), (std::set<std::string>{"report.ans"}));
}

TEST_F(StripRunTest, BannerNamesBothFilesAndTheCountRunsUpAndDown) {
  writeFile(scratch_ / "in.ans", "\x1b[0m1\r\n2\r\n3\r\n");
  strip("in.ans out.txt STRIP");
  std::string expected = "Amber Lanterns ANSI Strip Utility \xAE\xAF 1.3\r\n"s;
  expected += std::string(kNoticeLine) + "\r\n\r\n\r\n\r\n";
  for (std::string_view line : kContactLines) expected += std::string(line) + "\r\n";
  expected += "\r\n Ansi File : IN.ANS\r\nAscii File : OUT.TXT\r\n";
  for (const char* count : {" 1", " 2", " 3", " 2", " 1", " 0"})
    expected += "Line # :"s + count + "  ";
  // The fit rule breaks the repeated progress texts where a row would overflow.
  console_.flush();
  std::string shown = sink_.bytes();
  std::size_t bannerEnd = expected.find("Line # :");
  ASSERT_EQ(shown.substr(0, bannerEnd), expected.substr(0, bannerEnd));
  std::string progress = shown.substr(bannerEnd);
  for (std::size_t at; (at = progress.find("\r\n")) != std::string::npos;) progress.erase(at, 2);
  EXPECT_EQ(progress, expected.substr(bannerEnd) + "Done!");
  EXPECT_EQ(console_.screenNow().foreground(), 7);
}

std::string rowText(const ScreenModel& screen, int row) {
  std::string text;
  for (int column = 1; column <= ScreenModel::kColumns; ++column)
    text.push_back(static_cast<char>(screen.cell(row, column).byte));
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST_F(StripRunTest, InScreenModeTheBannerFillsRowsOneToElevenAndTheCountRowTwelve) {
  writeFile(scratch_ / "in.ans", "\x1b[0mA\r\nB\r\n");
  MemorySink terminal;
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
  EXPECT_EQ(rowText(screen, 12), "    Line # : 0  Done!");
  EXPECT_EQ(screen.cell(1, 1).foreground(), 15);
  EXPECT_EQ(screen.cell(6, 6).foreground(), 10);
  EXPECT_EQ(screen.cell(10, 2).foreground(), 14);
  EXPECT_EQ(screen.cell(11, 1).foreground(), 11);
  EXPECT_EQ(screen.cell(12, 5).foreground(), 15);
  EXPECT_EQ(screen.cell(12, 17).foreground(), 12);
  EXPECT_EQ(screen.cursorRow(), 13);
}

TEST_F(StripRunTest, ErrorAfterThePassesLeavesNoTemporaryFile) {
  writeFile(scratch_ / "in.ans", "\x1b[0mA\r\n");
  for (const char* output : {"missing/out.txt", "in.ans/x"}) {
    EXPECT_EQ(errorOf([&] { strip("in.ans "s + output + " S"); }), errors::kPathNotFound) << output;
    files_.closeFiles({});
    EXPECT_EQ(namesIn(scratch_.path()), (std::set<std::string>{"in.ans"})) << output;
  }
}

TEST_F(StripRunTest, OutputNamedAsADirectoryLeavesNoTemporaryFile) {
  writeFile(scratch_ / "in.ans", "\x1b[0mA\r\n");
  fs::create_directory(scratch_ / "out");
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
  files_.closeFiles({4});
  runStrip(runRequestOf(words, {}), files_, screen_, runFiles_);
  EXPECT_EQ(namesIn(scratch_.path()), (std::set<std::string>{"in.ans", "out.txt"}));
}

// ----- end-to-end runs of the built program, standard output to a pipe -----

// A run of the built kroma in `directory`, standard output in a pipe that the test reads.
std::unique_ptr<ChildProcess> startKroma(const fs::path& directory,
                                         const std::vector<std::string>& arguments,
                                         std::optional<rlim_t> openFileLimit = std::nullopt) {
  ProcessSetup setup;
  setup.directory = directory;
  setup.openFileLimit = openFileLimit;
  return std::make_unique<ChildProcess>(kromaCommand(arguments), setup);
}

int runKroma(const fs::path& directory, const std::vector<std::string>& arguments,
             std::string* out = nullptr) {
  ProcessResult run = testing_support::runKroma(directory, arguments);
  if (out != nullptr) *out = run.output;
  return run.status;
}

fs::path fixture(std::string_view name) {
  return fs::path(KROMA_SOURCE_DIR) / "tests/app/fixtures" / name;
}

// Lines of distinct text, each wrapped in colour sequences of the table.
std::string colouredLines(int count, std::string_view tag, std::string* plain) {
  std::string coloured;
  for (int n = 1; n <= count; ++n) {
    std::string text = std::string(tag) + " line " + std::to_string(n);
    coloured += std::string(colorCode(n % 16)) + text + std::string(colorCode(17)) + "\r\n";
    if (plain != nullptr) *plain += text + "\r\n";
  }
  return coloured;
}

TEST(StripProgramTest, ColorizedFileStripsBackToItsFieldTexts) {
  ScratchDirectory scratch;
  fs::copy_file(fixture("scores.txt"), scratch / "scores.txt");
  ASSERT_EQ(runKroma(scratch.path(),
                     {"scores.txt", "scores.ans", "1", "11", "1", "15", "10", "16", "27", "14"}),
            0);
  ASSERT_NE(readFile(scratch / "scores.ans").find('\x1b'), std::string::npos);
  ASSERT_EQ(runKroma(scratch.path(), {"scores.ans", "back.txt", "S"}), 0);
  EXPECT_EQ(readFile(scratch / "back.txt"), readFile(fixture("scores_stripped.txt")));
  EXPECT_EQ(namesIn(scratch.path()),
            (std::set<std::string>{"scores.txt", "scores.ans", "back.txt"}));
}

TEST(StripProgramTest, CountRunsUpThenDownToZeroOnStandardOutput) {
  ScratchDirectory scratch;
  std::string plain;
  writeFile(scratch / "in.ans", colouredLines(150, "x", &plain));
  std::string out;
  ASSERT_EQ(runKroma(scratch.path(), {"in.ans", "out.txt", "strip"}, &out), 0);
  EXPECT_EQ(readFile(scratch / "out.txt"), plain);

  for (std::size_t at; (at = out.find("\r\n")) != std::string::npos;) out.erase(at, 2);
  std::vector<long> counts;
  const std::string label = "Line # : ";
  for (std::size_t at = out.find(label); at != std::string::npos; at = out.find(label, at)) {
    at += label.size();
    std::size_t digits = out.find_first_not_of("0123456789", at);
    ASSERT_EQ(out.compare(digits, 2, "  "), 0) << "number text and one blank after it";
    counts.push_back(std::stol(out.substr(at, digits - at)));
  }
  std::vector<long> expected;
  for (long n = 1; n <= 150; ++n) expected.push_back(n);
  for (long n = 149; n >= 0; --n) expected.push_back(n);
  EXPECT_EQ(counts, expected);
  EXPECT_TRUE(out.ends_with("Line # : 0  Done!")) << out.substr(out.size() - 40);
}

TEST(StripProgramTest, FileNamedBurritaIsLeftAlone) {
  ScratchDirectory scratch;
  writeFile(scratch / "burrita.brd", "precious\r\n");
  writeFile(scratch / "in.ans", "\x1b[0;31;40mred\x1b[0m\r\n");
  ASSERT_EQ(runKroma(scratch.path(), {"in.ans", "out.txt", "S"}), 0);
  EXPECT_EQ(readFile(scratch / "out.txt"), "red\r\n");
  EXPECT_EQ(readFile(scratch / "burrita.brd"), "precious\r\n");
  EXPECT_EQ(namesIn(scratch.path()), (std::set<std::string>{"burrita.brd", "in.ans", "out.txt"}));
}

TEST(StripProgramTest, FileNamedBurritaIsAnOrdinaryInputAndOutput) {
  ScratchDirectory scratch;
  writeFile(scratch / "burrita.brd", "\x1b[1;32;40mgreen\r\n");
  ASSERT_EQ(runKroma(scratch.path(), {"burrita.brd", "burrita.brd", "S"}), 0);
  EXPECT_EQ(readFile(scratch / "burrita.brd"), "green\r\n");
  EXPECT_EQ(namesIn(scratch.path()), (std::set<std::string>{"burrita.brd"}));
}

TEST(StripProgramTest, EmptyInputGivesEmptyOutputAndNoTemporaryFile) {
  ScratchDirectory scratch;
  writeFile(scratch / "in.ans", "");
  std::string out;
  ASSERT_EQ(runKroma(scratch.path(), {"in.ans", "out.txt", "S"}, &out), 0);
  EXPECT_EQ(readFile(scratch / "out.txt"), "");
  EXPECT_EQ(out.find("Line # :"), std::string::npos);
  EXPECT_TRUE(out.ends_with("Ascii File : OUT.TXT\r\nDone!\r\n"));
  EXPECT_EQ(namesIn(scratch.path()), (std::set<std::string>{"in.ans", "out.txt"}));
}

TEST(StripProgramTest, OutputInAMissingDirectoryEndsInTheUsageScreen) {
  ScratchDirectory scratch;
  writeFile(scratch / "in.ans", colouredLines(20, "y", nullptr));
  std::string out;
  EXPECT_EQ(runKroma(scratch.path(), {"in.ans", "nowhere/out.txt", "S"}, &out), 1);
  EXPECT_NE(out.find("Ascii File : NOWHERE/OUT.TXT"), std::string::npos);
  EXPECT_EQ(out.find("Done!"), std::string::npos);
  EXPECT_EQ(namesIn(scratch.path()), (std::set<std::string>{"in.ans"}));
}

TEST(StripProgramTest, NoRoomForTheTemporaryFileStopsBeforeTheBanner) {
  ScratchDirectory scratch;
  writeFile(scratch / "in.ans", "\x1b[0mA\r\n");
  // Standard input, output, error and the input file take every descriptor there is.
  constexpr rlim_t kDescriptors = 4;
  // Under the same limit the colorize run gets as far as its banner: the input file did open.
  ProcessResult control =
      startKroma(scratch.path(), {"in.ans", "out.txt", "1", "11", "1", "80"}, kDescriptors)
          ->finish();
  // (The sanitizer runtime needs descriptors of its own, and fails without them.)
  if (control.status != 1 || control.output.find("Colorizer") == std::string::npos)
    GTEST_SKIP() << "the input file does not open with " << kDescriptors << " descriptors";
  ProcessResult run =
      startKroma(scratch.path(), {"in.ans", "out.txt", "S"}, kDescriptors)->finish();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output.find("Strip Utility"), std::string::npos);
  EXPECT_EQ(namesIn(scratch.path()), (std::set<std::string>{"in.ans"}));
}

TEST(StripProgramTest, InterruptMidRunRemovesTheTemporaryFile) {
  ScratchDirectory scratch;
  writeFile(scratch / "in.ans", colouredLines(200000, "z", nullptr));
  auto kroma = startKroma(scratch.path(), {"in.ans", "out.txt", "S"});
  // The progress text fills the pipe long before pass 1 is through, so the run waits mid-way
  // until the test reads on.
  ASSERT_TRUE(kroma->readUntil("Line # : 100 "));
  EXPECT_EQ(namesIn(scratch.path()), (std::set<std::string>{"in.ans"}))
      << "the temporary file has no name";
  kroma->signal(SIGINT);
  ProcessResult run = kroma->finish();
  EXPECT_EQ(run.signal, SIGINT);
  EXPECT_EQ(run.output.find("Done!"), std::string::npos);
  EXPECT_EQ(namesIn(scratch.path()), (std::set<std::string>{"in.ans"}));
}

TEST(StripProgramTest, EightRunsAtOnceInOneDirectory) {
  constexpr int kRuns = 8;
  constexpr int kLines = 20000;
  ScratchDirectory scratch;
  std::array<std::string, kRuns> plain;
  std::set<std::string> inputs;
  for (int run = 0; run < kRuns; ++run) {
    std::string name = "in" + std::to_string(run) + ".ans";
    writeFile(scratch / name, colouredLines(kLines, "run " + std::to_string(run), &plain[run]));
    inputs.insert(name);
  }
  std::vector<std::unique_ptr<ChildProcess>> runs;
  for (int run = 0; run < kRuns; ++run)
    runs.push_back(startKroma(scratch.path(), {"in" + std::to_string(run) + ".ans",
                                               "out" + std::to_string(run) + ".txt", "S"}));
  // Each run is held in its first pass by its full pipe: all eight temporary files are open at
  // once, and none has a name another run (or user) could reach.
  for (auto& run : runs) ASSERT_TRUE(run->readUntil("Line # :"));
  EXPECT_EQ(namesIn(scratch.path()), inputs);

  std::set<std::string> after = inputs;
  for (int run = 0; run < kRuns; ++run) {
    EXPECT_EQ(runs[run]->finish().status, 0) << run;
    std::string output = "out" + std::to_string(run) + ".txt";
    EXPECT_EQ(readFile(scratch / output), plain[run]) << run;
    after.insert(output);
  }
  EXPECT_EQ(namesIn(scratch.path()), after);
}

}  // namespace
}  // namespace kroma
