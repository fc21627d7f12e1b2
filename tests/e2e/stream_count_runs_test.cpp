// The counts of the lines in stream mode, which the console gathers in runs and puts later: in
// whole runs they reach standard output as counts printed one by one would, in the same order as
// everything else there. An error in the middle of a pass (a line too long, an output that fails)
// comes after the counts before it; the lines of a CONS: or SCRN: output come between the counts
// as each is written; a run that waits for a pipe has written every count before it waits, and a
// signal then ends it with nothing more written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <string>

#include "console/console.h"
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
using testing_support::runKroma;
using testing_support::TempDir;
using testing_support::writeFile;
using testing_texts::banner;
using testing_texts::countRecords;
using testing_texts::fitted;
using testing_texts::usageScreen;

// More lines than two runs of counts gather, and some: runs are put within the passes.
constexpr int kLines = 2 * Console::kCountsPerPut + 300;
const std::string kTooLong = std::string(32767, 'y') + "\r\n";

// `count` lines of `size` bytes each, with their line ends.
std::string linesOf(int count, std::size_t size) {
  std::string bytes;
  for (int line = 0; line < count; ++line) bytes += std::string(size, 'x') + "\r\n";
  return bytes;
}

// What a run wrote from its first count on.
std::string fromTheFirstCount(const std::string& output) {
  const std::size_t first = output.find("Line # :");
  return first == std::string::npos ? "" : output.substr(first);
}

// The usage screen behind what stands before it at `column`.
std::string usageAt(int column) {
  const std::string screen = usageScreen();
  return fitted(screen.substr(0, screen.find("\r\n")), column) + screen.substr(screen.find("\r\n"));
}

TEST(CountRunsInWholeRuns, ALineTooLongInAColorizeRunComesAfterTheCountsBeforeIt) {
  TempDir dir;
  writeFile(dir / "in.txt", linesOf(kLines, 5) + kTooLong);
  ProcessSetup setup;
  setup.captureError = true;
  const ProcessResult run =
      runKroma(dir.path(), {"in.txt", "out.ans", "0", "14", "1", "80"}, setup);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.error.find("line " + std::to_string(kLines + 1) + " of 'in.txt'"),
            std::string::npos)
      << run.error;
  int column = 1;
  std::string expected = countRecords(0, kLines - 1, column);
  expected += usageAt(column);
  EXPECT_TRUE(run.output == banner("IN.TXT", "OUT.ANS") + expected)
      << fromTheFirstCount(run.output).substr(0, 400);
}

TEST(CountRunsInWholeRuns, ALineTooLongInTheFirstStripPassComesAfterTheCountsBeforeIt) {
  TempDir dir;
  writeFile(dir / "in.ans", linesOf(kLines, 5) + kTooLong);
  const ProcessResult run = runKroma(dir.path(), {"in.ans", "out.txt", "S"});
  EXPECT_EQ(run.status, 1);
  int column = 1;
  std::string expected = countRecords(1, kLines, column);
  expected += usageAt(column);
  EXPECT_TRUE(fromTheFirstCount(run.output) == expected)
      << fromTheFirstCount(run.output).substr(0, 400);
}

// The second pass counts down; the output refuses its first block, which is written once the line
// behind the last one that fills it is on its way: that line's count is the last one shown.
TEST(CountRunsInWholeRuns, AFailingOutputInTheSecondStripPassComesAfterItsCountsDown) {
  constexpr std::size_t kLineBytes = 64;  // with the line end: a block holds whole lines
  const int perBlock = static_cast<int>(kFileBufferSize / kLineBytes);
  const int lines = perBlock + kLines;
  TempDir dir;
  writeFile(dir / "in.ans", linesOf(lines, kLineBytes - 2));
  const ProcessResult run = runKroma(dir.path(), {"in.ans", "/dev/full", "S"});
  EXPECT_EQ(run.status, 1);
  int column = 1;
  std::string expected = countRecords(1, lines, column);
  expected += countRecords(lines - 1, lines - 1 - perBlock, column);
  expected += usageAt(column);
  const std::string shown = fromTheFirstCount(run.output);
  ASSERT_GE(shown.size(), expected.size()) << shown.substr(0, 400);
  // A fatal report may follow, when closing the output fails again.
  EXPECT_TRUE(shown.substr(0, expected.size()) == expected) << shown.substr(0, 400);
}

// Colorized to the console: each line of the output goes to standard output as it ends, behind
// the count of its line, raw (CONS:) or as a line the console prints (SCRN:).
class CountRunsAndADeviceOutput : public testing::TestWithParam<const char*> {};

TEST_P(CountRunsAndADeviceOutput, EachLineComesBehindItsCount) {
  const std::string device = GetParam();
  TempDir dir;
  writeFile(dir / "in.txt", linesOf(kLines, 47));
  const ProcessResult run = runKroma(dir.path(), {"in.txt", device, "0", "14", "1", "80"});
  EXPECT_EQ(run.status, 0);

  const std::string text = "\x1b[1;33;40m" + std::string(47, 'x') + "\x1b[40m";
  std::string expected = banner("IN.TXT", device);
  int column = 1;
  // A line the console prints ends where the fit rule puts it; a raw one leaves the column.
  auto deviceLine = [&](const std::string& line) {
    if (device == "CONS:") return line + "\r\n";
    const std::string shown = fitted(line, column) + "\r\n";
    column = 1;
    return shown;
  };
  for (int count = 0; count < kLines; ++count)
    expected += countRecords(count, count, column) + deviceLine(text);
  expected += deviceLine("\x1b[0m");
  expected += fitted("Done!", column) + "\r\n";
  EXPECT_TRUE(run.output == expected) << run.output.substr(0, 600);
}

INSTANTIATE_TEST_SUITE_P(Devices, CountRunsAndADeviceOutput, testing::Values("CONS:", "SCRN:"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param).substr(0, 4);
                         });

// Lines from a pipe whose writer stays: before the run waits for more, every count so far is on
// standard output; SIGINT, sent to the run by its PID, then ends it with nothing more written.
TEST(CountRunsInWholeRuns, ARunThatWaitsForAPipeHasWrittenItsCountsAndASignalAddsNothing) {
  std::signal(SIGPIPE, SIG_IGN);
  TempDir dir;
  ProcessSetup setup;
  setup.directory = dir.path();
  setup.inputPipe = true;
  ChildProcess kroma(kromaCommand({"-", "w.ans", "0", "14", "1", "80"}), setup);
  const std::string lines = linesOf(kLines, 1);
  ASSERT_EQ(write(kroma.input(), lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));

  int column = 1;
  const std::string shown = banner("-", "W.ANS") + countRecords(0, kLines - 1, column);
  // A run that kept its counts back would wait for ever: it is killed after a generous limit.
  const bool shownWhileWaiting = kroma.readUntilOrKill(shown);
  ASSERT_TRUE(shownWhileWaiting) << fromTheFirstCount(kroma.output()).substr(0, 400);
  EXPECT_EQ(kroma.output().size(), shown.size());
  kroma.signal(SIGINT);
  const ProcessResult run = kroma.finish();
  EXPECT_EQ(run.signal, SIGINT);
  EXPECT_TRUE(run.output == shown);
}

}  // namespace
}  // namespace kroma
