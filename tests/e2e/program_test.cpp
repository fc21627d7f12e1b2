// End-to-end runs of the kroma binary with standard output in a pipe (stream mode).
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "files/line_buffer.h"
#include "stream_texts.h"
#include "support/child_process.h"
#include "support/scratch_files.h"

namespace kroma {
namespace {

using testing_support::ChildProcess;
using testing_support::kromaCommand;
using testing_support::ProcessResult;
using testing_support::ProcessSetup;
using testing_support::readFile;
using testing_support::runKroma;
using testing_support::TempDir;
using testing_support::writeFile;
using testing_texts::banner;
using testing_texts::usageScreen;

// The number at the end of a colour's name is the colour argument that produces it: 11 gives bold
// cyan on black here, 10 bold green, 14 bold yellow.
const std::string kHeader11 = "\x1b[1;36;40m";
const std::string kGreen10 = "\x1b[1;32;40m";
const std::string kYellow14 = "\x1b[1;33;40m";
// Sets the black background alone and leaves the foreground as it was. It ends a body line in the
// expected outputs; a header line goes without it.
const std::string kBackground = "\x1b[40m";
// Holds its own line end, so a completed output has one line more than its input.
const std::string kReset = "\x1b[0m\r\n";

// A line end, the message, the fixed place text and eight hexadecimal digits, a line end.
bool isFatalReport(const std::string& text, const std::string& message) {
  // The words "No line number" are literal text of the report, not a gap to be filled in.
  const std::string start =
      "\r\n" + message + " in line No line number in module KROMA13  at address ";
  // Eleven is nine characters of place, such as 0A1F:03C2, plus the final CR LF. Demanding the
  // exact size first keeps the later substr and compare calls in range, and it also rejects
  // anything printed behind the report.
  if (text.size() != start.size() + 11 || text.compare(0, start.size(), start) != 0) return false;
  const std::string place = text.substr(start.size(), 9);
  for (std::size_t at = 0; at < place.size(); ++at) {
    const char c = place[at];
    const bool hexDigit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    // Index 4 must be the colon and the other eight positions hexadecimal digits. Lower-case
    // digits are refused.
    if (at == 4 ? c != ':' : !hexDigit) return false;
  }
  return text.compare(text.size() - 2, 2, "\r\n") == 0;
}

TEST(Program, NoArgumentsShowsTheUsageScreenAndFails) {
  TempDir dir;
  ProcessResult run = runKroma(dir.path(), {});
  // Comparing the whole output also proves that no banner comes before the usage screen.
  EXPECT_EQ(run.output, usageScreen());
  EXPECT_EQ(run.status, 1);
}

struct RunCase {
  // Becomes the last part of the test's name, so it must be unique among the cases and hold
  // nothing but letters, digits and underscores, as GoogleTest requires.
  const char* name;
  std::vector<std::string> arguments;
  std::optional<std::string> input;  // in.txt; none: no input file
  std::string expectedStdout;
  // An empty string is not the same as none: it demands that out.ans exists with no bytes in it,
  // as when a run fails after opening its output.
  std::optional<std::string> expectedOutput;  // out.ans; none: must not exist
  int status;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of RunCase.
// Without it a failing case would be shown as raw bytes.
void PrintTo(const RunCase& c, std::ostream* out) {
  *out << c.name;
}

class ColorizeRun : public testing::TestWithParam<RunCase> {};

TEST_P(ColorizeRun, GivesTheExpectedScreenOutputFileAndStatus) {
  const RunCase& c = GetParam();
  TempDir dir;
  if (c.input) writeFile(dir / "in.txt", *c.input);
  ProcessResult run = runKroma(dir.path(), c.arguments);
  EXPECT_EQ(run.output, c.expectedStdout);
  EXPECT_EQ(run.status, c.status);
  if (c.expectedOutput) {
    // Ends the test here if the file is absent, before readFile is asked for it.
    ASSERT_TRUE(std::filesystem::exists(dir / "out.ans"));
    EXPECT_EQ(readFile(dir / "out.ans"), *c.expectedOutput);
  } else {
    EXPECT_FALSE(std::filesystem::exists(dir / "out.ans"));
  }
  if (c.input) {
    EXPECT_EQ(readFile(dir / "in.txt"), *c.input) << "the input is never changed";
  }
}

// In the first case "1 11" means one header line in colour 11, and each later triple is start,
// length and colour. "Smith" and ten spaces fill columns 1 to 15 in green, and "100" from column
// 16 is yellow. The empty line becomes a single space without colour codes, while "Jo" still gets
// the yellow code of its empty second field. In "0 14 1 80" the field has no colour of its own and
// takes the header's 14. The word "stripped" in place of the count gives no header lines, so "A"
// comes out green.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColorizeRun,
    testing::Values(RunCase{"HeaderBodyEmptyAndShortLines",
                            {"in.txt", "out.ans", "1", "11", "1", "15", "10", "16", "27", "14"},
                            "Name           Score\r\nSmith          100\r\n\r\nJo\r\n",
                            banner("IN.TXT", "OUT.ANS") +
                                "Line # : 0  Line # : 1  Line # : 2  Line # : 3  Done!\r\n",
                            kHeader11 + "Name           Score\r\n" + kGreen10 + "Smith          " +
                                kYellow14 + "100" + kBackground + "\r\n \r\n" + kGreen10 + "Jo" +
                                kYellow14 + kBackground + "\r\n" + kReset,
                            0},
                    RunCase{"EmptyHeaderLineGivesOneBlankLine",
                            {"in.txt", "out.ans", "1", "11", "1", "15", "10"},
                            "\r\nA\r\n",
                            banner("IN.TXT", "OUT.ANS") + "Line # : 0  Line # : 1  Done!\r\n",
                            " \r\n" + kGreen10 + "A" + kBackground + "\r\n" + kReset,
                            0},
                    RunCase{"OneColourForWholeLines",
                            {"in.txt", "out.ans", "0", "14", "1", "80"},
                            "abc\r\nde",
                            banner("IN.TXT", "OUT.ANS") + "Line # : 0  Line # : 1  Done!\r\n",
                            kYellow14 + "abc" + kBackground + "\r\n" + kYellow14 + "de" +
                                kBackground + "\r\n" + kReset,
                            0},
                    RunCase{"StrippedIsAColorizeRun",
                            {"in.txt", "out.ans", "stripped", "11", "1", "15", "10"},
                            "A\r\n",
                            banner("IN.TXT", "OUT.ANS") + "Line # : 0  Done!\r\n",
                            kGreen10 + "A" + kBackground + "\r\n" + kReset,
                            0},
                    RunCase{"EmptyInputGivesTheResetLineOnly",
                            {"in.txt", "out.ans", "1", "11", "1", "15", "10"},
                            "",
                            banner("IN.TXT", "OUT.ANS") + "Done!\r\n",
                            kReset,
                            0},
                    RunCase{"MissingInputShowsUsageBeforeAnyBanner",
                            {"in.txt", "out.ans", "1", "11", "1", "15", "10"},
                            std::nullopt,
                            usageScreen(),
                            std::nullopt,
                            1},
                    RunCase{"NoFieldStartFailsAtTheFirstLine",
                            {"in.txt", "out.ans"},
                            "A\r\nB\r\n",
                            banner("IN.TXT", "OUT.ANS") + "Line # : 0  " + usageScreen(),
                            "",
                            1},
                    RunCase{"BadHeaderColourFailsBeforeTheProgressLine",
                            {"in.txt", "out.ans", "1", "18", "1", "15", "10"},
                            "A\r\n",
                            banner("IN.TXT", "OUT.ANS") + usageScreen(),
                            "",
                            1}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

TEST(Program, OutputNamingTheInputInOtherCaseShowsUsageAndKeepsTheInput) {
  TempDir dir;
  const std::string input = "Smith          100\r\n";
  writeFile(dir / "in.txt", input);
  ProcessResult run = runKroma(dir.path(), {"in.txt", "IN.TXT", "1", "11", "1", "15", "10"});
  // The banner shows names in upper case, so both look alike here. It is printed before the names
  // are found to clash.
  EXPECT_EQ(run.output, banner("IN.TXT", "IN.TXT") + usageScreen());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(readFile(dir / "in.txt"), input);
}

TEST(Program, AnErrorAfterWrittenLinesKeepsThemWithoutAResetLine) {
  TempDir dir;
  // The 32767 characters make the fourth line too long to read. Its number, 3, is therefore
  // missing from the progress text, and "last" is never reached.
  writeFile(dir / "in.txt", "one\r\ntwo\r\nthree\r\n" + std::string(32767, 'x') + "\r\nlast\r\n");
  ProcessResult run = runKroma(dir.path(), {"in.txt", "out.ans", "0", "14", "1", "80"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, banner("IN.TXT", "OUT.ANS") + "Line # : 0  Line # : 1  Line # : 2  \r\n" +
                            usageScreen());
  EXPECT_EQ(readFile(dir / "out.ans"), kYellow14 + "one" + kBackground + "\r\n" + kYellow14 +
                                           "two" + kBackground + "\r\n" + kYellow14 + "three" +
                                           kBackground + "\r\n");
}

TEST(Program, ColorizesEveryLineOfALongFile) {
  TempDir dir;
  // More lines than a signed 16-bit count could hold, whose limit is 32767.
  constexpr int kLines = 40000;
  std::string input;
  for (int n = 1; n <= kLines; ++n) input += "row " + std::to_string(n) + "\r\n";
  writeFile(dir / "in.txt", input);
  ProcessResult run = runKroma(dir.path(), {"in.txt", "out.ans", "0", "14", "1", "80"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("Line # : 39999 "), std::string::npos);
  EXPECT_EQ(run.output.substr(run.output.size() - 7), "Done!\r\n");

  std::string output = readFile(dir / "out.ans");
  std::size_t lines = 0;
  for (std::size_t at = output.find("\r\n"); at != std::string::npos;
       at = output.find("\r\n", at + 2))
    ++lines;
  // The extra line end belongs to the reset line.
  EXPECT_EQ(lines, static_cast<std::size_t>(kLines) + 1);
  EXPECT_NE(output.find(kYellow14 + "row 40000" + kBackground + "\r\n" + kReset),
            std::string::npos);
  // Twenty bytes are the 10 of the yellow code, the 5 of "row 1" and the 5 of the background code.
  EXPECT_EQ(output.substr(0, 20), kYellow14 + "row 1" + kBackground);
}

// The first error leaves the output open with lines in its buffer; writing them out while the
// run is closed fails, and that failure is reported as fatal behind the usage screen.
TEST(Program, DiskFullWhileClosingGivesAFatalReportAndFails) {
  TempDir dir;
  writeFile(dir / "in.txt", "one\r\ntwo\r\n" + std::string(40000, 'x') + "\r\n");
  // On Linux each write to /dev/full fails with ENOSPC, yet opening it succeeds, so the error
  // appears when buffered lines are first written out.
  ProcessResult run = runKroma(dir.path(), {"in.txt", "/dev/full", "0", "14", "1", "80"});
  EXPECT_EQ(run.status, 1);
  const std::string expectedStart =
      banner("IN.TXT", "/DEV/FULL") + "Line # : 0  Line # : 1  \r\n" + usageScreen();
  // Must be an assertion that ends the test: with a shorter output the substr below would throw.
  ASSERT_EQ(run.output.substr(0, expectedStart.size()), expectedStart);
  const std::string report = run.output.substr(expectedStart.size());
  EXPECT_TRUE(isFatalReport(report, "Disk full")) << report;
}

TEST(Program, DiskFullInTheRunShowsTheUsageScreenAndFails) {
  TempDir dir;
  writeFile(dir / "in.txt", "one\r\n");
  // Here no earlier error occurs, so the failed write is itself what ends the run: the usage
  // screen follows, with neither "Done!" nor a fatal report.
  ProcessResult run = runKroma(dir.path(), {"in.txt", "/dev/full", "0", "14", "1", "80"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, banner("IN.TXT", "/DEV/FULL") + "Line # : 0  " + usageScreen());
}

// Standard input that never ends: kroma is still in its line loop when the signal comes. An
// output written in place (here a file with a second name) keeps the blocks written out before
// it; a new output is removed.
TEST(Program, TerminatingSignalEndsTheProcessByItAfterWholeLines) {
  // Otherwise the feeder's write to a pipe without a reader would kill the test process. Ignored,
  // the signal turns into a failed write, which ends the feeder's loop.
  std::signal(SIGPIPE, SIG_IGN);
  for (const bool inPlace : {true, false}) {
    TempDir dir;
    if (inPlace) {
      writeFile(dir / "out.ans", "old");
      // The hard link is the second name that makes kroma write in place instead of replacing the
      // file.
      ASSERT_EQ(link((dir / "out.ans").c_str(), (dir / "other.ans").c_str()), 0);
    }
    ProcessSetup setup;
    setup.directory = dir.path();
    setup.inputPipe = true;
    ChildProcess kroma(kromaCommand({"KYBD:", "out.ans", "0", "14", "1", "80"}), setup);
    // Feeding needs its own thread: a full input pipe blocks the writer, and this thread must
    // meanwhile read kroma's output.
    std::thread feeder([fd = kroma.input()] {
      const std::string lines = [] {
        std::string block;
        for (int n = 0; n < 1000; ++n) block += "abc\r\n";
        return block;
      }();
      while (write(fd, lines.data(), lines.size()) > 0) {
      }
    });

    const bool reachedLine1000 = kroma.readUntil("Line # : 1000 ");
    if (reachedLine1000) kroma.signal(SIGTERM);
    // Comes before the join, because the feeder may run for as long as kroma is reading.
    const ProcessResult run = kroma.finish();
    // The feeder stops once the ended process leaves the pipe without a reader.
    feeder.join();

    // Checked after the join on purpose: an assertion returns from the test, and destroying a
    // thread that is still joinable would terminate the test program.
    ASSERT_TRUE(reachedLine1000);
    EXPECT_EQ(run.signal, SIGTERM) << "killed by the signal, status " << run.status;
    EXPECT_EQ(run.output.find("Done!"), std::string::npos);
    EXPECT_EQ(run.output.find("Syntax"), std::string::npos) << "a signal shows no usage screen";
    if (!inPlace) {
      EXPECT_FALSE(std::filesystem::exists(dir / "out.ans"));
      continue;
    }
    // Only the blocks written out before the signal: what was still buffered is dropped.
    const std::string line = kYellow14 + "abc" + kBackground + "\r\n";
    const std::string written = readFile(dir / "out.ans");
    // A coloured line is 20 bytes (10 + 3 + 5 + 2), so this asks for at least 20000. It also rules
    // out an empty file, which would pass the block check below.
    ASSERT_GE(written.size(), 1000 * line.size());
    EXPECT_EQ(written.size() % kroma::kFileBufferSize, 0u);
    std::string lines;
    while (lines.size() < written.size()) lines += line;
    // Blocks are cut without regard to lines, so the last line may be partial. The expected text
    // is built at least as long as the file and then cut to its size.
    EXPECT_EQ(written, lines.substr(0, written.size())) << "no reset line";
  }
}

// The banner's names go to the stream as they are, but for their control bytes, so that a name
// cannot send control sequences to a terminal that reads the stream.
TEST(Program, ControlBytesOfANameInTheBannerAreQuestionMarks) {
  TempDir dir;
  writeFile(dir / "in.txt", "one\r\n");
  const std::string name = "\x1b]2;title\x07\x7f\x01.txt";
  // The escape byte gives the first question mark; the bell, delete and 0x01 bytes give the three
  // after TITLE. Printable characters stay, in upper case.
  const std::string shown = "?]2;TITLE???.TXT\r\n";
  // Covers both kinds of run, colorize and strip ("S"), since each labels the output name
  // differently in its banner.
  for (const auto& [words, label] :
       {std::pair{std::vector<std::string>{"in.txt", name, "0", "14", "1", "80"}, " Ansi File : "},
        std::pair{std::vector<std::string>{"in.txt", name, "S"}, "Ascii File : "}}) {
    const ProcessResult run = runKroma(dir.path(), words);
    EXPECT_EQ(run.status, 1) << "the name is refused";
    EXPECT_NE(run.output.find(label + shown), std::string::npos) << run.output;
    // Searches the whole stream, so the raw name may not slip out behind the banner either.
    EXPECT_EQ(run.output.find_first_of(std::string("\x1b\x07\x7f\x01", 4)), std::string::npos);
  }
}

}  // namespace
}  // namespace kroma
