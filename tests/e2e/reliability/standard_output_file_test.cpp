// Standard output as a file of the run. CONS: writes are checked like a file's: a full device or
// file system ends the run with status 1, a closed pipe quietly by SIGPIPE. A run whose standard
// output is its input or its output file is refused before it writes a byte there (status 1, no
// usage screen), so the input cannot grow while it is read: each such run goes under a file size
// limit, so that a fault cannot fill the disk.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "reliability_support.h"

namespace kroma::testing_support {
namespace {

constexpr int kLines = 30000;  // more console bytes than a pipe holds
constexpr rlim_t kFileSizeLimit = 16 << 20;

ProcessSetup withFault(const std::string& rules) {
  ProcessSetup setup;
  setup.environment = {std::string("LD_PRELOAD=") + KROMA_FAULT_INJECTOR, "KROMA_FAULT=" + rules,
                       "ASAN_OPTIONS=verify_asan_link_order=0"};
  return setup;
}

/// The same files with the same bytes; on a difference, names the files that differ.
::testing::AssertionResult sameFiles(const std::map<std::string, std::string>& got,
                                     const std::map<std::string, std::string>& want) {
  if (got == want) return ::testing::AssertionSuccess();
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  for (const auto& [name, bytes] : got)
    if (!want.contains(name)) failure << name << " is new; ";
  for (const auto& [name, bytes] : want) {
    auto now = got.find(name);
    if (now == got.end())
      failure << name << " is gone; ";
    else if (now->second != bytes)
      failure << name << " changed: " << sameBytes(now->second, bytes).message() << "; ";
  }
  return failure;
}

class StandardOutputFile : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(dir_ / "a.txt", reportLines(kLines));
    ASSERT_EQ(runKroma(dir_.path(), colorize("c.ans")).status, 0);
  }

  static std::vector<std::string> colorize(const std::string& output) {
    return {"a.txt", output, "0", "7", "1", "80"};
  }

  /// Every file of the directory with its bytes.
  std::map<std::string, std::string> contents() const {
    std::map<std::string, std::string> files;
    for (const std::string& name : entriesOf(dir_.path())) files[name] = readFile(dir_ / name);
    return files;
  }

  ProcessSetup into(const std::string& name, ProcessSetup setup = {}) const {
    setup.outputPath = (dir_ / name).string();
    return setup;
  }

  TempDir dir_;
};

// ----- CONS: writes checked -----

TEST_F(StandardOutputFile, ConsOntoAFullDeviceEndsWithStatusOne) {
  ProcessSetup full;
  full.outputPath = "/dev/full";
  EXPECT_EQ(runKroma(dir_.path(), colorize("CONS:"), full).status, 1);
  EXPECT_EQ(runKroma(dir_.path(), {"c.ans", "CONS:", "S"}, full).status, 1);
}

// The file system fills up part way: standard output takes the first blocks, then no more.
TEST_F(StandardOutputFile, ConsOntoAFileSystemThatFillsUpEndsWithStatusOne) {
  ProcessResult whole = runKroma(dir_.path(), colorize("CONS:"), into("whole.out"));
  ASSERT_EQ(whole.status, 0);
  ProcessResult run = runKroma(dir_.path(), colorize("CONS:"),
                               into("cut.out", withFault("write:/cut.out:5+:ENOSPC")));
  EXPECT_EQ(run.status, 1);
  EXPECT_LT(readFile(dir_ / "cut.out").size(), readFile(dir_ / "whole.out").size());
}

TEST_F(StandardOutputFile, ConsOntoAClosedPipeEndsQuietlyBySigpipe) {
  for (const std::vector<std::string>& words : {colorize("CONS:"), {"c.ans", "CONS:", "S"}}) {
    ProcessSetup setup;
    setup.directory = dir_.path();
    ChildProcess kroma(kromaCommand(words), setup);
    kroma.readUpTo(1);
    kroma.closeOutput();
    ProcessResult run = kroma.finish();
    EXPECT_EQ(run.signal, SIGPIPE) << words[1];
  }
  EXPECT_EQ(entriesOf(dir_.path()), (std::set<std::string>{"a.txt", "c.ans"}));
}

// ----- a standard output that is a file of the run -----

struct OntoCase {
  const char* label;
  std::vector<std::string> words;
  /// The file standard output appends to.
  const char* standardOutput;
  /// Standard input from this file; null: none.
  const char* standardInput = nullptr;
};

void PrintTo(const OntoCase& c, std::ostream* out) {
  *out << c.label;
}

class OntoARunFile : public StandardOutputFile, public ::testing::WithParamInterface<OntoCase> {};

TEST_P(OntoARunFile, IsRefusedBeforeAByteIsWritten) {
  writeFile(dir_ / "out.ans", "OLD\r\n");
  writeFile(dir_ / "out.txt", "OLD\r\n");
  std::filesystem::create_symlink("out.ans", dir_ / "link.ans");
  const std::map<std::string, std::string> before = contents();
  ProcessSetup setup = into(GetParam().standardOutput);
  setup.appendOutput = true;
  setup.fileSizeLimit = kFileSizeLimit;
  if (GetParam().standardInput != nullptr)
    setup.inputPath = (dir_ / GetParam().standardInput).string();
  ProcessResult run = runKroma(dir_.path(), GetParam().words, setup);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(sameFiles(contents(), before)) << "nothing written anywhere";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OntoARunFile,
    ::testing::Values(
        OntoCase{"ConsDeviceOntoTheInput", {"a.txt", "CONS:", "0", "7", "1", "80"}, "a.txt"},
        OntoCase{"ScreenDeviceOntoTheInput", {"a.txt", "SCRN:", "0", "7", "1", "80"}, "a.txt"},
        OntoCase{"LineCountOntoTheInput", {"a.txt", "new.ans", "0", "7", "1", "80"}, "a.txt"},
        OntoCase{"LineCountOntoTheOutput", {"a.txt", "out.ans", "0", "7", "1", "80"}, "out.ans"},
        OntoCase{"LineCountOntoTheOutputThroughALink",
                 {"a.txt", "link.ans", "0", "7", "1", "80"},
                 "out.ans"},
        OntoCase{"StripOntoTheInput", {"c.ans", "new.txt", "S"}, "c.ans"},
        OntoCase{"StripOntoTheOutput", {"c.ans", "out.txt", "S"}, "out.txt"},
        OntoCase{"InPlaceStripOntoTheFile", {"c.ans", "c.ans", "S"}, "c.ans"},
        OntoCase{
            "StandardInputOntoItself", {"KYBD:", "new.ans", "0", "7", "1", "80"}, "a.txt", "a.txt"},
        // "-" as the output writes the data itself to standard output, quiet console or not.
        OntoCase{"DashOutputOntoTheInput", {"a.txt", "-", "0", "7", "1", "80"}, "a.txt"},
        OntoCase{"StripDashOutputOntoTheInput", {"c.ans", "-", "S"}, "c.ans"},
        OntoCase{"QuietStripDashOutputOntoTheInput", {"-q", "c.ans", "-", "S"}, "c.ans"},
        OntoCase{"StripOfStandardInputOntoItself", {"-", "-", "S"}, "c.ans", "c.ans"}),
    [](const ::testing::TestParamInfo<OntoCase>& info) { return std::string(info.param.label); });

TEST_F(StandardOutputFile, AnotherFileAsStandardOutputIsNoRefusal) {
  ProcessSetup setup = into("log.txt");
  setup.appendOutput = true;
  setup.fileSizeLimit = kFileSizeLimit;
  ProcessResult run = runKroma(dir_.path(), colorize("new.ans"), setup);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(readFile(dir_ / "log.txt").find("Done!"), std::string::npos);
  EXPECT_EQ(readFile(dir_ / "new.ans"), readFile(dir_ / "c.ans"));
}

// ----- A standard stream closed at the start -----

// The descriptor is closed when the run starts (`<&-` or `>&-`): kroma takes it with /dev/null,
// but reading that as the input or writing the data there would be a run that did nothing and
// reported success. Error 68 at the open, the files as they were.
struct ClosedCase {
  const char* name;
  int closed;
  std::vector<std::string> words;
  std::string error;
};

void PrintTo(const ClosedCase& c, std::ostream* out) {
  *out << c.name;
}

class ClosedStandardStream : public StandardOutputFile,
                             public ::testing::WithParamInterface<ClosedCase> {};

TEST_P(ClosedStandardStream, IsErrorSixtyEightAtTheOpen) {
  const std::map<std::string, std::string> before = contents();
  ProcessSetup setup;
  setup.captureError = true;
  setup.closedDescriptors = {GetParam().closed};
  ProcessResult run = runKroma(dir_.path(), GetParam().words, setup);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.error, "kroma: " + GetParam().error + ": Device unavailable (error 68)\n");
  EXPECT_TRUE(sameFiles(contents(), before));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClosedStandardStream,
    ::testing::Values(
        ClosedCase{
            "DashOutput", 1, {"-q", "a.txt", "-", "0", "14", "1", "80"}, "cannot open output '-'"},
        ClosedCase{"ConsOutput",
                   1,
                   {"-q", "a.txt", "CONS:", "0", "14", "1", "80"},
                   "cannot open output 'CONS:'"},
        ClosedCase{"StripDashOutput", 1, {"c.ans", "-", "S"}, "cannot open output '-'"},
        ClosedCase{"DashInput", 0, {"-q", "-", "o.txt", "S"}, "cannot open input '-'"},
        ClosedCase{"KeyboardInput",
                   0,
                   {"KYBD:", "o.ans", "0", "14", "1", "80"},
                   "cannot open input 'KYBD:'"}),
    [](const ::testing::TestParamInfo<ClosedCase>& info) { return std::string(info.param.name); });

// Only the console's standard output closed: its text is dropped and the run does its work.
TEST_F(StandardOutputFile, ClosedConsoleOutputStillWritesTheOutputFile) {
  ProcessSetup setup;
  setup.closedDescriptors = {1};
  EXPECT_EQ(runKroma(dir_.path(), colorize("new.ans"), setup).status, 0);
  EXPECT_EQ(readFile(dir_ / "new.ans"), readFile(dir_ / "c.ans"));
}

// ----- --help and --version whose text cannot be written -----

class UnwritableText : public ::testing::TestWithParam<const char*> {};

TEST_P(UnwritableText, OntoAFullDeviceOrAClosedOutputIsStatusOne) {
  ProcessSetup full;
  full.outputPath = "/dev/full";
  full.captureError = true;
  ProcessSetup closed;
  closed.closedDescriptors = {1};
  closed.captureError = true;
  for (const ProcessSetup& setup : {full, closed}) {
    const ProcessResult run = runProcess(kromaCommand({GetParam()}), setup);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.error, "kroma: cannot write standard output: Disk full (error 61)\n");
  }
}

// The pipe's reader is gone before kroma starts: SIGPIPE, quietly, as for a "-" output.
TEST_P(UnwritableText, IntoAPipeNobodyReadsEndsBySigpipe) {
  ProcessSetup setup;
  setup.captureError = true;
  ChildProcess child({"/bin/sh", "-c", "sleep 0.3; exec \"$0\" \"$1\"", KROMA_BINARY, GetParam()},
                     setup);
  child.closeOutput();
  const ProcessResult run = child.finish();
  EXPECT_EQ(run.signal, SIGPIPE);
  EXPECT_EQ(run.error, "");
}

INSTANTIATE_TEST_SUITE_P(Options, UnwritableText,
                         ::testing::Values("--version", "-V", "--help", "-h"));

}  // namespace
}  // namespace kroma::testing_support
