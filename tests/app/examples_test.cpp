// The example reports shipped in examples/, end to end: they colour as their command lines say,
// and every command line of examples/commands.txt, run with the built kroma in a scratch copy of
// examples/, writes exactly the files kept in examples/expected/.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/scratch_files.h"

namespace kroma {
namespace {

using testing_support::ProcessResult;
using testing_support::ProcessSetup;
using testing_support::readFile;
using testing_support::runKroma;
using testing_support::runProcess;
using testing_support::TempDir;
using testing_support::writeFile;

struct ExampleCase {
  const char* file;
  std::vector<std::string> layout;  // the words after the two file names
  int checkedLine;                  // from 1
  std::string expectedLine;
};

void PrintTo(const ExampleCase& c, std::ostream* out) {
  *out << c.file;
}

std::vector<std::string> splitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = bytes.find("\r\n", start)) != std::string::npos;
       start = end + 2)
    lines.push_back(bytes.substr(start, end - start));
  return lines;
}

class Example : public testing::TestWithParam<ExampleCase> {};

TEST_P(Example, ColoursEveryLineAsItsCommandLineSays) {
  const ExampleCase& c = GetParam();
  TempDir dir;
  const std::string input = readFile(std::string(KROMA_SOURCE_DIR) + "/examples/" + c.file);
  ASSERT_FALSE(input.empty());
  writeFile(dir / c.file, input);
  std::vector<std::string> arguments{c.file, "out.ans"};
  arguments.insert(arguments.end(), c.layout.begin(), c.layout.end());

  ProcessResult run = runKroma(dir.path(), arguments);
  EXPECT_EQ(run.status, 0);
  const std::vector<std::string> lines = splitLines(readFile(dir / "out.ans"));
  EXPECT_EQ(lines.size(), splitLines(input).size() + 1) << "one line per input line, then reset";
  ASSERT_GE(lines.size(), static_cast<std::size_t>(c.checkedLine));
  EXPECT_EQ(lines[static_cast<std::size_t>(c.checkedLine - 1)], c.expectedLine);
  EXPECT_EQ(lines.back(), "\x1b[0m");
}

INSTANTIATE_TEST_SUITE_P(
    Shipped, Example,
    testing::Values(ExampleCase{"scores.txt",
                                {"1", "11", "1", "15", "10", "16", "27", "14"},
                                2,
                                "\x1b[1;32;40mSmith          \x1b[1;33;40m100\x1b[40m"},
                    ExampleCase{
                        "inventory.txt",
                        {"2", "15", "1", "10", "14", "11", "22", "10", "33", "5", "12"},
                        3,
                        "\x1b[1;33;40mA-100     \x1b[1;32;40mHex bolt M6           \x1b[1;31;40m  "
                        "412\x1b[40m"},
                    ExampleCase{"notes.txt",
                                {"0", "11", "1", "80"},
                                1,
                                "\x1b[1;36;40mQuarterly notes for the lantern workshop.\x1b[40m"}),
    [](const testing::TestParamInfo<ExampleCase>& info) {
      std::string name = info.param.file;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

namespace fs = std::filesystem;

const fs::path kExamples = fs::path(KROMA_SOURCE_DIR) / "examples";

/// The command lines of examples/commands.txt, without comments and blank lines.
std::vector<std::string> exampleCommands() {
  std::istringstream text(readFile(kExamples / "commands.txt"));
  std::vector<std::string> commands;
  for (std::string line; std::getline(text, line);)
    if (!line.empty() && line[0] != '#') commands.push_back(line);
  return commands;
}

/// The words of a command line, split at blanks.
std::vector<std::string> wordsOf(const std::string& command) {
  std::istringstream text(command);
  return {std::istream_iterator<std::string>(text), std::istream_iterator<std::string>()};
}

/// The names of the entries of `directory`.
std::set<std::string> namesIn(const fs::path& directory) {
  std::set<std::string> found;
  for (const auto& entry : fs::directory_iterator(directory))
    found.insert(entry.path().filename().string());
  return found;
}

/// Runs `command` with /bin/sh in `directory`, with the built kroma first on the PATH, standard
/// input empty and standard output discarded. Returns the exit status, or -1 when it did not exit.
int runShell(const std::string& command, const fs::path& directory) {
  const std::string binaryDirectory = fs::path(KROMA_BINARY).parent_path().string();
  const char* oldPath = std::getenv("PATH");
  ProcessSetup setup;
  setup.directory = directory;
  setup.environment = {"PATH=" + binaryDirectory + ":" +
                       (oldPath != nullptr ? oldPath : "/usr/bin:/bin")};
  setup.outputPath = "/dev/null";
  return runProcess({"/bin/sh", "-c", command}, setup).status;
}

void copyExampleInputs(const fs::path& into) {
  for (const auto& entry : fs::directory_iterator(kExamples))
    if (entry.is_regular_file()) fs::copy_file(entry.path(), into / entry.path().filename());
}

/// Where two byte strings first differ, with a little of each around it, escapes made visible.
std::string firstDifference(const std::string& got, const std::string& want) {
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  auto around = [at](const std::string& bytes) {
    std::string shown;
    for (std::size_t i = at >= 20 ? at - 20 : 0; i < bytes.size() && i < at + 20; ++i)
      shown += bytes[i] == '\x1b' ? std::string("\\e")
               : bytes[i] == '\r' ? std::string("\\r")
               : bytes[i] == '\n' ? std::string("\\n")
                                  : std::string(1, bytes[i]);
    return shown;
  };
  return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size()) +
         ", first difference at byte " + std::to_string(at) + "\n  got:  " + around(got) +
         "\n  want: " + around(want);
}

class ShippedExample : public testing::TestWithParam<std::string> {};

TEST_P(ShippedExample, WritesExactlyTheExpectedFiles) {
  const std::string& command = GetParam();
  TempDir scratch;
  copyExampleInputs(scratch.path());
  const std::set<std::string> before = namesIn(scratch.path());

  ASSERT_EQ(runShell(command, scratch.path()), 0) << command;

  // Every file the command left behind is an expected output: a lingering temporary file fails.
  int written = 0;
  for (const std::string& name : namesIn(scratch.path())) {
    if (before.count(name) != 0) continue;
    ++written;
    const fs::path expected = kExamples / "expected" / name;
    ASSERT_TRUE(fs::exists(expected)) << command << "\n  left " << name << ", not expected";
    const std::string got = readFile(scratch.path() / name);
    const std::string want = readFile(expected);
    EXPECT_TRUE(got == want) << command << "\n  " << name << ": " << firstDifference(got, want);
  }
  EXPECT_GT(written, 0) << command << " wrote nothing";
}

std::string outputNameOf(const testing::TestParamInfo<std::string>& info) {
  const std::vector<std::string> words = wordsOf(info.param);
  std::string name = "line" + std::to_string(info.index);
  for (std::size_t i = 0; i + 2 < words.size(); ++i) {
    if (words[i] != "kroma") continue;
    name = words[i + 2];
    break;
  }
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Examples, ShippedExample, testing::ValuesIn(exampleCommands()),
                         outputNameOf);

// A stale expected file (its command line gone or renamed) would otherwise never be checked.
TEST(ShippedExamples, EveryExpectedFileIsNamedByACommandLine) {
  std::set<std::string> named;
  for (const std::string& command : exampleCommands())
    for (const std::string& word : wordsOf(command)) named.insert(word);
  for (const auto& entry : fs::directory_iterator(kExamples / "expected"))
    EXPECT_EQ(named.count(entry.path().filename().string()), 1u)
        << entry.path().filename() << " is written by no command line";
}

// Fields that cover every column lose nothing: the stripped listing is the listing again, and
// the closing reset line comes back as one empty line.
TEST(ShippedExamples, StrippingTheColouredListingGivesTheListingBack) {
  TempDir scratch;
  fs::copy_file(kExamples / "expected" / "listing.ans", scratch.path() / "listing.ans");
  ASSERT_EQ(runShell("kroma listing.ans listing-plain.txt S", scratch.path()), 0);
  EXPECT_EQ(readFile(scratch.path() / "listing-plain.txt"),
            readFile(kExamples / "listing.txt") + "\r\n");
}

// A log with LF line ends reads as one line until its line ends are converted on the way in.
TEST(ShippedExamples, AnLfOnlyLogIsOneLineWithoutConversion) {
  TempDir scratch;
  writeFile(scratch.path() / "two.log", "first\nsecond\n");
  ASSERT_EQ(runShell("kroma two.log raw.ans 0 14 1 80 && sed 's/$/\\r/' two.log | "
                     "kroma KYBD: converted.ans 0 14 1 80",
                     scratch.path()),
            0);
  EXPECT_EQ(readFile(scratch.path() / "raw.ans"),
            "\x1b[1;33;40mfirst\nsecond\n\x1b[40m\r\n\x1b[0m\r\n");
  EXPECT_EQ(readFile(scratch.path() / "converted.ans"),
            "\x1b[1;33;40mfirst\x1b[40m\r\n\x1b[1;33;40msecond\x1b[40m\r\n\x1b[0m\r\n");
}

}  // namespace
}  // namespace kroma
