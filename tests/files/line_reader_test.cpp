#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "file_test_support.h"
#include "files/file_system.h"
#include "files/line_buffer.h"
#include "files/text_files.h"
#include "read_lines.h"
#include "support/open_files.h"

namespace kroma {
namespace {

using testing_support::afterFiller;
using testing_support::bytes;
using testing_support::errorOf;
using testing_support::fillerLines;
using testing_support::InTempDirectory;
using testing_support::pumpAllLines;
using testing_support::readAllLines;
using testing_support::readAllLinesAsPieces;
using testing_support::readAllLinesAsPumped;
using testing_support::ReadCase;
using testing_support::readFile;
using testing_support::readLineOf;
using testing_support::readLineView;
using testing_support::referenceLines;
using testing_support::writeFile;

constexpr std::size_t kBlock = kroma::kFileBufferSize;

// ----- the line format of read files -----

// A line that ends right at a block edge behind filler lines, and the longest line there may be.
const std::string kNearEdge(100, 'x');
const std::string kLongest(32766, 'y');

class ReadingRules : public InTempDirectory, public testing::WithParamInterface<ReadCase> {};

TEST_P(ReadingRules, GiveTheExpectedLinesThenTheEnd) {
  writeFile("in.txt", GetParam().content);
  TextFiles files;
  files.openInput("IN.TXT", 1);
  EXPECT_EQ(readAllLines(files, 1), GetParam().lines);
  EXPECT_TRUE(files.atEnd(1));
  EXPECT_EQ(errorOf([&] { readLineOf(files, 1); }), errors::kInputPastEndOfFile);
}

// The same rules where the runs read: through the line pump, line by line and copied from one
// buffer to the other as read.
TEST_P(ReadingRules, GiveTheExpectedLinesThroughThePump) {
  writeFile("in.txt", GetParam().content);
  std::string written;
  for (const Text& line : GetParam().lines) written += line + "\r\n";
  for (bool asRead : {false, true}) {
    {
      TextFiles files;
      files.openInput("IN.TXT", 1);
      EXPECT_EQ(readAllLinesAsPumped(files, 1), GetParam().lines);
      files.closeFiles({});
      files.openInput("IN.TXT", 1);
      files.openOutput("OUT.TXT", 2);
      EXPECT_EQ(pumpAllLines(files, 1, 2, asRead),
                static_cast<std::int64_t>(GetParam().lines.size()));
      files.closeFiles({});
    }
    EXPECT_EQ(readFile("OUT.TXT"), written) << (asRead ? "as read" : "through a transform");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadingRules,
    testing::Values(
        ReadCase{"CrLfEndsLines", "AB\r\nC\r\n", {"AB", "C"}},
        ReadCase{"CrAloneEndsALine", "A\rB", {"A", "B"}},
        ReadCase{"CrCrLfGivesAnEmptyLine", "A\r\r\nB", {"A", "", "B"}},
        ReadCase{"LfAloneIsData", "A\nB\n", {"A\nB\n"}},
        ReadCase{"CrAfterLfIsData", "A\n\rB\r\n", {"A\n\rB"}},
        ReadCase{"CrAfterARunOfLfsIsData", "A\n\n\n\rB\r\n", {"A\n\n\n\rB"}},
        ReadCase{"OnlyOneLfAfterCrIsConsumed", "A\r\n\nB\r\n", {"A", "\nB"}},
        ReadCase{"ZeroBetweenLfAndCrLetsTheCrEndTheLine", bytes("A\n\0\rB", 5), {"A\n", "B"}},
        ReadCase{"ZeroIsDropped", bytes("A\0B\r\n", 5), {"AB"}},
        ReadCase{"CtrlZEndsTheData",
                 "AB\x1a"
                 "CD\r\n",
                 {"AB"}},
        ReadCase{"CtrlZAfterCrEndsTheData", "A\r\x1a\nB", {"A"}},
        ReadCase{"CtrlZAtTheStartOfALine",
                 "A\r\n\x1a"
                 "B\r\n",
                 {"A"}},
        ReadCase{"LastLineWithoutLineEnd", "A\r\nlast", {"A", "last"}},
        ReadCase{"EmptyFile", "", {}}, ReadCase{"SingleZeroIsAnEmptyLine", bytes("\0", 1), {""}},
        ReadCase{"HighBytesStay", "\x80\xff\x1b[0m\r\n", {"\x80\xff\x1b[0m"}},
        afterFiller("CrLfAcrossTheBlockEdge", kBlock - 1 - kNearEdge.size(), kNearEdge + "\r\nB",
                    {kNearEdge, "B"}),
        afterFiller("LfCrAcrossTheBlockEdge", kBlock - 1 - kNearEdge.size(), kNearEdge + "\n\rB",
                    {kNearEdge + "\n\rB"}),
        afterFiller("CtrlZAtTheBlockEdge", kBlock - kNearEdge.size(),
                    kNearEdge + "\x1a"
                                "B",
                    {kNearEdge}),
        afterFiller("LongestLineAcrossBlockEdges", kBlock - 1000, kLongest + "\r\nz",
                    {kLongest, "z"})),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.label); });

// Pieces read the same lines too, whether they come as spans or whole, and with one place only.
TEST_P(ReadingRules, GiveTheSameLinesAsPieces) {
  writeFile("in.txt", GetParam().content);
  for (std::size_t slots : {1u, 2u, 32u}) {
    TextFiles files;
    files.openInput("IN.TXT", 1);
    Text scratch;
    EXPECT_EQ(readAllLinesAsPieces(files, 1, slots, scratch), GetParam().lines)
        << slots << " slots";
    std::vector<std::string_view> room(slots);
    EXPECT_EQ(errorOf([&] { files.readLine(1, scratch, room); }), errors::kInputPastEndOfFile);
  }
}

class ReadingTest : public InTempDirectory {};

// Lines of every kind of line byte, each behind a first line whose length moves it over every
// offset around the first block edge, so every case of a line lying whole in the buffer or
// across its edge comes up; the reference reader gives the lines. Pieces never hold a zero byte.
TEST_F(ReadingTest, PiecesAndTheReferenceAgreeAtEveryBlockOffset) {
  const std::string lines = bytes("\0ab\0cd\0\0efghijklmnopqrstuv\0wx\r\n", 31) +
                            "plain line of text\r\n" + "\r\n" + "lone cr\r" + "lf\ninside\r\n" +
                            bytes("\0\0\r\n", 4) + "lf then cr\n\rtail\r\n" + bytes("x\0\r", 3) +
                            "cr cr lf\r\r\n" + bytes("\0\n\0\r\0\n", 6) +
                            bytes("many\0z\0e\0r\0o\0s\0i\0n\0a\0l\0i\0n\0e\r\n", 28);
  std::size_t count = 0;
  for (std::size_t shift = 0; shift <= lines.size() + 2; ++shift) {
    const std::string content =
        fillerLines(kBlock - lines.size() + shift + 2) + lines + lines + "\x1a" + "after the end";
    writeFile("a", content);
    TextFiles files;
    files.openInput("A", 1);
    std::array<std::string_view, 4> room;
    Text scratch;
    for (const Text& expected : referenceLines(content)) {
      ASSERT_FALSE(files.atEnd(1));
      Text joined;
      for (std::string_view piece : files.readLine(1, scratch, room)) {
        EXPECT_EQ(piece.find('\0'), std::string_view::npos);
        joined += piece;
      }
      ASSERT_EQ(joined, expected) << "shift " << shift << ", line " << count;
      ++count;
    }
    EXPECT_TRUE(files.atEnd(1));
  }
  EXPECT_GT(count, 1000u);
}

// Lines whose zero bytes fall on every place of a block of the scan, alone and in runs, at the
// line's start and right before its end, copied from behind a first line whose length moves them
// over every offset around the edges of the input and output blocks: the copy writes what the
// lines read and written again write, in both line modes.
TEST_F(ReadingTest, CopiedLinesAreTheLinesReadAndWrittenAtEveryOffset) {
  std::string lines = bytes("\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0a\r\n", 20) +
                      bytes("\0lead\r\n", 7) + bytes("tail\0\r\n", 7) + bytes("cr\r\0\n", 5) +
                      bytes("x\0\0\0y\r\n", 7) + bytes("\0\n\0\r\0\n", 6) + "no zero at all\r\n";
  for (std::size_t at = 0; at < 40; ++at) {
    std::string line = std::string(40, static_cast<char>('a' + at % 26));
    line[at] = '\0';
    if (at % 3 == 0) line[(at * 7) % 40] = '\0';
    lines += line + (at % 2 == 0 ? "\r\n" : "\n");
  }
  for (LineMode mode : {LineMode::kCr, LineMode::kLf}) {
    for (std::size_t shift = 0; shift <= 48; ++shift) {
      const std::string content =
          fillerLines(kBlock - 22 + shift, mode == LineMode::kLf ? "\n" : "\r\n") + lines + lines;
      writeFile("a", content);
      {
        TextFiles files;
        files.setLineMode(mode);
        files.openInput("A", 1);
        files.openOutput("COPIED", 2);
        files.openOutput("WRITTEN", 3);
        Text scratch;
        pumpAllLines(files, 1, 2, true);
        files.closeFiles({1});
        files.openInput("A", 1);
        std::array<std::string_view, 32> room;
        while (!files.atEnd(1)) files.writeLine(3, files.readLine(1, scratch, room));
        files.closeFiles({});
      }
      ASSERT_EQ(readFile("COPIED"), readFile("WRITTEN"))
          << "shift " << shift << (mode == LineMode::kLf ? ", LF mode" : "");
    }
  }
}

TEST_F(ReadingTest, ReadLineNeedsAPlaceAndAnInput) {
  writeFile("in", "line\r\n");
  TextFiles files;
  files.openInput("IN", 1);
  files.openOutput("OUT", 2);
  Text scratch;
  std::array<std::string_view, 2> room;
  EXPECT_EQ(errorOf([&] { files.readLine(1, scratch, {}); }), errors::kIllegalFunctionCall);
  EXPECT_EQ(errorOf([&] { files.readLine(2, scratch, room); }), errors::kInputPastEndOfFile);
  EXPECT_EQ(errorOf([&] { files.readLine(3, scratch, room); }), errors::kBadFileNameOrNumber);
}

// Lines with every kind of line byte, repeated so that each falls on every offset around the
// edges of the blocks; the reference reader gives the lines that readLineView must give.
TEST_F(ReadingTest, ViewsAndTheReferenceAgreeAtEveryBlockOffset) {
  const std::vector<std::string> pieces = {bytes("\0ab\0cdefghijklmnopq\0rs\r\n", 24),
                                           "plain line of text\r\n",
                                           "\r\n",
                                           "lone cr\r",
                                           "lf\ninside\r\n",
                                           bytes("\0\0\r\n", 4),
                                           "lf then cr\n\rtail\r\n",
                                           bytes("x\0\r", 3),
                                           "cr cr lf\r\r\n",
                                           "0123456789abcdefghijklmnopqrstuvwxyz\r\n"};
  std::string content;
  for (std::size_t i = 0; content.size() < 3 * kBlock; ++i)
    content += pieces[i % pieces.size()] + std::string(i % 7, '.');
  content +=
      "\x1a"
      "after the end";
  writeFile("a", content);
  TextFiles files;
  files.openInput("A", 1);
  Text scratch;
  std::size_t count = 0;
  for (const Text& expected : referenceLines(content)) {
    ASSERT_FALSE(files.atEnd(1));
    ASSERT_EQ(readLineView(files, 1, scratch), expected) << "line " << count;
    ++count;
  }
  EXPECT_TRUE(files.atEnd(1));
  EXPECT_GT(count, 300u);
}

TEST_F(ReadingTest, ALineWrittenInPiecesIsTheLineOfThePiecesTogether) {
  const std::string_view pieces[] = {"\x1b[1;32;40m", "", std::string_view("a\0b", 3), "\r\n",
                                     std::string_view{}};
  const std::string joined = std::string("\x1b[1;32;40m") + bytes("a\0b", 3) + "\r\n";
  TextFiles files;
  files.openOutput("PIECES", 1);
  files.openOutput("JOINED", 2);
  // Enough lines to cross several block edges in different slots of a line.
  for (int i = 0; i < 2000; ++i) {
    files.writeLine(1, pieces);
    files.writeLine(2, joined);
  }
  files.writeLine(1, std::span<const std::string_view>{});
  files.writeLine(2, "");
  files.closeFiles({1, 2});
  EXPECT_EQ(readFile("PIECES"), readFile("JOINED"));
  EXPECT_EQ(readFile("PIECES").size(), 2000 * (joined.size() + 2) + 2);
}

TEST_F(ReadingTest, AFileOfOneZeroIsNotAtItsEndUntilItsEmptyLineIsRead) {
  writeFile("zero", bytes("\0", 1));
  TextFiles files;
  files.openInput("ZERO", 1);
  EXPECT_FALSE(files.atEnd(1));
  EXPECT_EQ(readLineOf(files, 1), "");
  EXPECT_TRUE(files.atEnd(1));
}

TEST_F(ReadingTest, ReadsTheMixedLineEndsFixture) {
  std::string fixture = std::string(KROMA_SOURCE_DIR) + "/tests/files/fixtures/mixed_line_ends.txt";
  TextFiles files;
  files.openInput(fixture, 1);
  EXPECT_EQ(readAllLines(files, 1),
            (std::vector<Text>{"dos line", "mac line", "unix\nrun\n\rtogether", "", "tail"}));
}

TEST_F(ReadingTest, ReadsALineOf32766BytesAndRefusesOneOf32767) {
  writeFile("long", std::string(32766, 'a') + "\r\n" + std::string(32767, 'b') + "\r\n");
  TextFiles files;
  files.openInput("LONG", 1);
  EXPECT_EQ(readLineOf(files, 1).size(), 32766u);
  EXPECT_EQ(errorOf([&] { readLineOf(files, 1); }), errors::kIllegalFunctionCall);
}

TEST_F(ReadingTest, ALongLineOfLfsIsRefusedToo) {
  std::string content(32767, '\n');
  content[0] = 'A';
  writeFile("long", content);
  TextFiles files;
  files.openInput("LONG", 1);
  EXPECT_EQ(errorOf([&] { readLineOf(files, 1); }), errors::kIllegalFunctionCall);
}

// Lines that run across block edges are gathered in scratch, which keeps its storage.
TEST_F(ReadingTest, ReadLineKeepsTheStorageOfItsScratch) {
  const std::string line(3000, 'g');
  std::string content;
  for (std::size_t i = 0; i < 4 * kBlock / line.size(); ++i) content += line + "\r\n";
  writeFile("in", content);
  TextFiles files;
  files.openInput("IN", 1);
  Text scratch;
  scratch.reserve(4096);
  const char* storage = scratch.data();
  std::size_t gathered = 0;
  while (!files.atEnd(1)) {
    const std::string_view read = readLineView(files, 1, scratch);
    EXPECT_EQ(read, line);
    EXPECT_EQ(scratch.data(), storage);
    if (read.data() == storage) ++gathered;
  }
  EXPECT_GE(gathered, 3u);
}

}  // namespace
}  // namespace kroma
