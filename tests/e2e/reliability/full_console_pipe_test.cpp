// A terminating signal while kroma waits to write its console text into a pipe that nobody
// empties: the pipe's reader is the test itself, a child that sleeps, or a child that read for a
// while and was then stopped. The process must end by the signal at once, while that reader is
// still there, without writing another byte to the pipe; the input is as it was (an in-place
// strip waits long before its rename).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "reliability_support.h"

namespace kroma::testing_support {
namespace {

namespace fs = std::filesystem;

// Far more console text than a pipe and the console's buffer hold.
constexpr int kLines = 30000;

enum class Reader { kTheTest, kSleepingChild, kStoppedChild };

struct PipeReader {
  const char* name;
  Reader reader;
};

struct FullPipeRun {
  const char* name;
  std::vector<std::string> words;
  /// The file that must be as it was afterwards.
  const char* input;
};

void PrintTo(const PipeReader& reader, std::ostream* out) {
  *out << reader.name;
}
void PrintTo(const FullPipeRun& run, std::ostream* out) {
  *out << run.name;
}

const PipeReader kReaders[] = {{"TheTestHoldingIt", Reader::kTheTest},
                               {"ASleepingChild", Reader::kSleepingChild},
                               {"AStoppedChild", Reader::kStoppedChild}};

const FullPipeRun kRuns[] = {
    {"Colorize", {"IN.TXT", "OUT.ANS", "1", "11", "1", "7", "10", "8", "5", "14"}, "IN.TXT"},
    {"Strip", {"IN.ANS", "OUT.TXT", "S"}, "IN.ANS"},
    {"StripInPlace", {"WORK.ANS", "WORK.ANS", "S"}, "WORK.ANS"}};

/// The bytes waiting in the pipe that `fd` reads.
int unread(int fd) {
  int count = -1;
  return ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

class FullConsolePipe : public ::testing::TestWithParam<std::tuple<PipeReader, FullPipeRun, int>> {
 protected:
  static void SetUpTestSuite() {
    source_ = new TempDir;
    writeFile(*source_ / "IN.TXT", reportLines(kLines));
    ASSERT_EQ(
        runKroma(source_->path(), {"IN.TXT", "IN.ANS", "1", "11", "1", "7", "10", "8", "5", "14"})
            .status,
        0);
  }
  static void TearDownTestSuite() { delete source_; }

  void SetUp() override {
    for (const char* name : {"IN.TXT", "IN.ANS"}) fs::copy_file(*source_ / name, dir_ / name);
    fs::copy_file(*source_ / "IN.ANS", dir_ / "WORK.ANS");
    ASSERT_EQ(mkfifo((dir_ / "console.fifo").c_str(), 0600), 0);
    // Held open for reading all along, never read: the pipe is never without a reader, and the
    // test can see what waits in it.
    held_ = open((dir_ / "console.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(held_, 0);
  }
  void TearDown() override {
    if (held_ >= 0) close(held_);
  }

  static TempDir* source_;
  TempDir dir_;
  int held_ = -1;
};
TempDir* FullConsolePipe::source_ = nullptr;

TEST_P(FullConsolePipe, ASignalEndsTheRunWithoutAnotherWrite) {
  const auto& [reader, run, signal] = GetParam();
  const std::string before = readFile(dir_ / run.input);
  const std::string fifo = (dir_ / "console.fifo").string();
  ProcessSetup setup;
  setup.directory = dir_.path();
  setup.outputPath = fifo;
  ChildProcess kroma(kromaCommand(run.words), setup);

  std::unique_ptr<ChildProcess> child;
  if (reader.reader != Reader::kTheTest) {
    ProcessSetup readerSetup;
    readerSetup.inputPath = fifo;
    readerSetup.outputPath = "/dev/null";
    // The stopped reader takes a good part of the console text, then stops itself, keeping the
    // pipe open.
    const std::vector<std::string> command =
        reader.reader == Reader::kSleepingChild
            ? std::vector<std::string>{"/bin/sleep", "600"}
            : std::vector<std::string>{"/bin/sh", "-c", "head -c 65536 >/dev/null; kill -STOP $$"};
    child = std::make_unique<ChildProcess>(command, readerSetup);
    if (reader.reader == Reader::kStoppedChild) {
      ASSERT_TRUE(waitUntil([&] { return stateOf(child->pid()) == 'T'; }));
    }
  }
  ASSERT_TRUE(waitUntil([&] { return waitsInWriteTo(kroma.pid(), STDOUT_FILENO); }))
      << "the run never waited on its console pipe";
  const int waiting = unread(held_);

  kroma.signal(signal);
  const bool ended = endsWithin(kroma.pid(), std::chrono::seconds(10));
  const bool readerThere = child == nullptr || stateOf(child->pid()) != 'Z';
  const int after = unread(held_);
  if (!ended) kroma.signal(SIGKILL);
  const ProcessResult result = kroma.finish();
  if (child != nullptr) child->signal(SIGKILL);

  ASSERT_TRUE(ended) << "still waiting 10 s after the signal";
  EXPECT_TRUE(readerThere);
  EXPECT_EQ(result.signal, signal) << "killed by the signal, not status " << result.status;
  EXPECT_EQ(after, waiting) << "console bytes written after the signal";
  EXPECT_TRUE(sameBytes(readFile(dir_ / run.input), before));
  for (const std::string& entry : entriesOf(dir_.path()))
    EXPECT_TRUE(entry == "IN.TXT" || entry == "IN.ANS" || entry == "WORK.ANS" ||
                entry == "OUT.ANS" || entry == "OUT.TXT" || entry == "console.fifo")
        << entry;
}

INSTANTIATE_TEST_SUITE_P(Signals, FullConsolePipe,
                         ::testing::Combine(::testing::ValuesIn(kReaders),
                                            ::testing::ValuesIn(kRuns),
                                            ::testing::Values(SIGINT, SIGTERM)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  std::get<1>(info.param).name +
                                  (std::get<2>(info.param) == SIGINT ? "Int" : "Term");
                         });

}  // namespace
}  // namespace kroma::testing_support
