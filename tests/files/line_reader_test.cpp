#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "file_test_support.h"
#include "files/file_system.h"
#include "files/line_buffer.h"
#include "files/line_pump.h"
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
using testing_support::nextLineOf;
using testing_support::pumpAllLines;
using testing_support::readAllLines;
using testing_support::ReadCase;
using testing_support::readFile;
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
  EXPECT_EQ(nextLineOf(files, 1), std::nullopt);
}

// The same rules where the runs write what they read: through the line pump into an output,
// through a transform and copied from one buffer to the other as read.
TEST_P(ReadingRules, GiveTheExpectedLinesThroughThePump) {
  writeFile("in.txt", GetParam().content);
  std::string written;
  for (const Text& line : GetParam().lines) written += line + "\r\n";
  for (bool asRead : {false, true}) {
    {
      TextFiles files;
      files.openInput("IN.TXT", 1);
      files.openOutput("OUT.TXT", 2);
      EXPECT_EQ(pumpAllLines(files, 1, 2, asRead),
                static_cast<std::int64_t>(GetParam().lines.size()));
      files.completeOutput(2);  // so the second way replaces the output of the first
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
        ReadCase{"LowBytesThatAreNoControlStay",
                 "\tA\x01\x19\r\n\f\r\nno\tcontrol\tbut\ttabs\tin\tforty\tbytes\r\n",
                 {"\tA\x01\x19", "\f", "no\tcontrol\tbut\ttabs\tin\tforty\tbytes"}},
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

class ReadingTest : public InTempDirectory {};

// Lines of every kind of line byte, each behind a first line whose length moves it over every
// offset around the first block edge, so every case of a line lying whole in the buffer or
// across its edge comes up; the reference reader gives the lines, which the copy as read writes.
TEST_F(ReadingTest, LinesReadAndCopiedAndTheReferenceAgreeAtEveryBlockOffset) {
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
    const std::vector<Text> expected = referenceLines(content);
    std::string written;
    for (const Text& line : expected) written += line + "\r\n";
    {
      TextFiles files;
      files.openInput("A", 1);
      ASSERT_EQ(readAllLines(files, 1), expected) << "shift " << shift;
      files.closeFiles({1});
      files.openInput("A", 1);
      files.openOutput("COPIED", 2);
      pumpAllLines(files, 1, 2, true);
      files.completeOutput(2);
    }
    ASSERT_EQ(readFile("COPIED"), written) << "shift " << shift;
    count += expected.size();
  }
  EXPECT_GT(count, 1000u);
}

// Lines whose zero bytes fall on every place of a block of the scan, alone and in runs, at the
// line's start and right before its end, copied from behind a first line whose length moves them
// over every offset around the edges of the input and output blocks: the copy writes what the
// lines read and written again through a transform write, in both line modes.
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
        pumpAllLines(files, 1, 2, true);
        files.closeFiles({1});
        files.openInput("A", 1);
        pumpAllLines(files, 1, 3, false);
        // Each round replaces the outputs of the one before.
        files.completeOutput(2);
        files.completeOutput(3);
      }
      ASSERT_EQ(readFile("COPIED"), readFile("WRITTEN"))
          << "shift " << shift << (mode == LineMode::kLf ? ", LF mode" : "");
    }
  }
}

// ----- the copy of lines from one buffer to another -----

// An input's buffer as the file layer holds it: `bytes` read, the stop byte behind them.
LineBuffer bufferHolding(std::string_view bytes, LineMode mode) {
  LineBuffer input;
  input.buffer = std::make_unique<char[]>(kBlock + kPad);
  std::memcpy(input.buffer.get(), bytes.data(), bytes.size());
  input.buffer[bytes.size()] = kStopByte;
  input.fill = bytes.size();
  input.lineMode = mode;
  return input;
}

// What one copy of the lines of `input` into a room of `roomSize` bytes put there, how far it
// read and how many lines it took.
struct Copied {
  std::string put;
  std::size_t read;
  std::size_t lines;
  bool operator==(const Copied&) const = default;
};

template <LineMode mode, typename Blocks>
Copied copyOnce(const LineBuffer& input, std::size_t roomSize) {
  LineBuffer output;
  output.buffer = std::make_unique<char[]>(kBlock + kPad);
  std::memset(output.buffer.get(), '#', kBlock + kPad);  // never read as a line
  const PaddedRoom room = output.roomAtPosition(roomSize);
  LineCopy<mode, Blocks> copy(input, room);
  std::size_t lines = 0;
  while (copy.copyNext()) ++lines;
  return {std::string(static_cast<const char*>(room.data()), copy.putEnd()), copy.read(), lines};
}

template <LineMode mode>
void expectTheCopiesInWordsAndBlocksAgree(const std::string& content, std::size_t roomSize,
                                          const std::string& label) {
  const LineBuffer input = bufferHolding(content, mode);
  const Copied inWords = copyOnce<mode, byte_scan::WordBlocks>(input, roomSize);
  ASSERT_EQ(inWords, (copyOnce<mode, byte_scan::FastestBlocks>(input, roomSize))) << label;
  // What was copied is the lines as read, each with the line end of the mode, up to where the
  // copy read; the room kept room for the last one's line end.
  const bool lf = mode == LineMode::kLf;
  const std::vector<Text> lines = referenceLines(content, lf);
  ASSERT_LE(inWords.lines, lines.size()) << label;
  std::string expected;
  for (std::size_t i = 0; i < inWords.lines; ++i) expected += lines[i] + (lf ? "\n" : "\r\n");
  ASSERT_EQ(inWords.put, expected) << label;
  ASSERT_LE(inWords.put.size(), roomSize + 2) << label;
  std::vector<Text> rest = referenceLines(content.substr(inWords.read), lf);
  rest.insert(rest.begin(), lines.begin(), lines.begin() + static_cast<long>(inWords.lines));
  ASSERT_EQ(rest, lines) << label;
}

// The copy in the portable words, which builds without SSE2 use, and in the fastest blocks:
// lines with every kind of line byte behind a first line whose length moves them over every
// place of a block, copied into rooms that run short at every line; what each copy took is the
// lines as read, and in a room for all it goes on to the line it must leave to the full reading.
TEST(LineCopy, CopiesTheLinesAsReadInWordsAndInBlocksAtEveryOffset) {
  const std::string crLines = bytes("\0ab\0cd\0\0efghijklmnopqrstuv\0wx\r\n", 31) + "plain\r\n" +
                              "\r\n" + "lone cr\r" + bytes("\0\0\r\n", 4) + "cr cr lf\r\r\n" +
                              bytes("x\0\r", 3) + "\ttab\x01\r\n" +
                              bytes("many\0z\0e\0r\0o\0s\0i\0n\0a\0l\0i\0n\0e\r\n", 30);
  const std::string lfLines = bytes("\0ab\0cd\0\0efgh\0wx\r\n", 18) + "plain\n" + "\r\n" +
                              "lone cr\r inside\n" + "cr cr lf\r\r\n" + bytes("x\r\0\n", 4) +
                              "\n\r\n" + bytes("\0\0\n", 3) + bytes("z\0e\0r\0o\0s\r\n", 11);
  // Lone CRs alone, whose copies are longer than they are.
  std::string loneCrs;
  for (char c = 'a'; c <= 'z'; ++c) loneCrs += std::string(1, c) + "\r";
  // Then a line the copy leaves to the full reading.
  const std::string lfInside = "lf\ninside\r\n";
  const std::string ctrlZ = "ctrl-z\x1a\r\n";
  const std::string lfStop = "the end of the data\x1a\nbehind\n";
  for (std::size_t shift = 0; shift <= 40; ++shift) {
    const std::string lead = std::string(shift, 'p') + "\r\n";
    const std::string lfLead = std::string(shift, 'p') + "\n";
    const std::vector<std::pair<std::string, std::string>> crCases = {
        {lead + crLines + crLines + lfInside, lfInside}, {lead + loneCrs + crLines + ctrlZ, ctrlZ}};
    const std::string lf = lfLead + lfLines + lfLines + lfStop;
    for (std::size_t room = 0; room <= 2 * crLines.size() + shift + 8; room += 3) {
      const std::string label = "shift " + std::to_string(shift) + ", room " + std::to_string(room);
      for (const auto& [cr, stop] : crCases)
        expectTheCopiesInWordsAndBlocksAgree<LineMode::kCr>(cr, room, label);
      expectTheCopiesInWordsAndBlocksAgree<LineMode::kLf>(lf, room, label + ", LF mode");
    }
    for (const auto& [cr, stop] : crCases) {
      const LineBuffer crInput = bufferHolding(cr, LineMode::kCr);
      EXPECT_EQ((copyOnce<LineMode::kCr, byte_scan::WordBlocks>(crInput, kBlock - 2).read),
                cr.find(stop))
          << "shift " << shift;
    }
    const LineBuffer lfInput = bufferHolding(lf, LineMode::kLf);
    EXPECT_EQ((copyOnce<LineMode::kLf, byte_scan::WordBlocks>(lfInput, kBlock - 2).read),
              lf.find(lfStop))
        << "shift " << shift;
  }
}

TEST_F(ReadingTest, ReadingNeedsAnInput) {
  writeFile("in", "line\r\n");
  TextFiles files;
  files.openInput("IN", 1);
  files.openOutput("OUT", 2);
  EXPECT_EQ(nextLineOf(files, 1), "line");
  EXPECT_EQ(errorOf([&] { nextLineOf(files, 2); }), errors::kBadFileMode);
  EXPECT_EQ(errorOf([&] { nextLineOf(files, 3); }), errors::kBadFileNameOrNumber);
}

// Lines with every kind of line byte, repeated so that each falls on every offset around the
// edges of the blocks; the reference reader gives the lines that the line input must give.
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
  LineInput input = files.lineInput(1);
  PaddedText scratch;
  PaddedView line;
  std::size_t count = 0;
  for (const Text& expected : referenceLines(content)) {
    ASSERT_TRUE(input.readNextLine(scratch, line)) << "line " << count;
    ASSERT_EQ(line.text(), expected) << "line " << count;
    ++count;
  }
  EXPECT_FALSE(input.readNextLine(scratch, line));
  EXPECT_GT(count, 300u);
}

TEST_F(ReadingTest, AFileOfOneZeroIsOneEmptyLine) {
  writeFile("zero", bytes("\0", 1));
  TextFiles files;
  files.openInput("ZERO", 1);
  EXPECT_EQ(nextLineOf(files, 1), "");
  EXPECT_EQ(nextLineOf(files, 1), std::nullopt);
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
  EXPECT_EQ(nextLineOf(files, 1)->size(), 32766u);
  EXPECT_EQ(errorOf([&] { nextLineOf(files, 1); }), errors::kIllegalFunctionCall);
}

TEST_F(ReadingTest, ALongLineOfLfsIsRefusedToo) {
  std::string content(32767, '\n');
  content[0] = 'A';
  writeFile("long", content);
  TextFiles files;
  files.openInput("LONG", 1);
  EXPECT_EQ(errorOf([&] { nextLineOf(files, 1); }), errors::kIllegalFunctionCall);
}

// Lines that run across block edges are gathered in the scratch text, which keeps its storage.
TEST_F(ReadingTest, ALineAcrossBlockEdgesKeepsTheStorageOfTheScratch) {
  const std::string line(3000, 'g');
  std::string content;
  for (std::size_t i = 0; i < 4 * kBlock / line.size(); ++i) content += line + "\r\n";
  writeFile("in", content);
  TextFiles files;
  files.openInput("IN", 1);
  LineInput input = files.lineInput(1);
  PaddedText scratch;
  PaddedView read;
  const char* storage = nullptr;
  std::size_t gathered = 0;
  while (input.readNextLine(scratch, read)) {
    EXPECT_EQ(read.text(), line);
    if (read.data() != scratch.view().data()) continue;
    if (storage == nullptr) storage = read.data();
    EXPECT_EQ(read.data(), storage);
    ++gathered;
  }
  EXPECT_GE(gathered, 3u);
}

TEST_F(ReadingTest, ALineEndingInLfRunsIntoTheNextOnReading) {
  {
    TextFiles files;
    files.openOutput("OUT", 2);
    files.writeLine(2, "text\n");
    files.writeLine(2, "B");
  }
  TextFiles files;
  files.openInput("OUT", 1);
  EXPECT_EQ(readAllLines(files, 1), (std::vector<Text>{"text\n\r\nB"}));
}

// ----- the LF line mode: a line ends at LF, a CR right before it belongs to the line end -----

namespace lf_mode {

constexpr std::size_t kLongestLine = 32766;

class LfReading : public InTempDirectory, public testing::WithParamInterface<ReadCase> {};

TEST_P(LfReading, GivesTheExpectedLinesThenTheEnd) {
  writeFile("in.txt", GetParam().content);
  TextFiles files;
  files.setLineMode(LineMode::kLf);
  files.openInput("in.txt", 1);
  EXPECT_EQ(readAllLines(files, 1), GetParam().lines);
  EXPECT_EQ(referenceLines(GetParam().content, true), GetParam().lines);
  EXPECT_EQ(nextLineOf(files, 1), std::nullopt);
}

// The same lines copied from one buffer to the other as read, each with its LF.
TEST_P(LfReading, GivesTheSameLinesCopiedAsRead) {
  writeFile("in.txt", GetParam().content);
  std::string written;
  for (const Text& line : GetParam().lines) written += line + "\n";
  {
    TextFiles files;
    files.setLineMode(LineMode::kLf);
    files.openInput("in.txt", 1);
    files.openOutput("out.txt", 2);
    EXPECT_EQ(pumpAllLines(files, 1, 2, true), static_cast<std::int64_t>(GetParam().lines.size()));
  }
  EXPECT_EQ(readFile("out.txt"), written);
}

// A line that ends right at a block edge behind filler lines, and the longest line there may be.
const std::string kNearEdge(100, 'x');
const std::size_t kToEdge = kBlock - 1 - kNearEdge.size();
const std::string kLongestRead(32766, 'y');

INSTANTIATE_TEST_SUITE_P(
    Cases, LfReading,
    testing::Values(
        ReadCase{"LfEndsLines", "AB\nC\n", {"AB", "C"}},
        ReadCase{"CrLfEndsLinesToo", "AB\r\nC\r\n", {"AB", "C"}},
        ReadCase{"LoneCrIsData", "A\rB\nC\r", {"A\rB", "C\r"}},
        ReadCase{"OnlyTheCrRightBeforeTheLfIsTaken", "A\r\r\nB", {"A\r", "B"}},
        ReadCase{"CrAfterLfStartsTheNextLine", "A\n\rB\n", {"A", "\rB"}},
        ReadCase{"EmptyLines", "\n\r\n\n", {"", "", ""}},
        ReadCase{"LowBytesThatAreNoControlStay",
                 "\tA\x01\x19\r\n\f\nno\tcontrol\tbut\ttabs\tin\tforty\n",
                 {"\tA\x01\x19", "\f", "no\tcontrol\tbut\ttabs\tin\tforty"}},
        ReadCase{"LastLineWithoutLineEnd", "A\nlast", {"A", "last"}},
        ReadCase{"ZeroIsDropped", bytes("A\0B\n\0", 5), {"AB", ""}},
        ReadCase{"ZeroBetweenCrAndLfKeepsTheCr", bytes("A\r\0\nB", 5), {"A\r", "B"}},
        ReadCase{"CtrlZEndsTheData",
                 "AB\n\x1a"
                 "CD\n",
                 {"AB"}},
        ReadCase{"CtrlZAfterACr", "A\r\x1a\n", {"A\r"}},
        afterFiller("CrLfAcrossTheBlockEdge", kToEdge, kNearEdge + "\r\nB", {kNearEdge, "B"}),
        afterFiller("CrAtTheBlockEdgeBeforeData", kToEdge, kNearEdge + "\rB\n",
                    {kNearEdge + "\rB"}),
        afterFiller("CrAtTheBlockEdgeBeforeAZero", kToEdge, kNearEdge + bytes("\r\0\nB", 4),
                    {kNearEdge + "\r", "B"}),
        afterFiller("CrAtTheBlockEdgeThenTheEnd", kToEdge, kNearEdge + "\r", {kNearEdge + "\r"}),
        afterFiller("CrAtTheBlockEdgeThenCtrlZ", kToEdge, kNearEdge + "\r\x1a", {kNearEdge + "\r"}),
        afterFiller("CrAtTheEdgeOfAnEmptyPiece", kToEdge - 1, kNearEdge + bytes("\0\r\nB", 4),
                    {kNearEdge, "B"}),
        afterFiller("LfAtTheBlockEdge", kToEdge, kNearEdge + "\nB", {kNearEdge, "B"}),
        afterFiller("LfFirstInTheNextBlock", kToEdge + 1, kNearEdge + "\nB", {kNearEdge, "B"}),
        afterFiller("LongestLineAcrossBlockEdges", kBlock - 1000, kLongestRead + "\r\nz",
                    {kLongestRead, "z"}),
        ReadCase{"EmptyFile", "", {}}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.label); });

class LfLineReading : public InTempDirectory {};

// Lines of every kind of LF-mode byte, behind a first line whose length moves them over every
// offset around the first block edge; the reference reader gives the lines, which the copy as
// read writes.
TEST_F(LfLineReading, LinesReadAndCopiedAndTheReferenceAgreeAtEveryBlockOffset) {
  const std::string lines = bytes("\0ab\0cd\0\0efgh\0wx\r\n", 18) + "plain line\n" + "\r\n" +
                            "lone cr\r inside\n" + "cr cr lf\r\r\n" + bytes("x\r\0\n", 4) +
                            "\n\r\n" + bytes("\0\0\n", 3) + bytes("z\0e\0r\0o\0s\r\n", 11);
  std::size_t count = 0;
  for (std::size_t shift = 0; shift <= lines.size() + 2; ++shift) {
    const std::string content = fillerLines(kBlock - lines.size() + shift + 1, "\n") + lines +
                                lines + "\x1a" + "after the end";
    writeFile("a", content);
    const std::vector<Text> expected = referenceLines(content, true);
    std::string written;
    for (const Text& line : expected) written += line + "\n";
    {
      TextFiles files;
      files.setLineMode(LineMode::kLf);
      files.openInput("a", 1);
      ASSERT_EQ(readAllLines(files, 1), expected) << "shift " << shift;
      files.closeFiles({1});
      files.openInput("a", 1);
      files.openOutput("copied", 2);
      pumpAllLines(files, 1, 2, true);
      files.completeOutput(2);
    }
    ASSERT_EQ(readFile("copied"), written) << "shift " << shift;
    count += expected.size();
  }
  EXPECT_GT(count, 1000u);
}

struct LimitCase {
  const char* label;
  std::string content;
  bool refused;
};

void PrintTo(const LimitCase& c, std::ostream* out) {
  *out << c.label;
}

class LfLineLimit : public InTempDirectory, public testing::WithParamInterface<LimitCase> {};

// The line limit is the same as in the CR mode, and a CR that belongs to the line end does not
// count towards it, wherever the block edges fall.
TEST_P(LfLineLimit, HoldsAt32766Bytes) {
  writeFile("long", GetParam().content);
  TextFiles files;
  files.setLineMode(LineMode::kLf);
  files.openInput("long", 1);
  std::size_t longest = 0;
  int error = 0;
  for (bool more = true; more && error == 0;) {
    error = errorOf([&] {
      const std::optional<Text> line = nextLineOf(files, 1);
      more = line.has_value();
      if (more) longest = std::max(longest, line->size());
    });
  }
  EXPECT_EQ(error, GetParam().refused ? errors::kIllegalFunctionCall : 0);
  if (!GetParam().refused) {
    EXPECT_EQ(longest, kLongestLine);
  }
}

// "\n" first puts the CR of the long line at the last byte of a block.
const std::string kLongest(kLongestLine, 'a');
INSTANTIATE_TEST_SUITE_P(
    Cases, LfLineLimit,
    testing::Values(LimitCase{"LongestLineWithLf", kLongest + "\n", false},
                    LimitCase{"LongestLineWithCrLf", kLongest + "\r\n", false},
                    LimitCase{"LongestLineWithCrLfAcrossTheEdge", "\n" + kLongest + "\r\nb", false},
                    LimitCase{"LongestLineAtTheEnd", kLongest, false},
                    LimitCase{"OneByteMore", kLongest + "a\n", true},
                    LimitCase{"ACrOfDataIsOneByteMore", kLongest + "\r\r\n", true},
                    LimitCase{"ACrOfDataAtTheEdgeIsOneByteMore", "\n" + kLongest + "\rb\n", true},
                    LimitCase{"ACrOfDataLastIsOneByteMore", "\n" + kLongest + "\r", true}),
    [](const testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.label); });

// ----- LF bytes met in the CR mode -----

struct LfFactCase {
  const char* label;
  std::string content;
  bool lfWithoutCrLineEnd;
};

void PrintTo(const LfFactCase& c, std::ostream* out) {
  *out << c.label;
}

class LfFacts : public InTempDirectory, public testing::WithParamInterface<LfFactCase> {};

TEST_P(LfFacts, TellAUnixTextFileReadAsOneLine) {
  writeFile("in", GetParam().content);
  TextFiles files;
  files.openInput("in", 1);
  EXPECT_FALSE(files.readLfWithoutCrLineEnd(1));
  readAllLines(files, 1);
  EXPECT_EQ(files.readLfWithoutCrLineEnd(1), GetParam().lfWithoutCrLineEnd);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LfFacts,
    testing::Values(LfFactCase{"UnixText", "a\nb\nc\n", true},
                    LfFactCase{"UnixTextWithoutFinalLf", "a\nb", true},
                    LfFactCase{"LfThenCrIsOneLine", "a\n\rb", true},
                    LfFactCase{"UnixTextCutByCtrlZ", "a\nb\x1a\rc\r", true},
                    LfFactCase{"DosText", "a\r\nb\r\n", false},
                    LfFactCase{"DosTextWithAnLfInside", "a\nb\r\nc\r\n", false},
                    LfFactCase{"LfAfterTheFirstCrEnd", "a\rb\nc", false},
                    LfFactCase{"OneLineEndingInCr", "a\nb\r", false},
                    LfFactCase{"NoLfAtAll", "plain text", false}, LfFactCase{"Empty", "", false}),
    [](const testing::TestParamInfo<LfFactCase>& info) { return std::string(info.param.label); });

TEST_F(LfLineReading, FactsHoldWhenTheLineIsTooLongToRead) {
  std::string unixText;
  while (unixText.size() <= kLongestLine) unixText += "a line of unix text\n";
  writeFile("gpl.txt", unixText);
  writeFile("dos.txt", "first\r\n" + unixText);
  TextFiles files;
  files.openInput("gpl.txt", 1);
  files.openInput("dos.txt", 2);
  EXPECT_EQ(errorOf([&] { nextLineOf(files, 1); }), errors::kIllegalFunctionCall);
  EXPECT_TRUE(files.readLfWithoutCrLineEnd(1));
  nextLineOf(files, 2);
  EXPECT_EQ(errorOf([&] { nextLineOf(files, 2); }), errors::kIllegalFunctionCall);
  EXPECT_FALSE(files.readLfWithoutCrLineEnd(2));
}

TEST_F(LfLineReading, FactsAreOnlyForInputsReadInTheCrMode) {
  writeFile("in", "a\nb\n");
  TextFiles files;
  files.setLineMode(LineMode::kLf);
  files.openInput("in", 1);
  files.openOutput("out", 2);
  readAllLines(files, 1);
  EXPECT_FALSE(files.readLfWithoutCrLineEnd(1));
  EXPECT_FALSE(files.readLfWithoutCrLineEnd(2));
  EXPECT_FALSE(files.readLfWithoutCrLineEnd(3));
}

}  // namespace lf_mode

}  // namespace
}  // namespace kroma
