// Whole runs whose output is the screen or the console (SCRN:, CONS:): closing that output
// leaves standard output open, so what the run prints after the close ("Done!", the usage screen
// of an error, a fatal report) still reaches it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "reliability_support.h"

namespace kroma::testing_support {
namespace {

struct DeviceCase {
  const char* name;
  std::vector<std::string> words;
  /// The last line the run writes to the device: what follows the close comes after it.
  const char* lastLine;
  /// Faults for the injector (see fault_injector.cpp); empty for none.
  std::string faults;
  /// What standard output must hold after the device output was closed.
  std::string after;
  int status;
};

void PrintTo(const DeviceCase& c, std::ostream* out) {
  *out << c.name;
}

class DeviceOutputClosed : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceOutputClosed, LeavesStandardOutputOpen) {
  const DeviceCase& c = GetParam();
  TempDir dir;
  writeFile(dir / "in.txt", "Name           Score\r\nSmith          100\r\n");
  writeFile(dir / "in.ans", "\x1b[1;36;40mName\x1b[0m\r\n");
  writeFile(dir / "long.txt", "one\r\n" + std::string(40000, 'x') + "\r\n");
  ProcessSetup setup;
  setup.captureError = true;
  if (!c.faults.empty())
    setup.environment = {std::string("LD_PRELOAD=") + KROMA_FAULT_INJECTOR,
                         "KROMA_FAULT=" + c.faults, "ASAN_OPTIONS=verify_asan_link_order=0"};
  const ProcessResult run = runKroma(dir.path(), c.words, setup);
  EXPECT_EQ(run.status, c.status) << run.error;
  // The lines written to the device come first; what follows the close is at the end.
  const std::size_t lastLine = run.output.rfind(c.lastLine);
  ASSERT_NE(lastLine, std::string::npos) << run.output;
  EXPECT_NE(run.output.find(c.after, lastLine), std::string::npos) << run.output;
}

const char kDone[] = "Done!";
const char kUsage[] = "Syntax : KROMA in out";
const char kFatalReport[] = "Device I/O error in line No line number in module KROMA13";

INSTANTIATE_TEST_SUITE_P(
    Runs, DeviceOutputClosed,
    ::testing::Values(
        DeviceCase{
            "ScreenThenDone", {"in.txt", "SCRN:", "0", "14", "1", "80"}, "Smith", "", kDone, 0},
        DeviceCase{
            "ConsoleThenDone", {"in.txt", "CONS:", "0", "14", "1", "80"}, "Smith", "", kDone, 0},
        DeviceCase{"StripToTheScreenThenDone", {"in.ans", "scrn:", "S"}, "Name", "", kDone, 0},
        DeviceCase{"StripToTheConsoleThenDone", {"in.ans", "cons:", "S"}, "Name", "", kDone, 0},
        // The input is closed after the output; its close fails, the run's first error.
        DeviceCase{"UsageScreenAfterTheClose",
                   {"in.txt", "CONS:", "0", "14", "1", "80"},
                   "Smith",
                   "close:/in.txt:1:EIO",
                   kUsage,
                   1},
        // The line too long was the first error; the failed close of the input comes after the
        // console output was closed, as a fatal report.
        DeviceCase{"FatalReportAfterTheClose",
                   {"long.txt", "SCRN:", "0", "14", "1", "80"},
                   "one",
                   "close:/long.txt:1:EIO",
                   kFatalReport,
                   1}),
    [](const ::testing::TestParamInfo<DeviceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kroma::testing_support
