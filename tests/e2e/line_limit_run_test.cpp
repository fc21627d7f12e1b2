// The line limit in whole runs, wherever the long line lies: at the start of the input, inside
// the first block, or across a block edge. A line of up to 32766 bytes goes through; one of 32767
// or more ends the run with error 5 naming it, in the colorize and the strip run and in both line
// modes, whether the line lies inside one block or across blocks.
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "files/line_buffer.h"
#include "support/child_process.h"
#include "support/scratch_files.h"

namespace kroma {
namespace {

using testing_support::ProcessResult;
using testing_support::ProcessSetup;
using testing_support::readFile;
using testing_support::runKroma;
using testing_support::TempDir;
using testing_support::writeFile;

constexpr std::size_t kBlock = kFileBufferSize;
constexpr std::size_t kLongestLine = 32766;

struct LimitCase {
  std::size_t length;  // of the long line
  std::size_t offset;  // where it starts in the input
  bool strip;
  bool lf;
};

void PrintTo(const LimitCase& c, std::ostream* out) {
  *out << c.length << " bytes at " << c.offset << (c.strip ? ", strip" : ", colorize")
       << (c.lf ? ", --lf" : "");
}

// The input: filler lines of at most 1000 bytes up to `offset`, the long line, a last line.
struct LimitInput {
  std::string bytes;
  std::string expectedStrip;  // what the strip run writes when the long line is taken
  std::size_t longLineNumber = 1;
};

LimitInput limitInput(const LimitCase& c) {
  const std::string end = c.lf ? "\n" : "\r\n";
  LimitInput input;
  while (input.bytes.size() < c.offset) {
    const std::size_t left = c.offset - input.bytes.size();
    std::size_t line = left < 1000 ? left : 1000;
    if (left - line != 0 && left - line < end.size()) line -= end.size();
    input.bytes += std::string(line - end.size(), 'f') + end;
    ++input.longLineNumber;
  }
  input.bytes += std::string(c.length, 'x') + end + "last" + end;
  // The strip run writes every line back with the line end of its mode.
  input.expectedStrip = input.bytes;
  return input;
}

std::vector<LimitCase> limitCases() {
  std::vector<LimitCase> cases;
  // At the start, inside the first block (as far as it holds the line), from the last byte of a
  // block on, and with its middle on the first block edge.
  std::vector<std::size_t> offsets{0, 1000, 30000, kBlock - 1, 2 * kBlock - 1};
  if (kBlock > kLongestLine) offsets.push_back(kBlock - kLongestLine / 2);
  for (std::size_t length : {kLongestLine - 1, kLongestLine, kLongestLine + 1, kLongestLine + 2})
    for (std::size_t offset : offsets)
      for (bool strip : {false, true})
        for (bool lf : {false, true}) cases.push_back(LimitCase{length, offset, strip, lf});
  return cases;
}

class LineLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(LineLimit, HoldsWhereverTheLineLies) {
  const LimitCase& c = GetParam();
  const LimitInput input = limitInput(c);
  TempDir dir;
  writeFile(dir / "in.txt", input.bytes);
  std::vector<std::string> arguments;
  if (c.lf) arguments.push_back("--lf");
  if (c.strip) {
    arguments.insert(arguments.end(), {"in.txt", "out.txt", "S"});
  } else {
    arguments.insert(arguments.end(), {"in.txt", "out.txt", "0", "14", "1", "80"});
  }
  ProcessSetup setup;
  setup.captureError = true;
  const ProcessResult run = runKroma(dir.path(), arguments, setup);
  if (c.length <= kLongestLine) {
    EXPECT_EQ(run.status, 0) << run.error;
    EXPECT_EQ(run.error, "");
    if (c.strip) {
      EXPECT_TRUE(readFile(dir / "out.txt") == input.expectedStrip);
    }
    return;
  }
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.error, "kroma: line " + std::to_string(input.longLineNumber) +
                           " of 'in.txt' is longer than 32766 bytes: Illegal function call "
                           "(error 5)\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, LineLimit, testing::ValuesIn(limitCases()));

}  // namespace
}  // namespace kroma
