// A terminating signal that comes just before a read or write that then waits: there is no
// window between kroma's last look for a signal and the system call. The fault injector sends
// the signal inside the read or write call itself, right before the system call, where no look
// of kroma's can follow it; the call then waits for good (an idle FIFO, a full pipe) unless the
// signal ends it. And many signals at random moments to runs that read an idle FIFO: each ends
// its run at once, by that signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "reliability_support.h"

namespace kroma::testing_support {
namespace {

constexpr int kSmallestPipe = 4096;  // what F_SETPIPE_SZ gives at the least: one page

/// A FIFO in `dir`, held open by the test at the end the run does not use, so that it opens at
/// once and then neither ends nor gives (or takes) anything.
class IdleFifo {
 public:
  IdleFifo(const std::filesystem::path& path, bool runReads) : path_(path) {
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    // Read and write: opens at once without a partner; the test never reads nor writes it.
    held_ = open(path.c_str(), (runReads ? O_RDWR : O_RDONLY | O_NONBLOCK) | O_CLOEXEC);
    EXPECT_GE(held_, 0);
    // The run's writes find it full after one page.
    if (!runReads) {
      EXPECT_EQ(fcntl(held_, F_SETPIPE_SZ, kSmallestPipe), kSmallestPipe);
    }
  }
  ~IdleFifo() { close(held_); }
  IdleFifo(const IdleFifo&) = delete;
  IdleFifo& operator=(const IdleFifo&) = delete;

 private:
  std::filesystem::path path_;
  int held_ = -1;
};

struct WindowCase {
  const char* name;
  std::vector<std::string> words;
  /// The FIFO the run waits on, and whether it reads it (else it writes it).
  const char* fifo;
  bool runReads;
  /// Where the run's standard input and standard output go ("" for /dev/null).
  const char* input;
  const char* output;
  /// The injector's rule, the signal sent inside the call.
  std::string rule;
  int signal;
};

void PrintTo(const WindowCase& c, std::ostream* out) {
  *out << c.name;
}

class SignalJustBeforeTheCall : public ::testing::TestWithParam<WindowCase> {};

TEST_P(SignalJustBeforeTheCall, EndsTheRunByThatSignalInsteadOfWaiting) {
  const WindowCase& c = GetParam();
  TempDir dir;
  std::ofstream(dir / "in.txt", std::ios::binary) << reportLines(30000);
  const IdleFifo fifo(dir / c.fifo, c.runReads);
  ProcessSetup setup;
  setup.directory = dir.path();
  setup.environment = {std::string("LD_PRELOAD=") + KROMA_FAULT_INJECTOR, "KROMA_FAULT=" + c.rule,
                       "ASAN_OPTIONS=verify_asan_link_order=0"};
  if (*c.input != '\0') setup.inputPath = (dir / c.input).string();
  setup.outputPath = *c.output != '\0' ? (dir / c.output).string() : "/dev/null";
  ChildProcess kroma(kromaCommand(c.words), setup);
  const bool ended = endsWithin(kroma.pid(), std::chrono::seconds(10));
  if (!ended) kroma.signal(SIGKILL);
  const ProcessResult run = kroma.finish();
  ASSERT_TRUE(ended) << "the run waited in the call after the signal";
  EXPECT_EQ(run.signal, c.signal);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, SignalJustBeforeTheCall,
    ::testing::Values(WindowCase{"ReadOfANamedFifo",
                                 {"-q", "feed", "out.ans", "0", "14", "1", "80"},
                                 "feed",
                                 true,
                                 "",
                                 "",
                                 "read:feed:1:SIGTERM",
                                 SIGTERM},
                      WindowCase{"ReadOfStandardInput",
                                 {"-", "out.txt", "S"},
                                 "feed",
                                 true,
                                 "feed",
                                 "",
                                 "read:feed:1:SIGINT",
                                 SIGINT},
                      WindowCase{"WriteToAFullFifoOutput",
                                 {"-q", "in.txt", "out.fifo", "0", "14", "1", "80"},
                                 "out.fifo",
                                 false,
                                 "",
                                 "",
                                 "write:out.fifo:1:SIGHUP",
                                 SIGHUP},
                      WindowCase{"WriteToAFullStandardOutput",
                                 {"in.txt", "-", "0", "14", "1", "80"},
                                 "out.fifo",
                                 false,
                                 "",
                                 "out.fifo",
                                 "write:out.fifo:1:SIGTERM",
                                 SIGTERM},
                      WindowCase{"ConsoleWriteToAFullStandardOutput",
                                 {"in.txt", "out.ans", "0", "14", "1", "80"},
                                 "out.fifo",
                                 false,
                                 "",
                                 "out.fifo",
                                 "write:out.fifo:1:SIGQUIT",
                                 SIGQUIT}),
    [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

// Signals at random moments (from before kroma has set up its handlers to well into its wait) to
// runs reading an idle FIFO, named or as standard input, with the console quiet or not: each
// run ends within a second, killed by its signal.
TEST(SignalsAtRandomMoments, EachEndAReadOfAnIdleFifoWithinASecond) {
  TempDir dir;
  const IdleFifo fifo(dir / "feed", true);
  std::mt19937 random(28);
  std::uniform_int_distribution<int> delayMicroseconds(0, 6000);
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};  // SIGQUIT's default would leave a core file
  std::uniform_int_distribution<std::size_t> pickSignal(0, std::size(signals) - 1);
  int late = 0;
  for (int run = 0; run < 1000 && late == 0; ++run) {
    ProcessSetup setup;
    setup.directory = dir.path();
    setup.outputPath = "/dev/null";
    std::vector<std::string> words{"feed", "out.ans", "0", "14", "1", "80"};
    if (run % 2 == 1) {
      words[0] = "-";
      setup.inputPath = (dir / "feed").string();
    }
    if (run % 4 < 2) words.insert(words.begin(), "-q");
    ChildProcess kroma(kromaCommand(words), setup);
    std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
    const int signal = signals[pickSignal(random)];
    kroma.signal(signal);
    if (!endsWithin(kroma.pid(), std::chrono::seconds(1))) {
      ++late;
      kroma.signal(SIGKILL);
      ADD_FAILURE() << "run " << run << " went on after its signal";
    }
    const ProcessResult result = kroma.finish();
    if (late == 0) {
      EXPECT_EQ(result.signal, signal) << "run " << run;
    }
  }
}

}  // namespace
}  // namespace kroma::testing_support
