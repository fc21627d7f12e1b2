// Whole runs of the kroma binary with options in front of the words: what each option does to
// standard output, the files and the exit status, and that everything from the first word on is
// read as before.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/help_text.h"
#include "stream_texts.h"
#include "support/child_process.h"
#include "support/scratch_files.h"

namespace kroma {
namespace {

using testing_support::ChildProcess;
using testing_support::kromaCommand;
using testing_support::ProcessResult;
using testing_support::ProcessSetup;
using testing_support::readFile;
using testing_support::runKroma;
using testing_support::TempDir;
using testing_support::writeFile;
using testing_texts::banner;
using testing_texts::usageScreen;

// The header colour 14 used in these runs comes out as bold (1), yellow (33) on black (40); this
// sequence opens each coloured line that has text.
const std::string kYellow = "\x1b[1;33;40m";
// Expected between a line's text and its line end.
const std::string kBackground = "\x1b[40m";
// Expected on a line of its own after the last input line.
const std::string kReset = "\x1b[0m";

ProcessSetup withStandardError(ProcessSetup setup = {}) {
  setup.captureError = true;
  return setup;
}

// Error capture is set here as well as in run(), because the closed pipe test hands this setup
// straight to ChildProcess and still checks the error text.
ProcessSetup inputFrom(const std::filesystem::path& file) {
  ProcessSetup setup = withStandardError();
  setup.inputPath = file.string();
  return setup;
}

// GoogleTest builds a new fixture object for each test, so a test starts with just the two input
// files and may overwrite or delete outputs freely.
class OptionRun : public testing::Test {
 protected:
  // A file added here must also go into the name set at the end of the closed pipe test, which
  // compares the whole directory listing.
  OptionRun() {
    writeFile(dir_ / "in.txt", "abc\r\nde\r\n");
    writeFile(dir_ / "unix.txt", "abc\nde\r\nf\rg\n\nlast");
  }

  ProcessResult run(const std::vector<std::string>& arguments, ProcessSetup setup = {}) {
    setup.captureError = true;
    return runKroma(dir_.path(), arguments, setup);
  }

  // The output file of a run of the same words without options.
  std::string plainOutput(const std::vector<std::string>& words) {
    // The output name is taken from index 1, so the words must not begin with an option.
    const ProcessResult plain = run(words);
    // ASSERT_EQ cannot be used in a function that returns a value, so after a failed run the read
    // below still happens.
    EXPECT_EQ(plain.status, 0);
    return readFile(dir_ / words[1]);
  }

  TempDir dir_;
};

TEST_F(OptionRun, VersionIsOneLineOnStandardOutput) {
  for (const char* option : {"-V", "--version"}) {
    // The words after the option form a complete colorize run, so the absence of out.ans shows
    // that the option ended the run, not that the words were wrong.
    const ProcessResult version = run({option, "in.txt", "out.ans", "0", "14", "1", "80"});
    // Literal concatenation: this compiles only while KROMA_VERSION is defined as a quoted string.
    EXPECT_EQ(version.output, "kroma " KROMA_VERSION "\n") << option;
    EXPECT_EQ(version.error, "") << option;
    EXPECT_EQ(version.status, 0) << option;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out.ans")) << option;
  }
}

TEST_F(OptionRun, HelpIsTheHelpTextAndNothingElse) {
  for (const char* option : {"-h", "--help"}) {
    const ProcessResult help = run({option, "in.txt", "out.ans", "0", "14", "1", "80"});
    // Compared with the program's own helpText(), so a change of wording needs no change here, but
    // the wording itself is not tested.
    EXPECT_EQ(help.output, helpText(false)) << option;
    EXPECT_EQ(help.error, "") << option;
    EXPECT_EQ(help.status, 0) << option;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out.ans")) << option;
  }
}

TEST_F(OptionRun, AnUnknownOptionShowsTheUsageScreenAndFails) {
  // The valid -V behind the unknown option must not win: the usage screen is expected, not the
  // version line.
  const ProcessResult unknown = run({"--colour", "-V", "in.txt", "out.ans", "0", "14", "1", "80"});
  EXPECT_EQ(unknown.output, usageScreen());
  EXPECT_EQ(unknown.error, "kroma: unknown option '--colour'; see 'kroma --help'\n");
  EXPECT_EQ(unknown.status, 1);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out.ans"));
}

TEST_F(OptionRun, QuietRunsWriteNothingToStandardOutput) {
  const std::vector<std::string> colorize{"in.txt", "out.ans", "0", "14", "1", "80"};
  const std::string colored = plainOutput(colorize);
  const std::vector<std::string> strip{"out.ans", "out.txt", "S"};
  // Must follow the colorize run above, whose out.ans is the input of this strip run.
  const std::string stripped = plainOutput(strip);
  for (const char* option : {"-q", "--quiet"}) {
    // Without removing both files, a quiet run that wrote nothing would still pass on the files
    // left by the plain runs or the previous round.
    std::filesystem::remove(dir_ / "out.ans");
    std::filesystem::remove(dir_ / "out.txt");
    std::vector<std::string> quietColorize{option};
    quietColorize.insert(quietColorize.end(), colorize.begin(), colorize.end());
    ProcessResult quiet = run(quietColorize);
    EXPECT_EQ(quiet.output, "") << option;
    EXPECT_EQ(quiet.status, 0) << option;
    EXPECT_EQ(readFile(dir_ / "out.ans"), colored) << option;
    quiet = run({option, "out.ans", "out.txt", "S"});
    EXPECT_EQ(quiet.output, "") << option;
    EXPECT_EQ(quiet.status, 0) << option;
    EXPECT_EQ(readFile(dir_ / "out.txt"), stripped) << option;
  }
}

TEST_F(OptionRun, QuietErrorsAreTheStandardErrorLineAndTheStatusAlone) {
  ProcessResult quiet = run({"-q", "missing.txt", "out.ans", "0", "14", "1", "80"});
  EXPECT_EQ(quiet.output, "") << "no usage screen";
  EXPECT_EQ(quiet.error, "kroma: cannot open input 'missing.txt': File not found (error 53)\n");
  EXPECT_EQ(quiet.status, 1);

  // The first error leaves lines buffered for the full device: no fatal report either.
  writeFile(dir_ / "long.txt", "one\r\ntwo\r\n" + std::string(40000, 'x') + "\r\n");
  quiet = run({"-q", "long.txt", "/dev/full", "0", "14", "1", "80"});
  EXPECT_EQ(quiet.output, "");
  EXPECT_EQ(quiet.error,
            "kroma: line 3 of 'long.txt' is longer than 32766 bytes: Illegal function call "
            "(error 5)\n");
  EXPECT_EQ(quiet.status, 1);
}

TEST_F(OptionRun, AnOptionAfterTheFirstWordIsAWord) {
  // Here -q stands seventh after the six colorize words, so the run is not quiet: the banner and
  // line count appear, and the two warnings leave the status at 0.
  const ProcessResult plain = run({"in.txt", "out.ans", "0", "14", "1", "80", "-q"});
  EXPECT_EQ(plain.output, banner("IN.TXT", "OUT.ANS") + "Line # : 0  Line # : 1  Done!\r\n");
  EXPECT_EQ(plain.error,
            "kroma: warning: word 7 ('-q') is not read: words 5 and 6 '1 80' colour whole lines "
            "in the header colour\n"
            "kroma: warning: '-q' after the words was read as a word; options go before the "
            "words\n");
  EXPECT_EQ(plain.status, 0);
}

TEST_F(OptionRun, DoubleDashLetsAFileNameStartWithADash) {
  writeFile(dir_ / "-in.txt", "abc\r\n");
  // Behind the double dash, --lf is the output file's name and not the line mode, which is why the
  // expected bytes end their lines in CR LF.
  const ProcessResult run1 = run({"--", "-in.txt", "--lf", "0", "14", "1", "80"});
  EXPECT_EQ(run1.status, 0) << run1.error;
  EXPECT_EQ(run1.error, "") << "names after -- are meant";
  EXPECT_EQ(readFile(dir_ / "--lf"), kYellow + "abc" + kBackground + "\r\n" + kReset + "\r\n");
}

// unix.txt coloured with --lf: LF, CR LF, a lone CR inside a line, an empty line, no final end.
const std::string kUnixColored = kYellow + "abc" + kBackground + "\n" + kYellow + "de" +
                                 kBackground + "\n" + kYellow + "f\rg" + kBackground + "\n \n" +
                                 kYellow + "last" + kBackground + "\n" + kReset + "\n";

TEST_F(OptionRun, LfReadsAndWritesUnixLinesInBothRuns) {
  ProcessResult lf = run({"--lf", "unix.txt", "out.ans", "0", "14", "1", "80"});
  EXPECT_EQ(lf.status, 0) << lf.error;
  EXPECT_EQ(lf.error, "");
  EXPECT_EQ(readFile(dir_ / "out.ans"), kUnixColored);

  lf = run({"--lf", "out.ans", "out.txt", "S"});
  EXPECT_EQ(lf.status, 0) << lf.error;
  // The round trip does not restore unix.txt: the CR LF after "de" is now LF, the empty line holds
  // one space, "last" has gained a line end, and the line that held the reset code is left as an
  // empty one.
  EXPECT_EQ(readFile(dir_ / "out.txt"), "abc\nde\nf\rg\n \nlast\n\n");
}

TEST_F(OptionRun, DashAsOutputWritesTheFileBytesAloneToStandardOutput) {
  const std::vector<std::string> colorize{"in.txt", "out.ans", "0", "14", "1", "80"};
  // This also leaves out.ans in the directory, which the strip run below reads as its standard
  // input.
  const std::string colored = plainOutput(colorize);
  ProcessResult dash = run({"in.txt", "-", "0", "14", "1", "80"});
  EXPECT_EQ(dash.output, colored) << "no banner, no line count";
  EXPECT_EQ(dash.error, "");
  EXPECT_EQ(dash.status, 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "-"));

  // Both names standard streams, in the strip run: the temporary file is the run's own.
  dash = run({"-", "-", "S"}, inputFrom(dir_ / "out.ans"));
  EXPECT_EQ(dash.output, plainOutput({"out.ans", "out.txt", "S"}));
  EXPECT_EQ(dash.status, 0) << dash.error;
}

TEST_F(OptionRun, DashAsInputReadsStandardInput) {
  const ProcessResult dash =
      run({"--lf", "-", "-", "0", "14", "1", "80"}, inputFrom(dir_ / "unix.txt"));
  EXPECT_EQ(dash.output, kUnixColored);
  EXPECT_EQ(dash.error, "");
  EXPECT_EQ(dash.status, 0);
}

// A reader that goes away after the first line ends the run quietly, killed by SIGPIPE, for
// standard output as the output of either name and either run.
TEST_F(OptionRun, AClosedPipeOnTheOutputEndsTheRunQuietly) {
  // An ignored signal stays ignored across fork and exec, so a child dies of SIGPIPE only if the
  // default action is restored on its side. The setting also lasts for later tests in this
  // process.
  std::signal(SIGPIPE, SIG_IGN);
  std::string big;
  // About 2.3 MB of text, far more than a pipe holds by default (64 KiB on Linux), so the run is
  // still writing when its reader goes away.
  for (int n = 0; n < 200000; ++n) big += "line " + std::to_string(n) + "\n";
  writeFile(dir_ / "big.txt", big);
  const std::vector<std::vector<std::string>> commands{
      {"--lf", "-", "-", "0", "14", "1", "80"},
      {"--lf", "-", "-", "S"},
      {"-q", "--lf", "-", "CONS:", "0", "14", "1", "80"}};
  // Index 3 labels the failures, since it differs in each command: "0", "S" and "CONS:".
  for (const auto& words : commands) {
    // run() returns only a finished result, so the child is driven by hand here, and its directory
    // has to be set explicitly.
    ProcessSetup setup = inputFrom(dir_ / "big.txt");
    setup.directory = dir_.path();
    ChildProcess kroma(kromaCommand(words), setup);
    // Waiting for a first line proves that output has begun before the pipe is closed; closing
    // earlier would test a different moment.
    ASSERT_TRUE(kroma.readUntil("\n")) << words[3];
    kroma.closeOutput();
    const ProcessResult ended = kroma.finish();
    EXPECT_EQ(ended.signal, SIGPIPE) << words[3];
    EXPECT_EQ(ended.error, "") << words[3];
    // A set, because directory_iterator gives entries in no specified order.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
      names.insert(entry.path().filename().string());
    // The extra parentheses keep the preprocessor from splitting the macro argument at the commas
    // inside the braces.
    EXPECT_EQ(names, (std::set<std::string>{"big.txt", "in.txt", "unix.txt"}))
        << "no temporary file left: " << words[3];
  }
}

}  // namespace
}  // namespace kroma
