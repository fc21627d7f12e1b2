// The bash completion (completion/kroma.bash): sourced in a plain bash it registers itself for
// kroma, and its function offers the options, file names for IN and OUT, S and STRIP as the third
// word, and the colour names and numbers in the colour positions only; `cmake --install` puts it
// where bash-completion looks.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/color_table.h"
#include "support/child_process.h"
#include "support/scratch_files.h"

namespace kroma {
namespace {

namespace fs = std::filesystem;

using testing_support::ProcessResult;
using testing_support::ProcessSetup;
using testing_support::runProcess;
using testing_support::TempDir;
using testing_support::writeFile;

const fs::path kScript = fs::path(KROMA_SOURCE_DIR) / "completion" / "kroma.bash";

std::set<std::string> linesOf(const std::string& text) {
  std::set<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.insert(line);
  return lines;
}

// Runs `script` in a bash without start-up files, after sourcing the completion, in `dir`.
ProcessResult inBash(const fs::path& dir, const std::string& script,
                     const std::vector<std::string>& arguments = {}) {
  std::vector<std::string> command{"/bin/bash",
                                   "--norc",
                                   "--noprofile",
                                   "-c",
                                   "source \"$1\" || exit 9; shift; " + script,
                                   "bash",
                                   kScript.string()};
  command.insert(command.end(), arguments.begin(), arguments.end());
  ProcessSetup setup;
  setup.directory = dir;
  setup.captureError = true;
  return runProcess(command, setup);
}

// What the completion offers for the command line `words`, whose last word is the one completed.
std::set<std::string> offered(const fs::path& dir, const std::vector<std::string>& words) {
  const ProcessResult run = inBash(dir,
                                   "COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _kroma; "
                                   "printf '%s\\n' \"${COMPREPLY[@]}\"",
                                   words);
  EXPECT_EQ(run.status, 0) << run.error;
  EXPECT_EQ(run.error, "");
  std::set<std::string> replies = linesOf(run.output);
  replies.erase("");
  return replies;
}

std::set<std::string> everyColour() {
  std::set<std::string> all;
  for (int n = 0; n < kColorCodeCount; ++n) {
    all.insert(std::to_string(n));
    if (!colorName(n).empty()) all.insert(std::string(colorName(n)));
  }
  return all;
}

TEST(BashCompletion, RegistersItsFunctionForKroma) {
  TempDir dir;
  const ProcessResult run = inBash(dir.path(), "complete -p kroma");
  EXPECT_EQ(run.output, "complete -F _kroma kroma\n");
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(run.status, 0);
}

struct CompletionCase {
  const char* name;
  std::vector<std::string> words;
  std::set<std::string> replies;
};

void PrintTo(const CompletionCase& c, std::ostream* out) {
  *out << c.name;
}

class Completion : public testing::TestWithParam<CompletionCase> {};

TEST_P(Completion, OffersWhatTheWordCanBe) {
  TempDir dir;
  for (const char* name : {"report.txt", "report.ans", "notes.txt"}) writeFile(dir / name, "x\n");
  EXPECT_EQ(offered(dir.path(), GetParam().words), GetParam().replies);
}

INSTANTIATE_TEST_SUITE_P(
    Words, Completion,
    testing::Values(
        CompletionCase{"Options", {"kroma", "--a"}, {"--all", "--auto"}},
        CompletionCase{"OptionsAfterAnOption", {"kroma", "-q", "--l"}, {"--lf"}},
        CompletionCase{"InputName", {"kroma", "rep"}, {"report.ans", "report.txt"}},
        CompletionCase{
            "OutputNameAfterOptions", {"kroma", "--lf", "-q", "report.txt", "n"}, {"notes.txt"}},
        CompletionCase{"StripWord", {"kroma", "in", "out", "s"}, {"S", "STRIP"}},
        CompletionCase{"NothingAfterStrip", {"kroma", "in", "out", "Strip", ""}, {}},
        CompletionCase{"HeaderColourName", {"kroma", "in", "out", "1", "light-c"}, {"light-cyan"}},
        CompletionCase{
            "ColourNameInAnyCase", {"kroma", "in", "out", "1", "11", "1", "80", "YEL"}, {"yellow"}},
        CompletionCase{"ColourNumbers",
                       {"kroma", "in", "out", "1", "1"},
                       {"1", "10", "11", "12", "13", "14", "15", "16", "17"}},
        CompletionCase{"NoColourForAStart", {"kroma", "in", "out", "1", "11", "b"}, {}},
        CompletionCase{"NoColourForALength", {"kroma", "in", "out", "1", "11", "1", "b"}, {}},
        CompletionCase{"ColourOfALaterField",
                       {"kroma", "in", "out", "1", "11", "1", "15", "10", "16", "32767", "re"},
                       {"red", "reset"}},
        CompletionCase{"ColoursOfFoundColumns",
                       {"kroma", "--auto", "in", "out", "1", "11", "bl"},
                       {"black", "blue", "black-background"}},
        CompletionCase{"WordsInOneArgument", {"kroma", "in out 1", "gr"}, {"green"}},
        CompletionCase{"NamesAfterDoubleDash", {"kroma", "--", "-x", "out", "1", "cy"}, {"cyan"}}),
    [](const testing::TestParamInfo<CompletionCase>& info) { return info.param.name; });

// Every name of the colour table and every number is offered for a colour word, and nothing
// else: the script's list is the program's.
TEST(BashCompletion, OffersEveryColourOfTheTableForAColourWord) {
  TempDir dir;
  EXPECT_EQ(offered(dir.path(), {"kroma", "in", "out", "1", ""}), everyColour());
  EXPECT_EQ(offered(dir.path(), {"kroma", "--auto", "in", "out", "1", "11", "10", ""}),
            everyColour());
}

// `cmake --install` puts the script where bash-completion looks under the prefix, named after
// the command, beside the binary and the manual page.
TEST(BashCompletion, IsInstalledWhereBashCompletionLooks) {
  TempDir prefix;
  const fs::path build = fs::path(KROMA_BINARY).parent_path();
  ProcessSetup setup;
  setup.captureError = true;
  setup.outputPath = "/dev/null";
  const ProcessResult install =
      runProcess({"/bin/sh", "-c", "exec cmake --install \"$1\" --prefix \"$2\"", "sh",
                  build.string(), prefix.path().string()},
                 setup);
  ASSERT_EQ(install.status, 0) << install.error;
  const fs::path installed = prefix.path() / "share" / "bash-completion" / "completions" / "kroma";
  ASSERT_TRUE(fs::is_regular_file(installed));
  EXPECT_EQ(testing_support::readFile(installed), testing_support::readFile(kScript));
  EXPECT_TRUE(fs::is_regular_file(prefix.path() / "bin" / "kroma"));
  EXPECT_TRUE(fs::is_regular_file(prefix.path() / "share" / "man" / "man1" / "kroma.1"));
}

}  // namespace
}  // namespace kroma
