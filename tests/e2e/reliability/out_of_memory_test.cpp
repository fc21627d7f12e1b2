// Whole runs in which an allocation fails where no text operation would turn it into an error of
// its own (the first one after a file is opened): the run ends as every failed run does, through
// the usage screen with "Out of memory (error 7)" on standard error and status 1, never as a
// success or a crash. And runs under every address space limit from the lowest under which the
// program starts at all: each ends with status 1 and the out-of-memory line, or completes; none
// aborts.
#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "reliability_support.h"

namespace kroma::testing_support {
namespace {

struct MemoryCase {
  const char* name;
  std::vector<std::string> words;
  /// The file whose opening is followed by the failing allocation.
  const char* openedFile;
};

void PrintTo(const MemoryCase& c, std::ostream* out) {
  *out << c.name;
}

class FailedAllocation : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(FailedAllocation, EndsTheRunWithErrorSeven) {
  const MemoryCase& c = GetParam();
  TempDir dir;
  writeFile(dir / "in.txt", reportLines(20));
  writeFile(dir / "in.ans", "\x1b[1;36;40mName\x1b[0m\r\n");
  ProcessSetup setup;
  setup.captureError = true;
  setup.environment = {std::string("LD_PRELOAD=") + KROMA_FAULT_INJECTOR,
                       std::string("KROMA_FAULT=new:/") + c.openedFile + ":1:ENOMEM",
                       "ASAN_OPTIONS=verify_asan_link_order=0"};
  const ProcessResult run = runKroma(dir.path(), c.words, setup);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.error, "kroma: Out of memory (error 7)\n");
  EXPECT_NE(run.output.find("Syntax : KROMA in out"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FailedAllocation,
    ::testing::Values(
        MemoryCase{"OpeningTheInput", {"in.txt", "out.ans", "0", "14", "1", "80"}, "in.txt"},
        MemoryCase{"OpeningTheOutput", {"in.txt", "out.ans", "0", "14", "1", "80"}, "out.ans"},
        MemoryCase{"OpeningTheStripOutput", {"in.ans", "out.txt", "S"}, "out.txt"}),
    [](const ::testing::TestParamInfo<MemoryCase>& info) { return std::string(info.param.name); });

#ifndef KROMA_SANITIZED_BUILD  // the sanitizers reserve far more address space than any limit here

struct LimitedRun {
  const char* name;
  std::vector<std::string> words;
  /// The file the run writes, and the one it must hold after a complete run.
  const char* written;
  const char* expected;
  /// A file the run replaces (an in-place strip), put back before every run.
  const char* replaced = nullptr;
};

void PrintTo(const LimitedRun& run, std::ostream* out) {
  *out << run.name;
}

/// Whether the run never got as far as kroma's own code, under the lowest limits: the system
/// could not start the program (status 127, nothing said), or killed it while it mapped it
/// (SIGSEGV, nothing said), or the loader could not map its libraries (its message).
bool neverStarted(const ProcessResult& run) {
  const bool silent = run.error.empty() && run.output.empty();
  if (run.signal != 0) return run.signal == SIGSEGV && silent;
  return run.status == 127 &&
         (silent || run.error.find("error while loading shared libraries") != std::string::npos ||
          run.error.find("cannot allocate TLS") != std::string::npos);
}

class AddressSpaceLimit : public ::testing::TestWithParam<LimitedRun> {};

TEST_P(AddressSpaceLimit, EveryLimitUpTo16MiBEndsWithStatusOneOrCompletes) {
  constexpr rlim_t kStep = 64 << 10;
  constexpr rlim_t kHighest = 16 << 20;
  const LimitedRun& c = GetParam();
  TempDir dir;
  writeFile(dir / "in.txt", reportLines(200));
  ASSERT_EQ(
      runKroma(dir.path(), {"in.txt", "in.ans", "1", "11", "1", "7", "10", "8", "5", "14"}).status,
      0);
  ASSERT_EQ(runKroma(dir.path(), {"in.ans", "whole.txt", "S"}).status, 0);
  ASSERT_EQ(runKroma(dir.path(), {"in.txt", "whole.ans", "0", "14", "1", "80"}).status, 0);
  const std::string expected = readFile(dir / c.expected);
  const std::string before = c.replaced != nullptr ? readFile(dir / "in.ans") : "";

  rlim_t lowestStart = 0;
  int completed = 0;
  int outOfMemory = 0;
  for (rlim_t limit = kStep; limit <= kHighest; limit += kStep) {
    std::filesystem::remove(dir / c.written);
    if (c.replaced != nullptr) writeFile(dir / c.replaced, before);
    ProcessSetup setup;
    setup.captureError = true;
    setup.addressSpaceLimit = limit;
    const ProcessResult run = runKroma(dir.path(), c.words, setup);
    if (lowestStart == 0 && neverStarted(run)) continue;
    if (lowestStart == 0) lowestStart = limit;
    const std::string label = std::to_string(limit >> 10) + " KiB: " + run.error;
    ASSERT_EQ(run.signal, 0) << label;
    if (run.status == 0) {
      ++completed;
      EXPECT_TRUE(sameBytes(readFile(dir / c.written), expected)) << label;
      continue;
    }
    ++outOfMemory;
    EXPECT_EQ(run.status, 1) << label;
    EXPECT_TRUE(run.error == "kroma: out of memory (error 7)\n" ||
                run.error.find("Out of memory (error 7)") != std::string::npos)
        << label;
    if (c.replaced != nullptr) {
      EXPECT_TRUE(sameBytes(readFile(dir / c.replaced), before)) << label;
    }
  }
  ASSERT_NE(lowestStart, 0u) << "the program never started";
  EXPECT_GT(completed, 0);
  std::cout << c.name << ": from " << (lowestStart >> 10) << " KiB up to 16 MiB in 64 KiB steps, "
            << outOfMemory << " ended out of memory with status 1, " << completed << " completed\n";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, AddressSpaceLimit,
    ::testing::Values(
        LimitedRun{"Colorize", {"in.txt", "out.ans", "0", "14", "1", "80"}, "out.ans", "whole.ans"},
        LimitedRun{"QuietColorize",
                   {"-q", "in.txt", "out.ans", "0", "14", "1", "80"},
                   "out.ans",
                   "whole.ans"},
        LimitedRun{
            "StripInPlace", {"work.ans", "work.ans", "S"}, "work.ans", "whole.txt", "work.ans"}),
    [](const ::testing::TestParamInfo<LimitedRun>& info) { return std::string(info.param.name); });

#endif

}  // namespace
}  // namespace kroma::testing_support
