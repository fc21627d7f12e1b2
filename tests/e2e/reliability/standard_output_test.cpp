// Standard output that cannot take what the console writes: a pipe whose reader went away after
// one byte, a full device, or no standard output (and input) at all. The run goes on to its
// end as if nothing happened; the console bytes are dropped and the output file is complete.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reliability_support.h"

namespace kroma::testing_support {
namespace {

// Enough lines that the console's progress output is written many times during the run.
constexpr int kLines = 30000;

struct OutputCase {
  const char* name;
  ProcessSetup setup;
  /// With a pipe: read this many bytes, then close the reading end (as `head -c` does).
  long readThenClose = -1;
};

class BrokenStandardOutput : public ::testing::TestWithParam<OutputCase> {
 protected:
  void SetUp() override {
    writeFile(dir_ / "IN.TXT", reportLines(kLines));
    ASSERT_EQ(runKroma(dir_.path(), colorize("GOOD.ANS")).status, 0);
    colored_ = readFile(dir_ / "GOOD.ANS");
    ASSERT_EQ(runKroma(dir_.path(), {"GOOD.ANS", "GOOD.TXT", "S"}).status, 0);
    stripped_ = readFile(dir_ / "GOOD.TXT");
  }

  static std::vector<std::string> colorize(const std::string& output) {
    return {"IN.TXT", output, "1", "11", "1", "7", "10", "8", "5", "14"};
  }

  // A run with the case's standard output.
  ProcessResult brokenRun(const std::vector<std::string>& words) {
    ProcessSetup setup = GetParam().setup;
    setup.directory = dir_.path();
    ChildProcess kroma(kromaCommand(words), setup);
    if (GetParam().readThenClose >= 0) {
      kroma.readUpTo(static_cast<std::size_t>(GetParam().readThenClose));
      kroma.closeOutput();
    }
    return kroma.finish();
  }

  TempDir dir_;
  std::string colored_, stripped_;
};

TEST_P(BrokenStandardOutput, StopsNeitherRunNorTouchesTheOutput) {
  ProcessResult colorizeRun = brokenRun(colorize("OUT.ANS"));
  EXPECT_EQ(colorizeRun.status, 0);
  EXPECT_TRUE(sameBytes(readFile(dir_ / "OUT.ANS"), colored_));
  ProcessResult stripRun = brokenRun({"OUT.ANS", "OUT.TXT", "S"});
  EXPECT_EQ(stripRun.status, 0);
  EXPECT_TRUE(sameBytes(readFile(dir_ / "OUT.TXT"), stripped_));
  EXPECT_EQ(entriesOf(dir_.path()),
            (std::set<std::string>{"IN.TXT", "GOOD.ANS", "GOOD.TXT", "OUT.ANS", "OUT.TXT"}));
}

ProcessSetup fullDevice() {
  ProcessSetup setup;
  setup.outputPath = "/dev/full";
  return setup;
}
ProcessSetup noStandardFiles() {
  ProcessSetup setup;
  setup.outputPath = "/dev/null";
  setup.closedStandardFiles = true;
  return setup;
}

void PrintTo(const OutputCase& c, std::ostream* out) {
  *out << c.name;
}

INSTANTIATE_TEST_SUITE_P(Stream, BrokenStandardOutput,
                         ::testing::Values(OutputCase{"PipeClosedAfterOneByte", ProcessSetup{}, 1},
                                           OutputCase{"FullDevice", fullDevice()},
                                           OutputCase{"ClosedDescriptors", noStandardFiles()}),
                         [](const ::testing::TestParamInfo<OutputCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace kroma::testing_support
