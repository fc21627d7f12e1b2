// Faults injected into whole runs of kroma: the platform refuses a write (short or failed) at a
// chosen block of the output or of the temporary file, a read of the input or the temporary
// file, or the closing of a file. Every such run ends through the usage screen with status 1,
// leaves its input as it was and no temporary file behind, and its output holds what was
// written before the fault. A write that fails while the closing steps write out a file is
// reported on standard output, without a key prompt when no terminal is there.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files/line_buffer.h"
#include "reliability_support.h"

namespace kroma::testing_support {
namespace {

constexpr std::size_t kBlock = kroma::kFileBufferSize;
constexpr int kLines = static_cast<int>(10 * kBlock / 37);  // lines of 37 bytes: 10 blocks
const std::vector<std::string> kColorize{"IN.TXT", "OUT.ANS", "1", "11", "1",
                                         "7",      "10",      "8", "5",  "14"};
const std::vector<std::string> kStrip{"IN.ANS", "OUT.TXT", "S"};
// How the injector knows the temporary file: it has no name (or loses it at once), and the system
// shows its path as deleted.
const std::string kTemporary = " (deleted)";

ProcessSetup withFault(const std::string& rules) {
  ProcessSetup options;
  options.environment = {std::string("LD_PRELOAD=") + KROMA_FAULT_INJECTOR, "KROMA_FAULT=" + rules,
                         "ASAN_OPTIONS=verify_asan_link_order=0"};
  // Standard error is kept in a file without a name too: a rule for such files would hit it.
  options.captureError = rules.find(kTemporary) == std::string::npos;
  return options;
}

bool isPrefix(const std::string& part, const std::string& whole) {
  return part.size() <= whole.size() && whole.compare(0, part.size(), part) == 0;
}

class FaultInjection : public ::testing::Test {
 protected:
  void SetUp() override {
    input_ = reportLines(kLines);
    writeFile(dir_ / "IN.TXT", input_);
    ProcessResult clean = runKroma(dir_.path(), kColorize);
    ASSERT_EQ(clean.status, 0) << clean.output;
    colored_ = readFile(dir_ / "OUT.ANS");
    ASSERT_GT(colored_.size(), 5 * kBlock);
    std::filesystem::rename(dir_ / "OUT.ANS", dir_ / "IN.ANS");
    clean = runKroma(dir_.path(), kStrip);
    ASSERT_EQ(clean.status, 0) << clean.output;
    stripped_ = readFile(dir_ / "OUT.TXT");
    std::filesystem::remove(dir_ / "OUT.TXT");
  }

  /// A run with `rules` that must end through the usage screen; checks what every such run
  /// leaves: the inputs as they were and nothing but them and `output` in the directory.
  ProcessResult failingRun(const std::vector<std::string>& words, const std::string& rules,
                           const std::string& output) {
    ProcessResult run = runKroma(dir_.path(), words, withFault(rules));
    EXPECT_EQ(run.status, 1) << rules;
    EXPECT_NE(run.output.find("Syntax : KROMA in out"), std::string::npos) << rules;
    EXPECT_EQ(readFile(dir_ / "IN.TXT"), input_);
    EXPECT_EQ(readFile(dir_ / "IN.ANS"), colored_);
    std::set<std::string> expected{"IN.TXT", "IN.ANS"};
    if (!output.empty()) expected.insert(output);
    EXPECT_EQ(entriesOf(dir_.path()), expected) << rules;
    return run;
  }

  std::string input_, colored_, stripped_;
  TempDir dir_;
};

// A failed write to a new output would leave it ending mid-line: it is removed. An existing
// output gets its new contents in a new file without a name, which goes, and the old file stays.
TEST_F(FaultInjection, ColorizeOutputWriteFaultsRemoveANewOutputAndKeepAnExistingOne) {
  for (const std::string fault : {":3:short", ":3:ENOSPC", ":1:EIO", ":1+:EDQUOT"}) {
    ProcessResult run = failingRun(kColorize, "write:/OUT.ANS" + fault, "");
    EXPECT_NE(run.error.find("; 'OUT.ANS' was not kept: it could not be written whole\n"),
              std::string::npos)
        << run.error;
    writeFile(dir_ / "OUT.ANS", "old\r\n");
    failingRun(kColorize, "write:" + kTemporary + fault, "OUT.ANS");
    EXPECT_EQ(readFile(dir_ / "OUT.ANS"), "old\r\n") << fault;
    std::filesystem::remove(dir_ / "OUT.ANS");
  }
}

// The one test that pins the size of the blocks kroma reads and writes, 64 KiB: every other
// test follows the file layer's constant. An output with a second link is written in place, so a
// short third write leaves two blocks of it and half of the third; a failed third read leaves
// the lines of two blocks of input written.
TEST_F(FaultInjection, ReadsAndWritesAreBlocksOf64KiB) {
  constexpr std::size_t k64KiB = 65536;
  writeFile(dir_ / "OUT.ANS", "old\r\n");
  std::filesystem::create_hard_link(dir_ / "OUT.ANS", dir_ / "LINK.ANS");
  ProcessResult run = runKroma(dir_.path(), kColorize, withFault("write:/OUT.ANS:3:short"));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(readFile(dir_ / "OUT.ANS"), colored_.substr(0, 2 * k64KiB + k64KiB / 2));
  std::filesystem::remove(dir_ / "LINK.ANS");
  std::filesystem::remove(dir_ / "OUT.ANS");
  failingRun(kColorize, "read:/IN.TXT:3:EIO", "OUT.ANS");
  const std::string output = readFile(dir_ / "OUT.ANS");
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'),
            static_cast<std::ptrdiff_t>(2 * k64KiB / 37));
}

TEST_F(FaultInjection, ColorizeInputReadFaultKeepsEveryLineWrittenBefore) {
  failingRun(kColorize, "read:/IN.TXT:3:EIO", "OUT.ANS");
  // Lines whose line end arrived in the two good blocks were coloured and are all there.
  std::size_t whole = 2 * kBlock / 37;
  std::string output = readFile(dir_ / "OUT.ANS");
  EXPECT_TRUE(isPrefix(output, colored_));
  std::size_t lineEnds = 0;
  for (std::size_t at = output.find("\r\n"); at != std::string::npos;
       at = output.find("\r\n", at + 2))
    ++lineEnds;
  EXPECT_EQ(lineEnds, whole);
  EXPECT_EQ(output.substr(output.size() - 2), "\r\n");
}

// The close comes after every line; a failed one may have lost bytes, as a failed write does.
TEST_F(FaultInjection, ColorizeCloseFaultComesAfterEveryLineAndRemovesANewOutput) {
  const ProcessResult run = failingRun(kColorize, "close:/OUT.ANS:1:EIO", "");
  EXPECT_NE(run.error.find("cannot close output 'OUT.ANS'"), std::string::npos) << run.error;
}

TEST_F(FaultInjection, StripTemporaryFileFaultsRemoveIt) {
  for (std::string rules : {"write:" + kTemporary + ":2:short", "write:" + kTemporary + ":2:ENOSPC",
                            "write:" + kTemporary + ":1:EIO", std::string("read:/IN.ANS:2:EIO")}) {
    failingRun(kStrip, rules, "");  // pass 1 failed: the output was never opened
  }
}

// A new output keeps the lines written before an error, but not after a failed write to it.
TEST_F(FaultInjection, StripSecondPassFaultsKeepTheLinesWrittenUnlessTheOutputFailed) {
  for (const std::string rules :
       {"write:/OUT.TXT:2:short", "write:/OUT.TXT:2:ENOSPC", "close:/OUT.TXT:1:EIO"})
    failingRun(kStrip, rules, "");

  failingRun(kStrip, "read:" + kTemporary + ":3:EIO", "OUT.TXT");
  const std::string output = readFile(dir_ / "OUT.TXT");
  EXPECT_TRUE(isPrefix(output, stripped_));
  EXPECT_GT(output.size(), kBlock);
  EXPECT_LT(output.size(), stripped_.size());
  EXPECT_EQ(output.substr(output.size() - 2), "\r\n");
  std::filesystem::remove(dir_ / "OUT.TXT");

  // The temporary file is closed once the output is complete.
  failingRun(kStrip, "close:" + kTemporary + ":1:EIO", "OUT.TXT");
  EXPECT_EQ(readFile(dir_ / "OUT.TXT"), stripped_);
}

// An input line too long to read ends the run through the usage screen with the output still
// open; the closing steps then cannot write out its last block.
TEST_F(FaultInjection, FailedWriteWhileClosingIsReportedWithoutPrompt) {
  writeFile(dir_ / "IN.TXT", input_ + std::string(40000, 'x') + "\r\n");
  input_ = readFile(dir_ / "IN.TXT");
  ProcessResult clean = runKroma(dir_.path(), kColorize);
  ASSERT_EQ(clean.status, 1);
  std::string written = readFile(dir_ / "OUT.ANS");
  ASSERT_NE(written.size() % kBlock, 0u);
  std::size_t lastWrite = written.size() / kBlock + 1;

  std::filesystem::remove(dir_ / "OUT.ANS");

  // The new output, which would end mid-line, is not kept, and the error line says so even
  // when the fatal report that names the failed write goes nowhere (-q).
  ProcessResult run =
      failingRun(kColorize, "write:/OUT.ANS:" + std::to_string(lastWrite) + ":ENOSPC", "");
  EXPECT_NE(run.error.find("; 'OUT.ANS' was not kept: it could not be written whole\n"),
            std::string::npos)
      << run.error;
  std::size_t report = run.output.find("\r\nDisk full in ");
  ASSERT_NE(report, std::string::npos) << run.output;
  std::string line = run.output.substr(report + 2);
  std::size_t module = line.find("module KROMA13  at address ");
  ASSERT_NE(module, std::string::npos) << line;
  std::string address = line.substr(module + 27, 9);
  EXPECT_EQ(address.size(), 9u);
  for (std::size_t i = 0; i < address.size(); ++i) {
    if (i == 4)
      EXPECT_EQ(address[i], ':');
    else
      EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(address[i])) &&
                  !std::islower(static_cast<unsigned char>(address[i])))
          << address;
  }
  EXPECT_EQ(line.substr(module + 36, 2), "\r\n");
  EXPECT_EQ(run.output.find("Hit any key"), std::string::npos);
}

}  // namespace
}  // namespace kroma::testing_support
