// Whole runs with --auto: the columns found give exactly the run of the typed words they stand
// for, the sample is at most 200 body lines or what a pipe has given so far, and a line too long
// in the sample comes after the lines before it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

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

const std::filesystem::path kTables =
    std::filesystem::path(KROMA_SOURCE_DIR) / "tests/colorize/fixtures";

std::vector<std::string> wordsOf(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream stream(text);
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

class AutoRun : public testing::Test {
 protected:
  ProcessResult run(std::vector<std::string> arguments) {
    ProcessSetup setup;
    setup.captureError = true;
    return runKroma(dir_.path(), arguments, setup);
  }
  // `options` then the input, the output and the rest of the words.
  ProcessResult run(const std::string& options, const std::string& in, const std::string& out,
                    const std::string& words) {
    std::vector<std::string> arguments = wordsOf(options);
    arguments.push_back(in);
    arguments.push_back(out);
    for (const std::string& word : wordsOf(words)) arguments.push_back(word);
    return run(arguments);
  }

  // The --auto run and the run of the typed words give the same console, error line, status
  // and output file.
  void expectSameAsTyped(const std::string& lineEnds, const std::string& autoWords,
                         const std::string& typedWords) {
    const ProcessResult found = run(lineEnds + " --auto", "in.txt", "auto.ans", autoWords);
    const ProcessResult typed = run(lineEnds, "in.txt", "typed.ans", typedWords);
    EXPECT_EQ(found.status, typed.status);
    // An error line may name the output, which has another name in each run.
    std::string typedError = typed.error;
    for (std::size_t at; (at = typedError.find("'typed.ans'")) != std::string::npos;)
      typedError.replace(at, 11, "'auto.ans'");
    EXPECT_EQ(found.error, typedError);
    EXPECT_EQ(readFile(dir_ / "auto.ans"), readFile(dir_ / "typed.ans"));
    EXPECT_EQ(afterBanner(found.output), afterBanner(typed.output));
  }

  // The console after the banner, which names the output file.
  static std::string afterBanner(const std::string& console) {
    const std::size_t outputLine = console.find(" Ansi File :");
    if (outputLine == std::string::npos) return console;
    return console.substr(console.find('\n', outputLine) + 1);
  }

  TempDir dir_;
};

struct FoundTable {
  const char* file;
  std::string autoWords;   // from word 3 on
  std::string typedWords;  // the same layout typed, from word 3 on
};

class FoundColumns : public AutoRun, public testing::WithParamInterface<FoundTable> {};

TEST_P(FoundColumns, AreTheRunOfTheTypedWordsAndStripBackToTheInput) {
  const std::string input = readFile(kTables / GetParam().file);
  writeFile(dir_ / "in.txt", input);
  expectSameAsTyped("--lf", GetParam().autoWords, GetParam().typedWords);

  // Nothing of any line is dropped: stripping gives every byte back (these tables hold no empty
  // line, which would come back as a blank), the reset line as an empty last line.
  ASSERT_EQ(run("--lf", "auto.ans", "back.txt", "S").status, 0);
  EXPECT_EQ(readFile(dir_ / "back.txt"), input + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Tables, FoundColumns,
    testing::Values(
        FoundTable{"ls_l.txt", "1 11 10 14 12",
                   "1 11 1 11 10 12 2 14 14 5 12 19 5 10 24 7 14 31 4 12 35 3 10 38 32767 14"},
        FoundTable{"ps_aux.txt", "1 11 10 14 12",
                   "1 11 1 9 10 10 7 14 17 5 12 22 6 10 28 6 14 34 5 12 39 9 10 48 32767 14"},
        FoundTable{"df_h.txt", "1 11 10 14 12",
                   "1 11 1 25 10 26 7 14 33 6 12 39 5 10 44 4 14 48 32767 12"},
        FoundTable{"dpkg_l.txt", "5 11 10 14 12",
                   "5 11 1 4 10 5 42 14 47 36 12 83 13 10 96 32767 14"},
        FoundTable{"column_t.txt", "1 11 10 14 12", "1 11 1 14 10 15 8 14 23 32767 12"},
        FoundTable{"right_aligned.txt", "1 11 10 14 12",
                   "1 11 1 12 10 13 7 14 20 10 12 30 32767 10"},
        FoundTable{"no_columns.txt", "0 11 10 14 12", "0 11 1 32767 10"},
        FoundTable{"empty.txt", "0 11 10 14 12", "0 11 1 32767 10"},
        FoundTable{"header_only.txt", "1 11 10 14 12", "1 11 1 6 10 7 32767 14"}),
    [](const testing::TestParamInfo<FoundTable>& info) {
      std::string name = info.param.file;
      return name.substr(0, name.find('.'));
    });

// A table whose last body line is so long that its coloured form is longer than a text.
TEST_F(AutoRun, ALineTooLongOnceColouredIsTheTypedFormsError) {
  const std::string wide = "ef " + std::string(32755, 'x');
  writeFile(dir_ / "in.txt", "Name Size\r\nab 12\r\n" + wide + "\r\ncd 5\r\n");
  expectSameAsTyped("", "1 11 10 14", "1 11 1 3 10 4 32767 14");
  const ProcessResult found = run("-q --auto", "in.txt", "auto.ans", "1 11 10 14");
  EXPECT_EQ(found.status, 1);
  EXPECT_NE(found.error.find("line 3 of 'in.txt' is longer than 32767 bytes once coloured"),
            std::string::npos)
      << found.error;
}

// The lines before a line too long to read are written with the columns found from them, then
// the run ends with that line's error.
TEST_F(AutoRun, ALineTooLongToReadInTheSampleComesAfterTheLinesBeforeIt) {
  writeFile(dir_ / "in.txt",
            "Name  Size\r\nab    12\r\ncdef  3\r\n" + std::string(40000, 'y') + "\r\nlater 9\r\n");
  expectSameAsTyped("", "1 11 10 14", "1 11 1 6 10 7 32767 14");
  const ProcessResult found = run("-q --auto", "in.txt", "auto.ans", "1 11 10 14");
  EXPECT_EQ(found.status, 1);
  EXPECT_EQ(found.error,
            "kroma: line 4 of 'in.txt' is longer than 32766 bytes: Illegal function call "
            "(error 5); 'auto.ans' was left as it was\n");
  EXPECT_EQ(readFile(dir_ / "auto.ans"),
            "\x1b[1;36;40mName  Size\r\n\x1b[1;32;40mab    \x1b[1;33;40m12\x1b[40m\r\n"
            "\x1b[1;32;40mcdef  \x1b[1;33;40m3\x1b[40m\r\n");
}

// The columns come from the first 200 body lines alone: line 201 has no gutter at column 3, and
// the layout stays the one found before it.
TEST_F(AutoRun, TheSampleIsTheFirst200BodyLines) {
  std::string input = "header\n";
  for (int n = 0; n < 200; ++n) input += "ab cd\n";
  input += "abxcd\n";
  writeFile(dir_ / "in.txt", input);
  expectSameAsTyped("--lf", "1 11 10 14", "1 11 1 3 10 4 32767 14");
}

// Header lines count from the typed header count; a word 3 that raises does so at the first line,
// as typed, and a bad header colour too.
TEST_F(AutoRun, BadHeaderWordsRaiseAsTyped) {
  writeFile(dir_ / "in.txt", "a b\r\nc d\r\n");
  expectSameAsTyped("", "99999 11 10", "99999 11 1 2 10 3 32767 10");
  expectSameAsTyped("", "1 99 10", "1 99 1 2 10 3 32767 10");
  expectSameAsTyped("", "-3 11 10", "-3 11 1 2 10 3 32767 10");
}

// With an input that stays open, the lines that were there form the sample and come out; every
// later line comes out as it arrives, in the columns found then.
TEST(AutoColumnsPipe, LinesComeOutAsTheyComeAfterTheSample) {
  std::signal(SIGPIPE, SIG_IGN);
  ProcessSetup setup;
  setup.inputPipe = true;
  ChildProcess kroma(kromaCommand({"--lf", "--auto", "-", "-", "1", "11", "10", "14"}), setup);
  const std::string first = "PID CMD\n  1 /sbin/init\n 42 sh -c x\n";
  ASSERT_EQ(write(kroma.input(), first.data(), first.size()), static_cast<ssize_t>(first.size()));
  // Every line ends in the background code, whatever its columns: waited for that, not for the
  // expected bytes, so a wrong layout fails instead of waiting for ever.
  ASSERT_TRUE(kroma.readUntil("x\x1b[40m\n"));
  const std::string sample =
      "\x1b[1;36;40mPID CMD\n"
      "\x1b[1;32;40m  1 \x1b[1;33;40m/sbin/init\x1b[40m\n"
      "\x1b[1;32;40m 42 \x1b[1;33;40msh -c x\x1b[40m\n";
  EXPECT_EQ(kroma.output(), sample);
  const std::string later = "777 tail -f log\n";
  ASSERT_EQ(write(kroma.input(), later.data(), later.size()), static_cast<ssize_t>(later.size()));
  ASSERT_TRUE(kroma.readUntil("log\x1b[40m\n"));
  const std::string laterOut = "\x1b[1;32;40m777 \x1b[1;33;40mtail -f log\x1b[40m\n";
  EXPECT_EQ(kroma.output(), sample + laterOut);
  kroma.closeInput();
  const ProcessResult ended = kroma.finish();
  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(ended.output, sample + laterOut + "\x1b[0m\n");
}

}  // namespace
}  // namespace kroma
