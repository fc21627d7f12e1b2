// --auto on an input that comes a moment at a time: the sample of the first lines ends at a wait
// only once the input has given nothing for a second, or three seconds after the first body line,
// so a program that writes its first lines a moment apart gives the sample all of them, and a
// `tail -f` shows its lines about a second after they came, and every later line at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "colorize/auto_layout.h"
#include "support/child_process.h"
#include "support/scratch_files.h"

namespace kroma {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_support::ChildProcess;
using testing_support::kromaCommand;
using testing_support::ProcessResult;
using testing_support::ProcessSetup;
using testing_support::runKroma;
using testing_support::TempDir;
using testing_support::writeFile;

const std::string kResetLine = "\x1b[0m\n";

// The words of --auto in these tests: no header line, three colours.
const std::vector<std::string> kAutoWords{"--lf", "--auto", "-", "-", "0", "11", "10", "14", "12"};

// Lines of a dpkg log: the first one alone has other gutters than the three together.
const std::vector<std::string> kLogLines{
    "2025-06-24 14:36:25 startup archives unpack\n",
    "2025-06-24 14:36:25 upgrade libsystemd0:amd64 252.36-1~deb12u1 252.38-1~deb12u1\n",
    "2025-06-24 14:36:25 status triggers-pending libc-bin:amd64 2.36-9+deb12u10\n",
};

std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line;
  return all;
}

void send(ChildProcess& kroma, const std::string& bytes) {
  ASSERT_EQ(write(kroma.input(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// What the typed form writes for `input` with the columns found in `sample` (the words of
// kAutoWords): the run whose layout was fixed from those lines.
std::string typedRunOf(const std::string& input, const std::vector<std::string>& sample) {
  ColumnFinder finder;
  for (std::string line : sample) {
    line.pop_back();  // the LF
    finder.addBodyLine(line);
  }
  const std::vector<std::string> colors{"10", "14", "12"};
  std::vector<std::string> arguments{"-q", "--lf", "in.txt", "-", "0", "11"};
  const std::vector<int> starts = finder.columnStarts();
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const int length = k + 1 < starts.size() ? starts[k + 1] - starts[k] : 32767;
    arguments.push_back(std::to_string(starts[k]));
    // Typed as "1 80", field 1 would take the header colour.
    arguments.push_back(k == 0 && length == 80 ? "080" : std::to_string(length));
    arguments.push_back(colors[k % colors.size()]);
  }
  TempDir dir;
  writeFile(dir / "in.txt", input);
  return runKroma(dir.path(), arguments).output;
}

ProcessSetup pipedInput() {
  std::signal(SIGPIPE, SIG_IGN);
  ProcessSetup setup;
  setup.inputPipe = true;
  return setup;
}

// Lines a quarter and half a second apart are all in the sample: no line is cut by a layout
// found from the first line alone.
TEST(QuietInputSample, HoldsLinesThatComeAQuarterAndHalfASecondApart) {
  const std::string expected = typedRunOf(joined(kLogLines), kLogLines);
  ChildProcess kroma(kromaCommand(kAutoWords), pipedInput());
  send(kroma, kLogLines[0]);
  std::this_thread::sleep_for(250ms);
  send(kroma, kLogLines[1]);
  std::this_thread::sleep_for(500ms);
  const Clock::time_point last = Clock::now();
  send(kroma, kLogLines[2]);
  kroma.readUpTo(expected.size() - kResetLine.size());
  EXPECT_GE(secondsSince(last), 0.9) << "the sample ended before the input was quiet a second";
  kroma.closeInput();
  const ProcessResult ended = kroma.finish();
  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(ended.output, expected);
}

// A pause of two seconds after the first lines ends the sample after one: those lines come out
// then, in the columns found from them, and the later lines at once in the same columns.
TEST(QuietInputSample, EndsAfterAQuietSecondAndGivesLaterLinesAtOnce) {
  const std::vector<std::string> first{kLogLines[1], kLogLines[2]};
  const std::string expected = typedRunOf(joined(first) + kLogLines[0], first);
  ChildProcess kroma(kromaCommand(kAutoWords), pipedInput());
  const Clock::time_point start = Clock::now();
  send(kroma, joined(first));
  ASSERT_TRUE(kroma.readUntil("deb12u10\x1b[40m\n"));
  const double shown = secondsSince(start);
  EXPECT_GE(shown, 0.9);
  EXPECT_LT(shown, 2.0);
  std::this_thread::sleep_for(std::chrono::duration<double>(2.0 - shown));
  const Clock::time_point later = Clock::now();
  send(kroma, kLogLines[0]);
  kroma.readUpTo(expected.size() - kResetLine.size());
  EXPECT_LT(secondsSince(later), 0.5) << "a line after the sample waits for nothing";
  kroma.closeInput();
  const ProcessResult ended = kroma.finish();
  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(ended.output, expected);
}

// An input that is never quiet for a second: the sample ends at the first wait three seconds
// after the first body line.
TEST(QuietInputSample, EndsThreeSecondsAfterTheFirstBodyLineWhenTheInputIsNeverQuiet) {
  ChildProcess kroma(kromaCommand(kAutoWords), pipedInput());
  const Clock::time_point start = Clock::now();
  // A line every 0.4 s for 4.4 s, from a thread of its own while the output is read.
  std::thread writer([&] {
    for (int k = 0; k < 11; ++k) {
      const std::string& line = kLogLines[1 + k % 2];
      if (write(kroma.input(), line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        return;
      std::this_thread::sleep_for(400ms);
    }
  });
  const bool shown = kroma.readUntil("\x1b[40m\n");
  const double after = secondsSince(start);
  writer.join();
  ASSERT_TRUE(shown);
  EXPECT_GE(after, 2.9);
  EXPECT_LT(after, 4.0);
  kroma.closeInput();
  const ProcessResult ended = kroma.finish();
  EXPECT_EQ(ended.status, 0);
  EXPECT_TRUE(ended.output.ends_with(kResetLine));
}

// The wait for a quiet second is a wait like a read's: a terminating signal ends the run at once.
TEST(QuietInputSample, ASignalWhileTheSampleWaitsEndsTheRunAtOnce) {
  ChildProcess kroma(kromaCommand(kAutoWords), pipedInput());
  send(kroma, kLogLines[1]);
  std::this_thread::sleep_for(300ms);
  const Clock::time_point sent = Clock::now();
  kroma.signal(SIGINT);
  const ProcessResult ended = kroma.finish();
  EXPECT_LT(secondsSince(sent), 0.5);
  EXPECT_EQ(ended.signal, SIGINT);
  EXPECT_EQ(ended.output, "");
}

// A real `tail -f` of a growing log through a FIFO: its lines come out about a second after they
// came, a line added later at once.
TEST(QuietInputSample, ShowsTheLinesOfTailFollowingAGrowingFileWithinASecondAndAHalf) {
  TempDir dir;
  const fs::path log = dir / "app.log";
  const fs::path fifo = dir / "lines";
  writeFile(log, kLogLines[1] + kLogLines[2]);
  const std::string expected =
      typedRunOf(kLogLines[1] + kLogLines[2] + kLogLines[0], {kLogLines[1], kLogLines[2]});
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::signal(SIGPIPE, SIG_IGN);
  ProcessSetup kromaSetup;
  kromaSetup.inputPath = fifo.string();
  const Clock::time_point start = Clock::now();
  ChildProcess kroma(kromaCommand(kAutoWords), kromaSetup);
  ProcessSetup tailSetup;
  tailSetup.outputPath = fifo.string();
  ChildProcess tail({"/usr/bin/tail", "-n", "+1", "-f", log.string()}, tailSetup);
  ASSERT_TRUE(kroma.readUntil("deb12u10\x1b[40m\n"));
  const double shown = secondsSince(start);
  EXPECT_GE(shown, 0.9) << "the lines came at once: the sample waits for a quiet second";
  EXPECT_LT(shown, 1.5);

  const Clock::time_point added = Clock::now();
  {
    const int fd = open(log.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, kLogLines[0].data(), kLogLines[0].size()),
              static_cast<ssize_t>(kLogLines[0].size()));
    close(fd);
  }
  kroma.readUpTo(expected.size() - kResetLine.size());
  EXPECT_LT(secondsSince(added), 1.5) << "tail -f itself looks about once a second";
  tail.signal(SIGTERM);
  tail.finish();
  const ProcessResult ended = kroma.finish();
  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(ended.output, expected);
}

}  // namespace
}  // namespace kroma
