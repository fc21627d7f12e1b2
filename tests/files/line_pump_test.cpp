#include "files/line_pump.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/padded_bytes.h"
#include "file_test_support.h"
#include "files/text_files.h"
#include "read_lines.h"

namespace kroma {
namespace {

using testing_support::InTempDirectory;
using testing_support::NoProgress;
using testing_support::readFile;
using testing_support::SameLine;
using testing_support::StandardInputFrom;
using testing_support::writeFile;

class LinePumpTest : public InTempDirectory {};

// The progress that notes each line number it is called with.
struct Numbers {
  void operator()(std::int64_t number) { seen.push_back(number); }
  std::vector<std::int64_t> seen;
};

TEST_F(LinePumpTest, CallsTheProgressOncePerLineInTurnAndCountsTheLines) {
  writeFile("in", "one\r\n\r\nthree\r\n");
  TextFiles files;
  files.openInput("IN", 1);
  files.openOutput("OUT", 2);
  LineInput input = files.lineInput(1);
  LineOutput output = files.lineOutput(2);
  SameLine same;
  Numbers numbers;
  EXPECT_EQ(pumpLines(input, output, same, numbers), 3);
  EXPECT_EQ(numbers.seen, (std::vector<std::int64_t>{1, 2, 3}));
  files.closeFiles({});
  EXPECT_EQ(readFile("OUT"), "one\r\n\r\nthree\r\n");
}

// The held sample is the first lines, and the pump gives them back before the rest, so what is
// written is the input's lines in their order, whether the sample holds some lines or all.
TEST_F(LinePumpTest, ASampledInputGivesItsSampleBackBeforeTheRest) {
  std::string content;
  std::vector<Text> lines;
  for (int i = 0; i < 300; ++i) {
    lines.push_back(std::string(static_cast<std::size_t>(i % 70), 'a' + i % 26));
    content += lines.back() + "\r\n";
  }
  writeFile("in", content);
  for (std::size_t count : {0, 1, 200, 300, 400}) {
    {
      TextFiles files;
      files.openInput("IN", 1);
      files.openOutput("OUT", 2);
      SampledInput source(files.lineInput(1), count);
      ASSERT_EQ(source.size(), std::min<std::size_t>(count, lines.size()));
      for (std::size_t i = 0; i < source.size(); ++i)
        ASSERT_EQ(source.line(i), lines[i]) << "line " << i;
      LineOutput output = files.lineOutput(2);
      SameLine same;
      NoProgress progress;
      EXPECT_EQ(pumpLines(source, output, same, progress), 300);
      files.closeFiles({});
    }
    EXPECT_EQ(readFile("OUT"), content) << "sample of " << count;
  }
}

TEST_F(LinePumpTest, TellsWhetherTheNextLineNeedsARead) {
  writeFile("in", "whole\r\npart");
  TextFiles files;
  files.openInput("IN", 1);
  LineInput input = files.lineInput(1);
  EXPECT_TRUE(input.nextLineNeedsRead());  // nothing read yet
  PaddedText scratch;
  PaddedView line;
  ASSERT_TRUE(input.readNextLine(scratch, line));
  EXPECT_EQ(line.text(), "whole");
  // "part" has no line end in the buffer: the end of the data is found only by reading on.
  EXPECT_TRUE(input.nextLineNeedsRead());
  EXPECT_FALSE(input.nextLineWouldWait());  // a regular file never waits
  ASSERT_TRUE(input.readNextLine(scratch, line));
  EXPECT_EQ(line.text(), "part");
  EXPECT_FALSE(input.nextLineNeedsRead());
  EXPECT_FALSE(input.readNextLine(scratch, line));
}

TEST_F(LinePumpTest, AnEmptyPipeWouldWait) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  {
    testing_support::StandardDescriptor standardInput(STDIN_FILENO, ends[0]);
    TextFiles files;
    files.openInput("-", 1);
    LineInput input = files.lineInput(1);
    EXPECT_TRUE(input.nextLineWouldWait());
    ASSERT_EQ(write(ends[1], "ready\r\n", 7), 7);
    EXPECT_FALSE(input.nextLineWouldWait());
    files.closeFiles({});
  }
  close(ends[1]);
}

}  // namespace
}  // namespace kroma
