// Whole runs with --all and with --auto used wrongly: the strip run takes every escape sequence
// out and is otherwise the strip run; every misuse of the two options is refused before any file
// is opened.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "stream_texts.h"
#include "support/child_process.h"
#include "support/scratch_files.h"
#include "support/sequences_as_colours.h"

namespace kroma {
namespace {

using testing_support::ProcessResult;
using testing_support::ProcessSetup;
using testing_support::readFile;
using testing_support::runKroma;
using testing_support::TempDir;
using testing_support::writeFile;
using testing_texts::usageScreen;

// Runs the program as a child process inside the test's own temporary directory, so the bare file
// names in the arguments refer to files under dir_.
class AllRun : public testing::Test {
 protected:
  ProcessResult run(const std::vector<std::string>& arguments) {
    ProcessSetup setup;
    // Error text is captured apart from standard output, so tests can compare the two separately.
    setup.captureError = true;
    return runKroma(dir_.path(), arguments, setup);
  }
  TempDir dir_;
};

// One case a line: a complete colour sequence; a hyperlink whose two parts end in different
// terminators; a character set choice and a short reset that leave an empty line; a sequence cut
// off by the line end; a title with no terminator, interrupted by a complete sequence; and the
// two-byte UTF-8 form of a control character.
const std::string kColoured =
    "a\x1b[38;2;1;2;3mb\r\n"
    "\x1b]8;;http://x\x1b\\link\x1b]8;;\a\r\n"
    "\x1b(B\x1b[m\r\n"
    "x\x1b[1;3\r\n"
    "\x1b]0;t\x1b[1mx\r\n"
    "caf\xc3\xa9\xc2\x9b\r\n";
// The cut-off sequence and the unterminated title stay byte for byte, while the complete sequence
// inside the title goes. The last line is unchanged.
const std::string kStripped = "ab\r\nlink\r\n\r\nx\x1b[1;3\r\n\x1b]0;tx\r\ncaf\xc3\xa9\xc2\x9b\r\n";

TEST_F(AllRun, TakesOutEverySequenceAndKeepsTheBrokenOnes) {
  writeFile(dir_ / "in.ans", kColoured);
  // The console is that of the strip run: the count runs up to 6 and back to 0.
  const ProcessResult plain = run({"in.ans", "out.txt", "S"});
  // Uses the same file names as the plain run, so the two consoles can be compared whole. It also
  // replaces out.txt, so the file read below is the one from --all.
  const ProcessResult all = run({"--all", "in.ans", "out.txt", "S"});
  EXPECT_EQ(all.status, 0);
  EXPECT_EQ(all.error, "");
  EXPECT_EQ(readFile(dir_ / "out.txt"), kStripped);
  EXPECT_EQ(all.output, plain.output);
}

TEST_F(AllRun, KeepsTheStripRunsLineEndsInPlaceAndStandardStreams) {
  std::string unix;
  // Dropping the CRs from both texts gives the input and the wanted result for --lf from the same
  // constants.
  for (char c : kColoured)
    if (c != '\r') unix += c;
  std::string unixStripped;
  for (char c : kStripped)
    if (c != '\r') unixStripped += c;
  writeFile(dir_ / "in.ans", unix);
  ProcessSetup setup;
  setup.captureError = true;
  setup.inputPath = (dir_ / "in.ans").string();
  // With "-" as the output, the stripped text is all that may appear on standard output: a banner
  // or count there would break the comparison.
  const ProcessResult piped = runKroma(dir_.path(), {"--lf", "--all", "-", "-", "S"}, setup);
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.output, unixStripped);

  // In place: the input replaced by its stripped form.
  ASSERT_EQ(run({"--lf", "--all", "in.ans", "in.ans", "STRIP"}).status, 0);
  EXPECT_EQ(readFile(dir_ / "in.ans"), unixStripped);
}

TEST_F(AllRun, StripsRealColouredOutputBackToItsText) {
  const std::filesystem::path fixtures =
      std::filesystem::path(KROMA_SOURCE_DIR) / "tests/strip/fixtures";
  ProcessSetup setup;
  setup.captureError = true;
  setup.inputPath = (fixtures / "ls_color.txt").string();
  const ProcessResult ls = runKroma(dir_.path(), {"--lf", "--all", "-", "-", "S"}, setup);
  EXPECT_EQ(ls.status, 0);
  EXPECT_EQ(ls.output.find('\x1b'), std::string::npos);
  // Checks a stretch of text across several columns, so bytes lost along with a sequence would
  // show.
  EXPECT_NE(ls.output.find(" user user 4096 2026 sub\n"), std::string::npos) << ls.output;
  // Without --all the listing's own sequences stay.
  const ProcessResult plain = runKroma(dir_.path(), {"--lf", "-", "-", "S"}, setup);
  EXPECT_NE(plain.output.find("\x1b[01;34m"), std::string::npos);
}

// An --all run gives what the plain strip gives for the same input with each escape sequence
// written as one of kroma's own colours: the same lines, count, console and status. The removed
// sequence leaves the mark an own colour leaves, so an LF that a sequence follows before the CR
// joins no differently.
struct LineStructureCase {
  const char* name;
  std::string input;
  // Runs the case with --lf; otherwise the default line mode applies.
  bool lfLines = false;
};

void PrintTo(const LineStructureCase& c, std::ostream* out) {
  *out << c.name;
}

// AllRun is already a testing::Test, so the parameter comes from WithParamInterface; TestWithParam
// would bring in a second Test base.
class AllKeepsThePlainStripsLines : public AllRun,
                                    public testing::WithParamInterface<LineStructureCase> {
 protected:
  // Strips the input with --all, then strips a copy with its sequences rewritten as own colours
  // without --all, and expects equal results. The input comes as an argument because the random
  // test has no parameter and may not call GetParam.
  void expectPlainStripsLines(const std::string& input, bool lfLines) {
    const std::vector<std::string> mode =
        lfLines ? std::vector<std::string>{"--lf"} : std::vector<std::string>{};
    // Both calls use the same file names, so a console that names its files cannot differ for that
    // reason.
    auto strip = [&](const std::string& bytes, bool all) {
      writeFile(dir_ / "in.ans", bytes);
      std::vector<std::string> arguments = mode;
      if (all) arguments.push_back("--all");
      for (const char* word : {"in.ans", "out.txt", "S"}) arguments.push_back(word);
      ProcessResult result = run(arguments);
      // The file is read at once because the next call overwrites out.txt. Adding it to the
      // console text lets one comparison cover both.
      result.output += "\n--- out.txt:\n" + readFile(dir_ / "out.txt");
      return result;
    };
    const ProcessResult all = strip(input, true);
    // This run supplies the expected result, so no line structure is written out by hand in the
    // cases.
    const ProcessResult model =
        strip(testing_support::sequencesAsOwnColours(input, lfLines), false);
    EXPECT_EQ(all.status, model.status) << all.error;
    EXPECT_EQ(all.error, model.error);
    // PrintToString shows control bytes as escapes; printed raw, they would act on the terminal
    // that displays the failure.
    EXPECT_TRUE(all.output == model.output) << testing::PrintToString(all.output) << "\nwanted\n"
                                            << testing::PrintToString(model.output);
  }
};

TEST_P(AllKeepsThePlainStripsLines, OnLinesWhereASequenceFollowsAnLf) {
  expectPlainStripsLines(GetParam().input, GetParam().lfLines);
}

// In "x\n\x1b[Ky\n\x1b[K\r\n" taking out the last sequence puts an LF right before a CR, a pair
// that must not be joined on that account. The long case has two lines of 20000 bytes: each can be
// read, but run together they would pass the limit of 32766 and end in an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, AllKeepsThePlainStripsLines,
    testing::Values(
        LineStructureCase{"LfThenResetWithoutCr", "x\n\x1b[0m"},
        LineStructureCase{"LfThenEraseBeforeCrLf", "x\n\x1b[Ky\n\x1b[K\r\nz\r\n"},
        LineStructureCase{"LongLinesWithLfThenErase", std::string(20000, 'a') + "\n\x1b[K\r\n" +
                                                          std::string(20000, 'b') + "\r\n"},
        LineStructureCase{"LfRunThenCharsetThenCr", "a\n\n\x1b(B\rb\r\n"},
        LineStructureCase{"CrAfterSequenceInLfMode", "a\r\x1b[m\nb\r\x1b]0;t\a\r\n", true}),
    [](const testing::TestParamInfo<LineStructureCase>& info) { return info.param.name; });

// Random files of line controls, sequences and their pieces, in both line modes.
TEST_F(AllKeepsThePlainStripsLines, OnRandomFiles) {
  // Whole sequences stand beside bare openings, so chance neighbours can complete or break one
  // another. The last piece has the form of an own colour, which a plain strip removes too. The
  // escape before 7 is a literal of its own, since 7 is a hex digit and would extend it.
  const std::vector<std::string> pieces{"\r",
                                        "\n",
                                        "\r\n",
                                        "\n\r",
                                        "x",
                                        "\x1b[K",
                                        "\x1b[0m",
                                        "\x1b(B",
                                        "\x1b]0;t\a",
                                        "\x1b]8;\n\a",
                                        "\x1b",
                                        "\x1b[",
                                        "\0",
                                        "\x1b"
                                        "7",
                                        "\x1b[1;33;40m"};
  // The fixed seed makes a failing file come back on the next run of the same build.
  std::mt19937 random(28);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  for (int file = 0; file < 60; ++file) {
    std::string input;
    for (int n = 0; n < 30; ++n) input += pieces[pick(random)];
    // Adds the escaped input to a failure message, which is the one way to tell which of the 60
    // files failed.
    SCOPED_TRACE(testing::PrintToString(input));
    // Even files use the default line mode and odd ones --lf, 30 of each.
    expectPlainStripsLines(input, file % 2 == 1);
  }
}

struct Misuse {
  const char* name;
  std::vector<std::string> arguments;
  // Just the middle of the error line; the test adds the program name before it and the hint to
  // --help after it.
  std::string error;
};

class MisusedOptions : public AllRun, public testing::WithParamInterface<Misuse> {};

// The input does not exist: had the run opened it, the error would name it.
TEST_P(MisusedOptions, AreRefusedBeforeAnyFileIsOpened) {
  const ProcessResult refused = run(GetParam().arguments);
  EXPECT_EQ(refused.status, 1);
  // The usage screen goes to standard output and the reason to standard error, so each is compared
  // exactly.
  EXPECT_EQ(refused.output, usageScreen());
  EXPECT_EQ(refused.error, "kroma: " + GetParam().error + "; see 'kroma --help'\n");
  // Each case names out.ans as its output, so its absence shows that the refusal came before the
  // output was created.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out.ans"));
}

// Word numbers in the messages leave the options out: the input is word 1, the output 2, the
// header count 3, the header colour 4, and the column colours start at 5. So in "1 11 10 18" after
// the two files, 18 is word 6, and in "1 11 10 14 1e9" the last is word 7. The nine-colour case is
// one past the limit of 8.
INSTANTIATE_TEST_SUITE_P(
    Cases, MisusedOptions,
    testing::Values(Misuse{"AutoWithStrip",
                           {"--auto", "missing.txt", "out.ans", "s"},
                           "--auto colours columns and does not go with a strip run"},
                    Misuse{"AutoWithoutColour",
                           {"--auto", "missing.txt", "out.ans", "1", "11"},
                           "--auto needs at least one colour word (word 5 on)"},
                    Misuse{"AutoWithNineColours",
                           {"--auto", "missing.txt", "out.ans", "1", "11", "1", "2", "3", "4", "5",
                            "6", "7", "8", "9"},
                           "--auto takes at most 8 colour words, one a column"},
                    Misuse{"AutoWithColourOutOfRange",
                           {"--auto", "missing.txt", "out.ans", "1", "11", "10", "18"},
                           "--auto: word 6 is '18', not a colour from 0 to 17 nor a colour's name"},
                    Misuse{"AutoWithNegativeColour",
                           {"--auto", "missing.txt", "out.ans", "1", "11", "-1"},
                           "--auto: word 5 is '-1', not a colour from 0 to 17 nor a colour's name"},
                    Misuse{
                        "AutoWithOverflowingColour",
                        {"--auto", "missing.txt", "out.ans", "1", "11", "10", "14", "1e9"},
                        "--auto: word 7 is '1e9', not a colour from 0 to 17 nor a colour's name"},
                    Misuse{"AutoWithAll",
                           {"--auto", "--all", "missing.txt", "out.ans", "1", "11", "10"},
                           "--auto colours and --all strips: they do not go together"},
                    Misuse{"AllWithColorize",
                           {"--all", "missing.txt", "out.ans", "1", "11", "1", "80"},
                           "--all strips and does not go with a colorize run (word 3 is not S)"}),
    [](const testing::TestParamInfo<Misuse>& info) { return info.param.name; });

}  // namespace
}  // namespace kroma
