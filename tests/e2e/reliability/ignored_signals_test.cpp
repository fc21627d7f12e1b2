// A signal that kroma's caller ignores stays ignored: under nohup (SIGHUP), in a background job of
// a shell without job control (SIGINT and SIGQUIT), or all of them. The run reads a FIFO that the
// test keeps open, gets the signals while it waits there, and finishes its output when the test
// closes the FIFO. The signals that were not ignored still end it, by themselves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "reliability_support.h"

namespace kroma::testing_support {
namespace {

struct IgnoredCase {
  const char* name;
  /// Ignored when kroma starts.
  std::vector<int> ignored;
  /// Sent in turn while the run waits for input.
  std::vector<int> sent;
  /// The signal that must end the run; 0: it finishes with status 0.
  int endsBy = 0;
};

void PrintTo(const IgnoredCase& c, std::ostream* out) {
  *out << c.name;
}

/// The mask of a "SigIgn:" or "SigCgt:" line of /proc/PID/status.
std::uint64_t signalMask(pid_t pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(key)) return std::stoull(line.substr(key.size()), nullptr, 16);
  return 0;
}

std::uint64_t bitOf(int signal) {
  return std::uint64_t{1} << (signal - 1);
}

class IgnoredSignals : public ::testing::TestWithParam<IgnoredCase> {};

TEST_P(IgnoredSignals, StayIgnoredAndTheRunFinishes) {
  const IgnoredCase& c = GetParam();
  TempDir dir;
  const std::string lines = "one\r\ntwo\r\nthree\r\n";
  writeFile(dir / "whole.txt", lines);
  const std::vector<std::string> colorize = {"0", "14", "1", "80"};
  std::vector<std::string> words = {"-q", "whole.txt", "whole.ans"};
  words.insert(words.end(), colorize.begin(), colorize.end());
  ASSERT_EQ(runKroma(dir.path(), words).status, 0);
  ASSERT_EQ(mkfifo((dir / "in.fifo").c_str(), 0600), 0);
  // Read and write, so opening never waits; the run sees the end once this is closed.
  int feed = open((dir / "in.fifo").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(feed, 0);

  ProcessSetup setup;
  setup.directory = dir.path();
  setup.ignoredSignals = c.ignored;
  words[1] = "in.fifo";
  words[2] = "out.ans";
  ChildProcess kroma(kromaCommand(words), setup);
  // The output (the new file that replaces out.ans) is opened once the handlers are in place
  // and the input is open; the input is a file in the directory too.
  ASSERT_TRUE(waitUntil(
      [&] { return openFilesIn(kroma.pid(), std::filesystem::canonical(dir.path())) == 2; }));
  for (int signal : c.ignored) {
    EXPECT_NE(signalMask(kroma.pid(), "SigIgn:") & bitOf(signal), 0u) << signal;
    EXPECT_EQ(signalMask(kroma.pid(), "SigCgt:") & bitOf(signal), 0u) << signal;
  }
  ASSERT_EQ(write(feed, lines.data(), 4), 4);
  for (int signal : c.sent) {
    kroma.signal(signal);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const bool stopped = stateOf(kroma.pid()) == 'T';
  if (stopped) kroma.signal(SIGCONT);
  ASSERT_EQ(write(feed, lines.data() + 4, lines.size() - 4),
            static_cast<ssize_t>(lines.size() - 4));
  close(feed);
  const ProcessResult run = kroma.finish();

  EXPECT_FALSE(stopped) << "an ignored stop stopped the run";
  if (c.endsBy != 0) {
    EXPECT_EQ(run.signal, c.endsBy);
  } else {
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(sameBytes(readFile(dir / "out.ans"), readFile(dir / "whole.ans")));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, IgnoredSignals,
    ::testing::Values(
        IgnoredCase{"Nohup", {SIGHUP}, {SIGHUP}},
        IgnoredCase{"BackgroundJob", {SIGINT, SIGQUIT}, {SIGINT, SIGQUIT}},
        IgnoredCase{
            "AllFour", {SIGINT, SIGTERM, SIGHUP, SIGQUIT}, {SIGINT, SIGTERM, SIGHUP, SIGQUIT}},
        IgnoredCase{"StopIgnored", {SIGTSTP}, {SIGTSTP}},
        // The ones not ignored still end the run, by themselves.
        IgnoredCase{"NohupThenTerm", {SIGHUP}, {SIGHUP, SIGTERM}, SIGTERM},
        IgnoredCase{"BackgroundJobThenHup", {SIGINT, SIGQUIT}, {SIGINT, SIGHUP}, SIGHUP},
        IgnoredCase{"NothingIgnored", {}, {SIGHUP}, SIGHUP}),
    [](const ::testing::TestParamInfo<IgnoredCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kroma::testing_support
