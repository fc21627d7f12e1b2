// Many runs at once and big inputs: sixteen colorize and sixteen strip runs in one directory,
// a 1 GB file and a file of ten million lines in the memory of a small one, ten thousand
// command words, and a binary file as the input.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include "reliability_support.h"

namespace kroma::testing_support {
namespace {

const std::vector<std::string> kLayout{"1", "11", "1", "7", "10", "8", "5", "14"};

std::vector<std::string> colorize(const std::string& in, const std::string& out) {
  std::vector<std::string> words{in, out};
  words.insert(words.end(), kLayout.begin(), kLayout.end());
  return words;
}

/// Starts kroma in `dir` with standard output on /dev/null.
std::unique_ptr<ChildProcess> startKroma(const std::filesystem::path& dir,
                                         const std::vector<std::string>& words) {
  ProcessSetup setup;
  setup.directory = dir;
  setup.outputPath = "/dev/null";
  return std::make_unique<ChildProcess>(kromaCommand(words), setup);
}

TEST(Concurrency, SixteenColorizeAndSixteenStripRunsInOneDirectory) {
  TempDir dir;
  writeFile(dir / "IN.TXT", reportLines(20000));
  ASSERT_EQ(runKroma(dir.path(), colorize("IN.TXT", "IN.ANS")).status, 0);
  ASSERT_EQ(runKroma(dir.path(), {"IN.ANS", "GOOD.TXT", "S"}).status, 0);
  std::string colored = readFile(dir / "IN.ANS");
  std::string stripped = readFile(dir / "GOOD.TXT");
  std::vector<std::unique_ptr<ChildProcess>> children;
  for (int i = 0; i < 16; ++i) {
    children.push_back(startKroma(dir.path(), colorize("IN.TXT", "C" + std::to_string(i))));
    children.push_back(startKroma(dir.path(), {"IN.ANS", "S" + std::to_string(i), "S"}));
  }
  for (auto& child : children) EXPECT_EQ(child->finish().status, 0);
  std::set<std::string> expected{"IN.TXT", "IN.ANS", "GOOD.TXT"};
  for (int i = 0; i < 16; ++i) {
    EXPECT_TRUE(sameBytes(readFile(dir / ("C" + std::to_string(i))), colored)) << i;
    EXPECT_TRUE(sameBytes(readFile(dir / ("S" + std::to_string(i))), stripped)) << i;
    expected.insert({"C" + std::to_string(i), "S" + std::to_string(i)});
  }
  EXPECT_EQ(entriesOf(dir.path()), expected);
}

/// Writes `count` copies of `line` (which ends in CR LF) in large blocks.
void writeRepeated(const std::filesystem::path& path, const std::string& line, long count) {
  std::ofstream out(path, std::ios::binary);
  std::string block;
  for (int i = 0; i < 4096; ++i) block += line;
  for (long left = count; left > 0; left -= 4096) {
    long take = std::min<long>(left, 4096);
    out.write(block.data(), static_cast<std::streamsize>(take * static_cast<long>(line.size())));
  }
}

long countLineEnds(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> block(1 << 20);
  long count = 0;
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    for (std::streamsize i = 0; i < in.gcount(); ++i)
      count += block[static_cast<std::size_t>(i)] == '\n';
  }
  return count;
}

class BigInputs : public ::testing::Test {
 protected:
  /// The memory a run takes on a small file of the same kind, for comparison.
  long smallRunKb(const std::string& line) {
    writeRepeated(dir_ / "SMALL.TXT", line, 1000);
    ProcessResult run = runKroma(dir_.path(), colorize("SMALL.TXT", "SMALL.ANS"));
    EXPECT_EQ(run.status, 0);
    ProcessResult strip = runKroma(dir_.path(), {"SMALL.ANS", "SMALL.OUT", "S"});
    EXPECT_EQ(strip.status, 0);
    return std::max(run.maxResidentKb, strip.maxResidentKb);
  }

  /// Colours and strips `lines` copies of `line`: every line arrives, in the memory of a small
  /// run (a few megabytes of slack for the allocator).
  void colorizeAndStrip(const std::string& line, long lines) {
    long small = smallRunKb(line);
    writeRepeated(dir_ / "BIG.TXT", line, lines);
    ProcessSetup quiet;
    quiet.outputPath = "/dev/null";
    ProcessResult run = runKroma(dir_.path(), colorize("BIG.TXT", "BIG.ANS"), quiet);
    ASSERT_EQ(run.status, 0);
    EXPECT_LT(run.maxResidentKb, small + 4096);
    std::filesystem::remove(dir_ / "BIG.TXT");
    EXPECT_EQ(countLineEnds(dir_ / "BIG.ANS"), lines + 1);
    ProcessResult strip = runKroma(dir_.path(), {"BIG.ANS", "BIG.OUT", "S"}, quiet);
    ASSERT_EQ(strip.status, 0);
    EXPECT_LT(strip.maxResidentKb, small + 4096);
    EXPECT_EQ(countLineEnds(dir_ / "BIG.OUT"), lines + 1);
    RecordProperty("colorizeMaxRssKb", std::to_string(run.maxResidentKb));
    RecordProperty("stripMaxRssKb", std::to_string(strip.maxResidentKb));
    RecordProperty("smallRunMaxRssKb", std::to_string(small));
  }

  TempDir dir_;
};

TEST_F(BigInputs, TenMillionLines) {
  colorizeAndStrip("ab\r\n", 10'000'000);
}

#ifndef KROMA_SANITIZED_BUILD  // the sanitizers' shadow memory and speed make no sense here
TEST_F(BigInputs, OneGigabyte) {
  std::string line = std::string(1000, 'r') + "\r\n";  // 1002 bytes
  colorizeAndStrip(line, 1'071'700);                   // just over 2^30 bytes
}
#endif

TEST(CommandWords, TenThousandWords) {
  TempDir dir;
  writeFile(dir / "IN.TXT", reportLines(50));
  // All 28 words that are read: the header, then eight fields of start, length and colour.
  std::vector<std::string> all{"IN.TXT", "GOOD.ANS", "1", "11"};
  for (const char* field :
       {"1 7 10", "10 8 14", "20 5 12", "25 5 13", "30 3 9", "33 2 2", "35 1 3", "36 2 4"}) {
    std::istringstream parts(field);
    for (std::string part; parts >> part;) all.push_back(part);
  }
  ASSERT_EQ(runKroma(dir.path(), all).status, 0);
  std::vector<std::string> many(all);
  many[1] = "OUT.ANS";
  for (int i = 0; i < 10000; ++i) many.push_back(std::to_string(i % 10));
  EXPECT_EQ(runKroma(dir.path(), many).status, 0);
  EXPECT_EQ(readFile(dir / "OUT.ANS"), readFile(dir / "GOOD.ANS"));
  // Words that make the command text longer than a text can be: the usage screen, no output.
  std::vector<std::string> tooLong = colorize("IN.TXT", "LONG.ANS");
  for (int i = 0; i < 10000; ++i) tooLong.push_back("123456");
  ProcessResult run = runKroma(dir.path(), tooLong);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("Syntax : KROMA"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "LONG.ANS"));
  std::vector<std::string> strip{"GOOD.ANS", "OUT.TXT", "S"};
  for (int i = 0; i < 10000; ++i) strip.push_back("X");
  EXPECT_EQ(runKroma(dir.path(), strip).status, 0);
}

TEST(BinaryInput, EndsCleanlyWithTheInputUntouched) {
  TempDir dir;
  std::mt19937 random(1234);
  std::string bytes(1 << 20, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  writeFile(dir / "BIN", bytes);
  for (const auto& words :
       {colorize("BIN", "OUT.ANS"), std::vector<std::string>{"BIN", "OUT.TXT", "S"}}) {
    ProcessResult run = runKroma(dir.path(), words);
    EXPECT_TRUE(run.status == 0 || run.status == 1) << run.status;
    EXPECT_EQ(readFile(dir / "BIN"), bytes);
    std::string output = readFile(dir / words[1]);
    EXPECT_TRUE(output.empty() || output.ends_with("\r\n"));
  }
  EXPECT_EQ(entriesOf(dir.path()), (std::set<std::string>{"BIN", "OUT.ANS", "OUT.TXT"}));
}

}  // namespace
}  // namespace kroma::testing_support
