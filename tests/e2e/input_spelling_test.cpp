// Whole runs in a directory holding two inputs whose names differ only in letter case: the run
// reads the one spelled as word 1 was typed, in both runs and with either spelling, whatever the
// output word says.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/scratch_files.h"

namespace kroma {
namespace {

using testing_support::ProcessResult;
using testing_support::readFile;
using testing_support::runKroma;
using testing_support::TempDir;
using testing_support::writeFile;

struct SpellingCase {
  const char* name;
  std::vector<std::string> arguments;
  /// The file the run writes, and the text of the input it must hold.
  const char* output;
  const char* text;
};

void PrintTo(const SpellingCase& c, std::ostream* out) {
  *out << c.name;
}

class TypedInputSpelling : public testing::TestWithParam<SpellingCase> {};

TEST_P(TypedInputSpelling, ReadsTheEntrySpelledAsTyped) {
  const SpellingCase& c = GetParam();
  TempDir dir;
  // "B" sorts before "b": a look-up that ignored the typed spelling would find B.* for both.
  writeFile(dir / "B.txt", "Upper text\r\n");
  writeFile(dir / "b.txt", "lower text\r\n");
  writeFile(dir / "B.ans", "\x1b[1;33;40mUpper text\x1b[0m\r\n");
  writeFile(dir / "b.ans", "\x1b[1;33;40mlower text\x1b[0m\r\n");
  const ProcessResult run = runKroma(dir.path(), c.arguments);
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string written = readFile(dir / c.output);
  const std::string other = std::string(c.text) == "lower" ? "Upper" : "lower";
  EXPECT_NE(written.find(std::string(c.text) + " text"), std::string::npos) << written;
  EXPECT_EQ(written.find(other), std::string::npos) << written;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, TypedInputSpelling,
    testing::Values(
        SpellingCase{
            "ColorizeLowerCase", {"b.txt", "out.ans", "0", "14", "1", "80"}, "out.ans", "lower"},
        SpellingCase{
            "ColorizeUpperCase", {"B.txt", "out.ans", "0", "14", "1", "80"}, "out.ans", "Upper"},
        SpellingCase{"StripLowerCase", {"b.ans", "out.txt", "S"}, "out.txt", "lower"},
        SpellingCase{"StripUpperCase", {"B.ans", "out.txt", "S"}, "out.txt", "Upper"},
        // The output word names the input in other case, a spelling no entry has: a new file.
        SpellingCase{"OutputWordInTheOtherCase",
                     {"b.txt", "B.TXT", "0", "14", "1", "80"},
                     "B.TXT",
                     "lower"}),
    [](const testing::TestParamInfo<SpellingCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kroma
