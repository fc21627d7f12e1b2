// Strip runs of the built kroma, standard output in a pipe: the round trip of a coloured file,
// the count, the file names the run leaves alone, no temporary file left behind after an error,
// a signal or with no descriptor left for it, and runs at once in one directory.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/color_table.h"
#include "support/child_process.h"
#include "support/scratch_files.h"

namespace kroma {
namespace {

namespace fs = std::filesystem;
using testing_support::ChildProcess;
using testing_support::kromaCommand;
using testing_support::ProcessResult;
using testing_support::ProcessSetup;
using ScratchDirectory = testing_support::TempDir;
using testing_support::readFile;
using testing_support::writeFile;

std::set<std::string> namesIn(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory))
    names.insert(entry.path().filename().string());
  return names;
}

// A run of the built kroma in `directory`, standard output in a pipe that the test reads.
std::unique_ptr<ChildProcess> startKroma(const fs::path& directory,
                                         const std::vector<std::string>& arguments,
                                         std::optional<rlim_t> openFileLimit = std::nullopt) {
  ProcessSetup setup;
  setup.directory = directory;
  setup.openFileLimit = openFileLimit;
  return std::make_unique<ChildProcess>(kromaCommand(arguments), setup);
}

int runKroma(const fs::path& directory, const std::vector<std::string>& arguments,
             std::string* out = nullptr) {
  ProcessResult run = testing_support::runKroma(directory, arguments);
  if (out != nullptr) *out = run.output;
  return run.status;
}

fs::path fixture(std::string_view name) {
  return fs::path(KROMA_SOURCE_DIR) / "tests/app/fixtures" / name;
}

// Lines of distinct text, each wrapped in colour sequences of the table.
std::string colouredLines(int count, std::string_view tag, std::string* plain) {
  std::string coloured;
  for (int n = 1; n <= count; ++n) {
    std::string text = std::string(tag) + " line " + std::to_string(n);
    coloured += std::string(colorCode(n % 16)) + text + std::string(colorCode(17)) + "\r\n";
    if (plain != nullptr) *plain += text + "\r\n";
  }
  return coloured;
}

TEST(StripProgramTest, ColorizedFileStripsBackToItsFieldTexts) {
  ScratchDirectory scratch;
  fs::copy_file(fixture("scores.txt"), scratch / "scores.txt");
  ASSERT_EQ(runKroma(scratch.path(),
                     {"scores.txt", "scores.ans", "1", "11", "1", "15", "10", "16", "27", "14"}),
            0);
  ASSERT_NE(readFile(scratch / "scores.ans").find('\x1b'), std::string::npos);
  ASSERT_EQ(runKroma(scratch.path(), {"scores.ans", "back.txt", "S"}), 0);
  EXPECT_EQ(readFile(scratch / "back.txt"), readFile(fixture("scores_stripped.txt")));
  EXPECT_EQ(namesIn(scratch.path()),
            (std::set<std::string>{"scores.txt", "scores.ans", "back.txt"}));
}

TEST(StripProgramTest, CountRunsUpThenDownToZeroOnStandardOutput) {
  ScratchDirectory scratch;
  std::string plain;
  writeFile(scratch / "in.ans", colouredLines(150, "x", &plain));
  std::string out;
  ASSERT_EQ(runKroma(scratch.path(), {"in.ans", "out.txt", "strip"}, &out), 0);
  EXPECT_EQ(readFile(scratch / "out.txt"), plain);

  for (std::size_t at; (at = out.find("\r\n")) != std::string::npos;) out.erase(at, 2);
  std::vector<long> counts;
  const std::string label = "Line # : ";
  for (std::size_t at = out.find(label); at != std::string::npos; at = out.find(label, at)) {
    at += label.size();
    std::size_t digits = out.find_first_not_of("0123456789", at);
    ASSERT_EQ(out.compare(digits, 2, "  "), 0) << "number text and one blank after it";
    counts.push_back(std::stol(out.substr(at, digits - at)));
  }
  std::vector<long> expected;
  for (long n = 1; n <= 150; ++n) expected.push_back(n);
  for (long n = 149; n >= 0; --n) expected.push_back(n);
  EXPECT_EQ(counts, expected);
  EXPECT_TRUE(out.ends_with("Line # : 0  Done!")) << out.substr(out.size() - 40);
}

TEST(StripProgramTest, FileNamedBurritaIsLeftAlone) {
  ScratchDirectory scratch;
  writeFile(scratch / "burrita.brd", "precious\r\n");
  writeFile(scratch / "in.ans", "\x1b[0;31;40mred\x1b[0m\r\n");
  ASSERT_EQ(runKroma(scratch.path(), {"in.ans", "out.txt", "S"}), 0);
  EXPECT_EQ(readFile(scratch / "out.txt"), "red\r\n");
  EXPECT_EQ(readFile(scratch / "burrita.brd"), "precious\r\n");
  EXPECT_EQ(namesIn(scratch.path()), (std::set<std::string>{"burrita.brd", "in.ans", "out.txt"}));
}

TEST(StripProgramTest, FileNamedBurritaIsAnOrdinaryInputAndOutput) {
  ScratchDirectory scratch;
  writeFile(scratch / "burrita.brd", "\x1b[1;32;40mgreen\r\n");
  ASSERT_EQ(runKroma(scratch.path(), {"burrita.brd", "burrita.brd", "S"}), 0);
  EXPECT_EQ(readFile(scratch / "burrita.brd"), "green\r\n");
  EXPECT_EQ(namesIn(scratch.path()), (std::set<std::string>{"burrita.brd"}));
}

TEST(StripProgramTest, EmptyInputGivesEmptyOutputAndNoTemporaryFile) {
  ScratchDirectory scratch;
  writeFile(scratch / "in.ans", "");
  std::string out;
  ASSERT_EQ(runKroma(scratch.path(), {"in.ans", "out.txt", "S"}, &out), 0);
  EXPECT_EQ(readFile(scratch / "out.txt"), "");
  EXPECT_EQ(out.find("Line # :"), std::string::npos);
  EXPECT_TRUE(out.ends_with("Ascii File : OUT.TXT\r\nDone!\r\n"));
  EXPECT_EQ(namesIn(scratch.path()), (std::set<std::string>{"in.ans", "out.txt"}));
}

TEST(StripProgramTest, OutputInAMissingDirectoryEndsInTheUsageScreen) {
  ScratchDirectory scratch;
  writeFile(scratch / "in.ans", colouredLines(20, "y", nullptr));
  std::string out;
  EXPECT_EQ(runKroma(scratch.path(), {"in.ans", "nowhere/out.txt", "S"}, &out), 1);
  EXPECT_NE(out.find("Ascii File : NOWHERE/OUT.TXT"), std::string::npos);
  EXPECT_EQ(out.find("Done!"), std::string::npos);
  EXPECT_EQ(namesIn(scratch.path()), (std::set<std::string>{"in.ans"}));
}

TEST(StripProgramTest, NoRoomForTheTemporaryFileStopsBeforeTheBanner) {
  ScratchDirectory scratch;
  writeFile(scratch / "in.ans", "\x1b[0mA\r\n");
  // Standard input, output, error and the input file take every descriptor there is.
  constexpr rlim_t kDescriptors = 4;
  // Under the same limit the colorize run gets as far as its banner: the input file did open.
  ProcessResult control =
      startKroma(scratch.path(), {"in.ans", "out.txt", "1", "11", "1", "80"}, kDescriptors)
          ->finish();
  // (The sanitizer runtime needs descriptors of its own, and fails without them.)
  if (control.status != 1 || control.output.find("Colorizer") == std::string::npos)
    GTEST_SKIP() << "the input file does not open with " << kDescriptors << " descriptors";
  ProcessResult run =
      startKroma(scratch.path(), {"in.ans", "out.txt", "S"}, kDescriptors)->finish();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output.find("Strip Utility"), std::string::npos);
  EXPECT_EQ(namesIn(scratch.path()), (std::set<std::string>{"in.ans"}));
}

TEST(StripProgramTest, InterruptMidRunRemovesTheTemporaryFile) {
  ScratchDirectory scratch;
  writeFile(scratch / "in.ans", colouredLines(200000, "z", nullptr));
  auto kroma = startKroma(scratch.path(), {"in.ans", "out.txt", "S"});
  // The progress text fills the pipe long before pass 1 is through, so the run waits mid-way
  // until the test reads on.
  ASSERT_TRUE(kroma->readUntil("Line # : 100 "));
  EXPECT_EQ(namesIn(scratch.path()), (std::set<std::string>{"in.ans"}))
      << "the temporary file has no name";
  kroma->signal(SIGINT);
  ProcessResult run = kroma->finish();
  EXPECT_EQ(run.signal, SIGINT);
  EXPECT_EQ(run.output.find("Done!"), std::string::npos);
  EXPECT_EQ(namesIn(scratch.path()), (std::set<std::string>{"in.ans"}));
}

TEST(StripProgramTest, EightRunsAtOnceInOneDirectory) {
  constexpr int kRuns = 8;
  constexpr int kLines = 20000;
  ScratchDirectory scratch;
  std::array<std::string, kRuns> plain;
  std::set<std::string> inputs;
  for (int run = 0; run < kRuns; ++run) {
    std::string name = "in" + std::to_string(run) + ".ans";
    writeFile(scratch / name, colouredLines(kLines, "run " + std::to_string(run), &plain[run]));
    inputs.insert(name);
  }
  std::vector<std::unique_ptr<ChildProcess>> runs;
  for (int run = 0; run < kRuns; ++run)
    runs.push_back(startKroma(scratch.path(), {"in" + std::to_string(run) + ".ans",
                                               "out" + std::to_string(run) + ".txt", "S"}));
  // Each run is held in its first pass by its full pipe: all eight temporary files are open at
  // once, and none has a name another run (or user) could reach.
  for (auto& run : runs) ASSERT_TRUE(run->readUntil("Line # :"));
  EXPECT_EQ(namesIn(scratch.path()), inputs);

  std::set<std::string> after = inputs;
  for (int run = 0; run < kRuns; ++run) {
    EXPECT_EQ(runs[run]->finish().status, 0) << run;
    std::string output = "out" + std::to_string(run) + ".txt";
    EXPECT_EQ(readFile(scratch / output), plain[run]) << run;
    after.insert(output);
  }
  EXPECT_EQ(namesIn(scratch.path()), after);
}

}  // namespace
}  // namespace kroma
