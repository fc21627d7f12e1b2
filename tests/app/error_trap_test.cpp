/*
 * Follows an ErrorTrap through a run: arm, take an error, end the run. The first error after
 * arming is accepted and leads to the usage screen; one that comes before arming or while the
 * first is being handled is fatal and gets a report and a key prompt. Console, trap and key wait
 * share one sink, so the tests can check the order of the output as well as its text. The last
 * part pins the wording of the report.
 */
#include "app/error_trap.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/memory_sink.h"
#include "support/open_files.h"
#include "support/scratch_files.h"

namespace kroma {
namespace {

using testing_support::isOpen;
using testing_support::MemorySink;
using testing_support::readFile;
using testing_support::TempDir;

// The final line end comes only after the key, so the output seen at the moment of waiting lacks
// it.
const std::string kPrompt = "\r\nHit any key to return to system\r\n";

class CountingKeyWait : public KeyWait {
 public:
  explicit CountingKeyWait(const MemorySink& sink) : sink_(sink) {}
  void waitForKey() override {
    ++calls;
    // A copy taken during the wait proves that report and prompt were already out before the key
    // was awaited.
    outputBeforeWait = sink_.bytes();
  }
  int calls = 0;
  std::string outputBeforeWait;

 private:
  const MemorySink& sink_;
};

class ErrorTrapTest : public testing::Test {
 protected:
  // The sink comes first because console, keys and trap all refer to it; the trap comes last and
  // is destroyed first.
  MemorySink sink;
  Console console{ConsoleMode::kStream, sink};
  TextFiles files;
  CountingKeyWait keys{sink};
  ErrorTrap trap{console, files, sink, &keys};
};

TEST_F(ErrorTrapTest, NormalEndSucceedsWithoutReportOrKeyWait) {
  trap.arm();
  EXPECT_EQ(trap.endRun(), ExitStatus::kSuccess);
  EXPECT_EQ(sink.bytes(), "");
  EXPECT_EQ(keys.calls, 0);
  // After endRun even an armed trap refuses an error, so the order of these calls matters.
  EXPECT_FALSE(trap.take(KromaError(errors::kDiskFull, 0))) << "an ended run takes no error";
}

TEST_F(ErrorTrapTest, FirstErrorAfterArmingLeadsToTheUsageScreenAndFailure) {
  trap.arm();
  // True tells the caller to go on to the usage screen. The trap writes nothing itself, and the
  // error shows only in the exit status.
  EXPECT_TRUE(trap.take(KromaError(errors::kFileNotFound, 0)));
  EXPECT_EQ(trap.endRun(), ExitStatus::kFailure);
  EXPECT_EQ(sink.bytes(), "") << "the usage screen never names the error";
  EXPECT_EQ(keys.calls, 0) << "no key is awaited after the usage screen";
}

TEST_F(ErrorTrapTest, ErrorWhileInUseIsReportedAndAwaitsAKey) {
  trap.arm();
  ASSERT_TRUE(trap.take(KromaError(errors::kIllegalFunctionCall, 0)));
  // The first error is still in use, so this one is refused. The report names the second error and
  // its place, not the first.
  EXPECT_FALSE(trap.take(KromaError(errors::kDiskFull, 0x00120034)));
  const std::string report = fatalReport(KromaError(errors::kDiskFull, 0x00120034));
  EXPECT_EQ(trap.endRun(), ExitStatus::kFailure);
  EXPECT_EQ(keys.calls, 1);
  EXPECT_EQ(keys.outputBeforeWait, report + "\r\nHit any key to return to system");
  EXPECT_EQ(sink.bytes(), report + kPrompt);
}

TEST_F(ErrorTrapTest, ErrorBeforeArmingIsReportedAsFatal) {
  EXPECT_FALSE(trap.take(KromaError(errors::kOutOfMemory, 0)));
  EXPECT_EQ(trap.endRun(), ExitStatus::kFailure);
  EXPECT_EQ(sink.bytes(), fatalReport(KromaError(errors::kOutOfMemory, 0)) + kPrompt);
}

TEST_F(ErrorTrapTest, ConsoleOutputGoesOutBeforeTheReport) {
  // The text may still be held in the console's buffer; the trap has to flush it, or the report
  // would overtake it.
  console.printText("progress");
  trap.reportFatal(KromaError(errors::kDeviceIoError, 0));
  EXPECT_EQ(sink.bytes(), "progress" + fatalReport(KromaError(errors::kDeviceIoError, 0)));
}

TEST(ErrorTrapWithoutTerminal, FatalReportAwaitsNoKey) {
  MemorySink sink;
  Console console(ConsoleMode::kStream, sink);
  TextFiles files;
  // Without a key wait the prompt is left out as well, not just the waiting.
  ErrorTrap trap(console, files, sink, nullptr);
  trap.reportFatal(KromaError(errors::kDiskFull, 0));
  EXPECT_EQ(trap.endRun(), ExitStatus::kFailure);
  EXPECT_EQ(sink.bytes(), fatalReport(KromaError(errors::kDiskFull, 0)));
}

// A file that cannot take its buffered output gets its own report; the files after it are
// still closed with everything written to them.
TEST_F(ErrorTrapTest, EveryClosingFailureIsReportedAndTheOtherFilesAreStillWritten) {
  TempDir dir;
  const std::string first = (dir / "first.txt").string();
  const std::string last = (dir / "last.txt").string();
  files.openOutput(first, 1);
  // On Linux /dev/full opens normally but fails writes with ENOSPC. The line is buffered, so the
  // failure appears only when endRun closes the file.
  files.openOutput("/dev/full", 2);
  files.openOutput(last, 255);
  files.writeLine(1, "one");
  files.writeLine(2, "lost");
  files.writeLine(255, "two");
  trap.arm();
  EXPECT_EQ(trap.endRun(), ExitStatus::kFailure);

  const std::string report = fatalReport(KromaError(errors::kDiskFull, 0));
  // The address in the report is not known here, so only the text before it is compared. It has a
  // fixed width, so the size check below still proves that there is exactly one report and one
  // prompt.
  const std::string reportStart = report.substr(0, report.find(" at address "));
  EXPECT_EQ(sink.bytes().substr(0, reportStart.size()), reportStart);
  EXPECT_EQ(sink.bytes().size(), report.size() + kPrompt.size()) << sink.bytes();
  EXPECT_EQ(keys.calls, 1);
  EXPECT_EQ(readFile(first), "one\r\n");
  EXPECT_EQ(readFile(last), "two\r\n");
  EXPECT_FALSE(isOpen(files, 1) || isOpen(files, 2) || isOpen(files, 255));
}

struct ReportCase {
  int number;
  std::uint32_t place;
  const char* expected;
};

// This text also becomes the test's name through PrintToStringParamName, so it must be letters and
// digits only, and two cases may not share an error number.
void PrintTo(const ReportCase& c, std::ostream* out) {
  *out << "Error" << c.number;
}

class FatalReportText : public testing::TestWithParam<ReportCase> {};

TEST_P(FatalReportText, NamesTheErrorTheModuleAndThePlace) {
  const ReportCase& c = GetParam();
  EXPECT_EQ(fatalReport(KromaError(c.number, c.place)), c.expected);
}

// The place is split into halves of four hex digits, padded with zeros: 0xFFFF000A gives
// FFFF:000A.
INSTANTIATE_TEST_SUITE_P(
    Cases, FatalReportText,
    testing::Values(
        ReportCase{61, 0x1234ABCDu,
                   "\r\nDisk full in line No line number in module KROMA13  at address "
                   "1234:ABCD\r\n"},
        ReportCase{200, 0,
                   "\r\nUnprintable error in line No line number in module KROMA13  at address "
                   "0000:0000\r\n"},
        ReportCase{75, 0xFFFF000Au,
                   "\r\nPath/File access error in line No line number in module KROMA13  at "
                   "address FFFF:000A\r\n"}),
    testing::PrintToStringParamName());

}  // namespace
}  // namespace kroma
