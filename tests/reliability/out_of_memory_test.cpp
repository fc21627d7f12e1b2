// Whole runs in which an allocation fails where no text operation would turn it into an error of
// its own (the first one after a file is opened): the run ends as every failed run does, through
// the usage screen with "Out of memory (error 7)" on standard error and status 1, never as a
// success or a crash.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kroma::testing_support
