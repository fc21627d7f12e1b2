// The example reports shipped in examples/ colour as their command lines say.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kroma_process.h"

namespace kroma {
namespace {

using testing_support::KromaRun;
using testing_support::readFile;
using testing_support::runKroma;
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

  KromaRun run = runKroma(dir.path(), arguments);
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
                                "\x1b[1;36;40mQuarterly notes for the lantern workshop.\x1b[40m"}));

}  // namespace
}  // namespace kroma
