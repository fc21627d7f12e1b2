// The LF line mode of the text files: reading Unix text (a line ends at LF, a CR right before it
// belongs to the line end), writing LF line ends, the strip run's temporary file keeping its
// lines exactly, and the facts the reader keeps about LF bytes met in the CR mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "file_test_support.h"
#include "files/line_buffer.h"
#include "files/text_files.h"
#include "read_lines.h"

namespace kroma {
namespace {

using testing_support::afterFiller;
using testing_support::errorOf;
using testing_support::fillerLines;
using testing_support::InTempDirectory;
using testing_support::readAllLines;
using testing_support::readAllLinesAsPieces;
using testing_support::ReadCase;
using testing_support::readFile;
using testing_support::readLineView;
using testing_support::referenceLines;
using testing_support::writeFile;

constexpr std::size_t kBlock = kroma::kFileBufferSize;
constexpr std::size_t kLongestLine = 32766;

std::string bytes(const char* text, std::size_t size) {
  return std::string(text, size);
}

// ----- reading -----

class LfReading : public InTempDirectory, public testing::WithParamInterface<ReadCase> {};

TEST_P(LfReading, GivesTheExpectedLinesThenTheEnd) {
  writeFile("in.txt", GetParam().content);
  TextFiles files;
  files.setLineMode(LineMode::kLf);
  files.openInput("in.txt", 1);
  EXPECT_EQ(readAllLines(files, 1), GetParam().lines);
  EXPECT_EQ(referenceLines(GetParam().content, true), GetParam().lines);
  Text scratch;
  EXPECT_EQ(errorOf([&] { readLineView(files, 1, scratch); }), errors::kInputPastEndOfFile);
}

// The same lines come as pieces, with one place or several.
TEST_P(LfReading, GivesTheSameLinesAsPieces) {
  writeFile("in.txt", GetParam().content);
  for (std::size_t slots : {1u, 3u}) {
    TextFiles files;
    files.setLineMode(LineMode::kLf);
    files.openInput("in.txt", 1);
    Text scratch;
    EXPECT_EQ(readAllLinesAsPieces(files, 1, slots, scratch), GetParam().lines)
        << slots << " slots";
  }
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

class LfLines : public InTempDirectory {};

// Lines of every kind of LF-mode byte, behind a first line whose length moves them over every
// offset around the first block edge; the reference reader gives the lines.
TEST_F(LfLines, PiecesAndTheReferenceAgreeAtEveryBlockOffset) {
  const std::string lines = bytes("\0ab\0cd\0\0efgh\0wx\r\n", 18) + "plain line\n" + "\r\n" +
                            "lone cr\r inside\n" + "cr cr lf\r\r\n" + bytes("x\r\0\n", 4) +
                            "\n\r\n" + bytes("\0\0\n", 3) + bytes("z\0e\0r\0o\0s\r\n", 11);
  std::size_t count = 0;
  for (std::size_t shift = 0; shift <= lines.size() + 2; ++shift) {
    const std::string content = fillerLines(kBlock - lines.size() + shift + 1, "\n") + lines +
                                lines + "\x1a" + "after the end";
    writeFile("a", content);
    TextFiles files;
    files.setLineMode(LineMode::kLf);
    files.openInput("a", 1);
    std::array<std::string_view, 3> room;
    Text scratch;
    for (const Text& expected : referenceLines(content, true)) {
      ASSERT_FALSE(files.atEnd(1));
      Text joined;
      for (std::string_view piece : files.readLine(1, scratch, room)) joined += piece;
      ASSERT_EQ(joined, expected) << "shift " << shift << ", line " << count;
      ++count;
    }
    EXPECT_TRUE(files.atEnd(1));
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
  Text scratch;
  std::size_t longest = 0;
  int error = 0;
  while (error == 0 && !files.atEnd(1))
    error = errorOf([&] { longest = std::max(longest, readLineView(files, 1, scratch).size()); });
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

// ----- writing -----

TEST_F(LfLines, AreWrittenWithLfAloneWhateverTheyHold) {
  {
    TextFiles files;
    files.setLineMode(LineMode::kLf);
    files.openOutput("out", 2);
    files.writeLine(2, "A");
    files.writeLine(2, "");
    files.writeLine(2, "ends in cr\r");
    const std::string_view pieces[] = {"pie", "", "ces"};
    files.writeLine(2, pieces);
    char* room = files.lineOutput(2).lineRoom(4).data();
    ASSERT_NE(room, nullptr);
    room[0] = 'r';
    files.lineOutput(2).endLineIn(1);
    files.closeFiles({2});
  }
  EXPECT_EQ(readFile("out"), "A\n\nends in cr\r\npieces\nr\n");
}

// Lines of many lengths, through the room of the buffer and through writeLine, cross the block
// edges in every way; both give the same bytes, and each line is read back as it was.
TEST_F(LfLines, WrittenAcrossBlockEdgesAreReadBackAsTheyWere) {
  std::vector<Text> lines;
  std::string expected;
  for (std::size_t i = 0; i < 3000; ++i) {
    lines.push_back(std::string(i % 37, static_cast<char>('a' + i % 26)) +
                    (i % 7 == 0 ? std::string(i % 3000, 'L') : ""));
    expected += lines.back() + "\n";
  }
  {
    TextFiles files;
    files.setLineMode(LineMode::kLf);
    files.openOutput("room", 1);
    files.openOutput("written", 2);
    for (const Text& line : lines) {
      if (char* room = files.lineOutput(1).lineRoom(line.size()).data(); room != nullptr) {
        line.copy(room, line.size());
        files.lineOutput(1).endLineIn(line.size());
      } else {
        files.writeLine(1, line);
      }
      files.writeLine(2, line);
    }
    files.closeFiles({});
  }
  EXPECT_EQ(readFile("room"), expected);
  EXPECT_EQ(readFile("written"), expected);
  TextFiles files;
  files.setLineMode(LineMode::kLf);
  files.openInput("room", 1);
  EXPECT_EQ(readAllLines(files, 1), lines);
}

// The strip run's temporary file is written and read back in the LF mode: its lines come back
// exactly, a last CR included, where an ordinary output line ending in CR reads as CR LF.
TEST_F(LfLines, TheTemporaryFileGivesBackEveryLineAsWritten) {
  std::vector<Text> lines = {"plain",    "ends in cr\r", "",           "\r",
                             "\rstarts", "cr\rinside",   "two crs\r\r"};
  // Lines ending in CR of lengths that put their CR, zero byte and LF on every side of an edge.
  for (std::size_t i = 0; i < kBlock / 500; ++i)
    lines.push_back(std::string(450 + i % 7, 'e') + "\r");
  TextFiles files;
  files.setLineMode(LineMode::kLf);
  files.openTemporary(2);
  for (int round = 0; round < 2; ++round) {
    for (const Text& line : lines) {
      if (char* room = round == 0 ? files.lineOutput(2).lineRoom(line.size()).data() : nullptr;
          room != nullptr) {
        line.copy(room, line.size());
        files.lineOutput(2).endLineIn(line.size());
      } else {
        files.writeLine(2, line);
      }
    }
  }
  files.readBack(2);
  std::vector<Text> expected = lines;
  expected.insert(expected.end(), lines.begin(), lines.end());
  EXPECT_EQ(readAllLines(files, 2), expected);
}

TEST_F(LfLines, TheModeHoldsForTheFilesOpenedAfterIt) {
  writeFile("in", "a\r\nb\n");
  TextFiles files;
  files.openInput("in", 1);
  files.openOutput("cr-out", 3);
  files.setLineMode(LineMode::kLf);
  files.openInput("in", 2);
  files.openOutput("lf-out", 4);
  EXPECT_EQ(readAllLines(files, 1), (std::vector<Text>{"a", "b\n"}));
  EXPECT_EQ(readAllLines(files, 2), (std::vector<Text>{"a", "b"}));
  files.writeLine(3, "x");
  files.writeLine(4, "x");
  files.closeFiles({});
  EXPECT_EQ(readFile("cr-out"), "x\r\n");
  EXPECT_EQ(readFile("lf-out"), "x\n");
}

class RecordingConsole : public ConsoleDevice {
 public:
  void showOnScreen(std::string_view bytes) override { screen += bytes; }
  bool writeRawOutput(std::string_view bytes) override {
    console += bytes;
    return true;
  }
  std::string screen;
  std::string console;
};

TEST_F(LfLines, ReachTheScreenAndTheConsoleWithLfAlone) {
  RecordingConsole console;
  TextFiles files(&console);
  files.setLineMode(LineMode::kLf);
  files.openOutput("SCRN:", 2);
  files.openOutput("CONS:", 3);
  files.writeLine(2, "shown");
  files.writeLine(3, std::string(kBlock, 'r'));
  EXPECT_EQ(console.screen, "shown\n");
  EXPECT_EQ(console.console, std::string(kBlock, 'r') + "\n");
}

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

TEST_F(LfLines, FactsHoldWhenTheLineIsTooLongToRead) {
  std::string unixText;
  while (unixText.size() <= kLongestLine) unixText += "a line of unix text\n";
  writeFile("gpl.txt", unixText);
  writeFile("dos.txt", "first\r\n" + unixText);
  TextFiles files;
  files.openInput("gpl.txt", 1);
  files.openInput("dos.txt", 2);
  Text scratch;
  EXPECT_EQ(errorOf([&] { readLineView(files, 1, scratch); }), errors::kIllegalFunctionCall);
  EXPECT_TRUE(files.readLfWithoutCrLineEnd(1));
  readLineView(files, 2, scratch);
  EXPECT_EQ(errorOf([&] { readLineView(files, 2, scratch); }), errors::kIllegalFunctionCall);
  EXPECT_FALSE(files.readLfWithoutCrLineEnd(2));
}

TEST_F(LfLines, FactsAreOnlyForInputsReadInTheCrMode) {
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

}  // namespace
}  // namespace kroma
