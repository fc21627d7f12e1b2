#include "files/text_files.h"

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
#include "read_lines.h"
#include "support/open_files.h"

namespace kroma {
namespace {

using testing_support::errorOf;
using testing_support::exists;
using testing_support::InTempDirectory;
using testing_support::isOpen;
using testing_support::pumpAllLines;
using testing_support::readAllLines;
using testing_support::readAllLinesAsPieces;
using testing_support::readAllLinesAsPumped;
using testing_support::ReadCase;
using testing_support::readFile;
using testing_support::readLineView;
using testing_support::referenceLines;
using testing_support::StandardInputFrom;
using testing_support::writeFile;

constexpr std::size_t kBlock = 8192;

std::string bytes(const char* text, std::size_t size) {
  return std::string(text, size);
}

// The next line, read as one view and copied.
Text readLineOf(TextFiles& files, int number) {
  Text scratch;
  return Text(readLineView(files, number, scratch));
}

// ----- the line format of read files -----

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
        ReadCase{"CrLfAcrossTheBlockEdge",
                 std::string(kBlock - 1, 'x') + "\r\nB",
                 {std::string(kBlock - 1, 'x'), "B"}},
        ReadCase{"LfCrAcrossTheBlockEdge",
                 std::string(kBlock - 1, 'x') + "\n\rB",
                 {std::string(kBlock - 1, 'x') + "\n\rB"}},
        ReadCase{"CtrlZAtTheBlockEdge",
                 std::string(kBlock, 'x') + "\x1a"
                                            "B",
                 {std::string(kBlock, 'x')}},
        ReadCase{"LineOverThreeBlocks",
                 std::string(3 * kBlock + 5, 'y') + "\r\nz",
                 {std::string(3 * kBlock + 5, 'y'), "z"}}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.label); });

// Pieces read the same lines too, whether they come as spans or whole, and with one place only.
TEST_P(ReadingRules, GiveTheSameLinesAsPieces) {
  writeFile("in.txt", GetParam().content);
  for (std::size_t places : {1u, 2u, 32u}) {
    TextFiles files;
    files.openInput("IN.TXT", 1);
    Text scratch;
    EXPECT_EQ(readAllLinesAsPieces(files, 1, places, scratch), GetParam().lines)
        << places << " places";
    std::vector<std::string_view> room(places);
    EXPECT_EQ(errorOf([&] { files.readLine(1, scratch, room); }), errors::kInputPastEndOfFile);
  }
}

class TextFilesTest : public InTempDirectory {};

// Lines of every kind of line byte, each behind a first line whose length moves it over every
// offset around the first block edge, so every case of a line lying whole in the buffer or
// across its edge comes up; the reference reader gives the lines. Pieces never hold a zero byte.
TEST_F(TextFilesTest, PiecesAndTheReferenceAgreeAtEveryBlockOffset) {
  const std::string lines = bytes("\0ab\0cd\0\0efghijklmnopqrstuv\0wx\r\n", 31) +
                            "plain line of text\r\n" + "\r\n" + "lone cr\r" + "lf\ninside\r\n" +
                            bytes("\0\0\r\n", 4) + "lf then cr\n\rtail\r\n" + bytes("x\0\r", 3) +
                            "cr cr lf\r\r\n" + bytes("\0\n\0\r\0\n", 6) +
                            bytes("many\0z\0e\0r\0o\0s\0i\0n\0a\0l\0i\0n\0e\r\n", 28);
  std::size_t count = 0;
  for (std::size_t shift = 0; shift <= lines.size() + 2; ++shift) {
    const std::string content = std::string(kBlock - lines.size() + shift, 'p') + "\r\n" + lines +
                                lines + "\x1a" + "after the end";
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
TEST_F(TextFilesTest, CopiedLinesAreTheLinesReadAndWrittenAtEveryOffset) {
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
      const std::string content = std::string(kBlock - 24 + shift, 'p') + "\r\n" + lines + lines;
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

TEST_F(TextFilesTest, ReadLineNeedsAPlaceAndAnInput) {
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
TEST_F(TextFilesTest, ViewsAndTheReferenceAgreeAtEveryBlockOffset) {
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

TEST_F(TextFilesTest, ALineWrittenInPiecesIsTheLineOfThePiecesTogether) {
  const std::string_view pieces[] = {"\x1b[1;32;40m", "", std::string_view("a\0b", 3), "\r\n",
                                     std::string_view{}};
  const std::string joined = std::string("\x1b[1;32;40m") + bytes("a\0b", 3) + "\r\n";
  TextFiles files;
  files.openOutput("PIECES", 1);
  files.openOutput("JOINED", 2);
  // Enough lines to cross several block edges in different places of a line.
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

TEST_F(TextFilesTest, AFileOfOneZeroIsNotAtItsEndUntilItsEmptyLineIsRead) {
  writeFile("zero", bytes("\0", 1));
  TextFiles files;
  files.openInput("ZERO", 1);
  EXPECT_FALSE(files.atEnd(1));
  EXPECT_EQ(readLineOf(files, 1), "");
  EXPECT_TRUE(files.atEnd(1));
}

TEST_F(TextFilesTest, ReadsTheMixedLineEndsFixture) {
  std::string fixture = std::string(KROMA_SOURCE_DIR) + "/tests/files/fixtures/mixed_line_ends.txt";
  TextFiles files;
  files.openInput(fixture, 1);
  EXPECT_EQ(readAllLines(files, 1),
            (std::vector<Text>{"dos line", "mac line", "unix\nrun\n\rtogether", "", "tail"}));
}

TEST_F(TextFilesTest, ReadsALineOf32766BytesAndRefusesOneOf32767) {
  writeFile("long", std::string(32766, 'a') + "\r\n" + std::string(32767, 'b') + "\r\n");
  TextFiles files;
  files.openInput("LONG", 1);
  EXPECT_EQ(readLineOf(files, 1).size(), 32766u);
  EXPECT_EQ(errorOf([&] { readLineOf(files, 1); }), errors::kIllegalFunctionCall);
}

TEST_F(TextFilesTest, ALongLineOfLfsIsRefusedToo) {
  writeFile("long", "A" + std::string(32766, '\n'));
  TextFiles files;
  files.openInput("LONG", 1);
  EXPECT_EQ(errorOf([&] { readLineOf(files, 1); }), errors::kIllegalFunctionCall);
}

// Lines that run across block edges are gathered in scratch, which keeps its storage.
TEST_F(TextFilesTest, ReadLineKeepsTheStorageOfItsScratch) {
  const std::string line(3000, 'g');
  std::string content;
  for (int i = 0; i < 12; ++i) content += line + "\r\n";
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

// ----- writing -----

TEST_F(TextFilesTest, WritesEveryByteUnchangedThenCrLf) {
  const std::string awkward = bytes("\0\x1a\xff\x1b[31m", 8);
  {
    TextFiles files;
    files.openOutput("OUT", 2);
    files.writeLine(2, awkward);
    files.writeLine(2, "");
    files.writeLine(2, "ends in lf\n");
    files.writeLine(2, "B");
    files.closeFiles({2});
  }
  EXPECT_EQ(readFile("OUT"), awkward + "\r\n\r\nends in lf\n\r\nB\r\n");

  TextFiles files;
  files.openInput("out", 1);
  // The zero is lost and the byte 26 ends the data.
  EXPECT_EQ(readLineOf(files, 1), "");
  EXPECT_TRUE(files.atEnd(1));
}

TEST_F(TextFilesTest, ALineEndingInLfRunsIntoTheNextOnReading) {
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

TEST_F(TextFilesTest, AnExistingOutputKeepsItsBytesUntilTheFirstBlockIsWritten) {
  const std::string old(20000, 'o');
  writeFile("out", old);
  TextFiles files;
  files.openOutput("OUT", 2, "out");
  const std::string line(1000, 'n');
  for (int i = 0; i < 8; ++i) files.writeLine(2, line);  // 8016 bytes: still in the buffer
  EXPECT_EQ(readFile("out"), old);
  files.writeLine(2, line);  // passes 8192: the first block goes out
  EXPECT_EQ(readFile("out").size(), kBlock);
  files.closeFiles({2});
  std::string expected;
  for (int i = 0; i < 9; ++i) expected += line + "\r\n";
  EXPECT_EQ(readFile("out"), expected);
}

TEST_F(TextFilesTest, AnExistingOutputOpenedAndClosedIsEmpty) {
  writeFile("out", "old bytes\r\n");
  TextFiles files;
  files.openOutput("OUT", 2, "out");
  EXPECT_EQ(readFile("out"), "old bytes\r\n");
  files.closeFiles({});
  EXPECT_EQ(readFile("out"), "");
  EXPECT_FALSE(isOpen(files, 2));
}

TEST_F(TextFilesTest, DestructionWritesOutWhatIsBuffered) {
  {
    TextFiles files;
    files.openOutput("OUT", 3);
    files.writeLine(3, "kept");
  }
  EXPECT_EQ(readFile("OUT"), "kept\r\n");
}

// ----- names -----

TEST_F(TextFilesTest, UpperCasedNamesFindLowerAndMixedCaseFiles) {
  ASSERT_EQ(mkdir("Data", 0755), 0);
  writeFile("Data/report.txt", "found\r\n");
  TextFiles files;
  files.openInput("DATA/REPORT.TXT", 1);
  EXPECT_EQ(readLineOf(files, 1), "found");
}

TEST_F(TextFilesTest, TheTypedSpellingWinsWhenTwoEntriesDifferOnlyInCase) {
  writeFile("a.txt", "lower\r\n");
  writeFile("A.TXT", "upper\r\n");
  TextFiles files;
  files.openInput("A.TXT", 1, "a.txt");
  files.openInput("A.TXT", 2, "A.TXT");
  files.openInput("A.TXT", 3, "A.txt");  // neither: the first in byte order
  EXPECT_EQ(readLineOf(files, 1), "lower");
  EXPECT_EQ(readLineOf(files, 2), "upper");
  EXPECT_EQ(readLineOf(files, 3), "upper");
}

// The output file is the entry spelled as typed or a new one in that spelling: on Linux an entry
// that differs only in case is another file, and it keeps its bytes. Directories are still found
// in any case.
TEST_F(TextFilesTest, AnOutputIsTheEntrySpelledAsTypedOrANewOne) {
  writeFile("Keep.txt", "keep me\r\n");
  writeFile("same.txt", "old\r\n");
  ASSERT_EQ(mkdir("Data", 0755), 0);
  writeFile("Data/Other.txt", "other\r\n");
  TextFiles files;
  files.openOutput("KEEP.TXT", 2, "keep.TXT");
  files.openOutput("SAME.TXT", 3, "same.txt");
  files.openOutput("DATA/OTHER.TXT", 4, "data/other.TXT");
  files.openOutput("NEW.TXT", 5, "New.txt");
  for (int number : {2, 3, 4, 5}) files.writeLine(number, "new");
  files.closeFiles({});
  EXPECT_EQ(readFile("Keep.txt"), "keep me\r\n");
  EXPECT_EQ(readFile("keep.TXT"), "new\r\n");
  EXPECT_EQ(readFile("same.txt"), "new\r\n");
  EXPECT_EQ(readFile("Data/Other.txt"), "other\r\n");
  EXPECT_EQ(readFile("Data/other.TXT"), "new\r\n");
  EXPECT_EQ(readFile("New.txt"), "new\r\n");
  EXPECT_FALSE(exists("NEW.TXT"));
}

// The input's name in other case still names the open input (error 55), unless the spelling as
// typed is an entry of its own, which is another file.
TEST_F(TextFilesTest, AnOutputNamingTheOpenInputInOtherCaseIsRefused) {
  writeFile("in.txt", "input\r\n");
  TextFiles files;
  files.openInput("IN.TXT", 1, "in.txt");
  EXPECT_EQ(errorOf([&] { files.openOutput("IN.TXT", 2, "IN.TXT"); }), errors::kFileAlreadyOpen);
  EXPECT_FALSE(exists("IN.TXT"));
  writeFile("IN.TXT", "another file\r\n");
  files.openOutput("IN.TXT", 2, "IN.TXT");
  files.writeLine(2, "output");
  files.closeFiles({});
  EXPECT_EQ(readFile("in.txt"), "input\r\n");
  EXPECT_EQ(readFile("IN.TXT"), "output\r\n");
}

// ----- the same file is never an output while it is open -----

struct SameFileCase {
  const char* label;
  std::function<void()> link;  // makes "other" name in.txt in some way
  const char* outputName;
};

void PrintTo(const SameFileCase& c, std::ostream* out) {
  *out << c.label;
}

class SameFile : public InTempDirectory, public testing::WithParamInterface<SameFileCase> {};

TEST_P(SameFile, IsRefusedAsOutputAndTheInputStaysWhole) {
  ASSERT_EQ(mkdir("sub", 0755), 0);
  writeFile("in.txt", "input line\r\n");
  GetParam().link();
  TextFiles files;
  files.openInput("IN.TXT", 1, "in.txt");
  EXPECT_EQ(errorOf([&] { files.openOutput(GetParam().outputName, 2); }), errors::kFileAlreadyOpen);
  EXPECT_FALSE(isOpen(files, 2));
  files.closeFiles({});
  EXPECT_EQ(readFile("in.txt"), "input line\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SameFile,
    testing::Values(
        SameFileCase{"SameName", [] {}, "IN.TXT"},
        SameFileCase{"DotComponents", [] {}, "./SUB/../IN.TXT"},
        SameFileCase{"SymbolicLink", [] { ASSERT_EQ(symlink("in.txt", "other"), 0); }, "OTHER"},
        SameFileCase{"LinkInAnotherDirectory",
                     [] { ASSERT_EQ(symlink("../in.txt", "sub/other"), 0); }, "SUB/OTHER"},
        SameFileCase{"HardLink", [] { ASSERT_EQ(link("in.txt", "other"), 0); }, "OTHER"}),
    [](const testing::TestParamInfo<SameFileCase>& info) { return std::string(info.param.label); });

// ----- errors -----

struct ErrorCase {
  const char* label;
  std::function<void(TextFiles&)> action;
  int error;
};

void PrintTo(const ErrorCase& c, std::ostream* out) {
  *out << c.label;
}

class FileErrors : public InTempDirectory, public testing::WithParamInterface<ErrorCase> {
 protected:
  void SetUp() override {
    InTempDirectory::SetUp();
    writeFile("in.txt", "line\r\n");
    ASSERT_EQ(mkdir("dir", 0755), 0);
  }
};

TEST_P(FileErrors, RaiseTheirNumber) {
  TextFiles files;
  EXPECT_EQ(errorOf([&] { GetParam().action(files); }), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileErrors,
    testing::Values(
        ErrorCase{"EmptyName", [](TextFiles& f) { f.openInput("", 1); }, 52},
        ErrorCase{"EmptyNameBeforeBadNumber", [](TextFiles& f) { f.openOutput("", 0); }, 52},
        ErrorCase{"NumberZero", [](TextFiles& f) { f.openInput("IN.TXT", 0); }, 52},
        ErrorCase{"Number256", [](TextFiles& f) { f.openOutput("OUT", 256); }, 52},
        ErrorCase{"BadNameBeforeBadNumber", [](TextFiles& f) { f.openInput("A*", 0); }, 64},
        ErrorCase{"NumberOpen",
                  [](TextFiles& f) {
                    f.openInput("IN.TXT", 1);
                    f.openOutput("OUT", 1);
                  },
                  55},
        ErrorCase{"StarInName", [](TextFiles& f) { f.openInput("IN.*", 1); }, 64},
        ErrorCase{"QuestionMarkInName", [](TextFiles& f) { f.openOutput("OUT?", 2); }, 64},
        ErrorCase{"ControlByteInName", [](TextFiles& f) { f.openOutput("OUT\x01", 2); }, 64},
        ErrorCase{"QuoteInName", [](TextFiles& f) { f.openOutput("\"OUT\"", 2); }, 64},
        ErrorCase{"DotDotAboveRoot", [](TextFiles& f) { f.openInput("/../IN.TXT", 1); }, 64},
        ErrorCase{"MissingFile", [](TextFiles& f) { f.openInput("NONE.TXT", 1); }, 53},
        ErrorCase{"MissingDirectoryForInput", [](TextFiles& f) { f.openInput("NODIR/X", 1); }, 76},
        ErrorCase{"MissingDirectoryForOutput", [](TextFiles& f) { f.openOutput("NODIR/X", 2); },
                  76},
        ErrorCase{"FileUsedAsDirectory", [](TextFiles& f) { f.openInput("IN.TXT/X", 1); }, 76},
        ErrorCase{"DirectoryAsInput", [](TextFiles& f) { f.openInput("DIR", 1); }, 75},
        ErrorCase{"DirectoryAsOutput", [](TextFiles& f) { f.openOutput("DIR", 2, "dir"); }, 75},
        ErrorCase{"KeyboardAsOutput", [](TextFiles& f) { f.openOutput("KYBD:", 2); }, 54},
        ErrorCase{"ScreenAsInput", [](TextFiles& f) { f.openInput("SCRN:", 1); }, 54},
        ErrorCase{"ConsoleAsInput", [](TextFiles& f) { f.openInput("cons:", 1); }, 54},
        ErrorCase{"PrinterAsInput", [](TextFiles& f) { f.openInput("LPT2:", 1); }, 54},
        ErrorCase{"PipeAsInput", [](TextFiles& f) { f.openInput("PIPE:", 1); }, 68},
        ErrorCase{"PipeAsOutput", [](TextFiles& f) { f.openOutput("pipe:x", 2); }, 68},
        ErrorCase{"ScreenWithoutConsole", [](TextFiles& f) { f.openOutput("SCRN:", 2); }, 68},
        ErrorCase{"DeviceNumberChecked", [](TextFiles& f) { f.openOutput("PIPE:", 0); }, 52},
        ErrorCase{"AtEndNotOpen", [](TextFiles& f) { f.atEnd(1); }, 52},
        ErrorCase{"ReadLineNotOpen", [](TextFiles& f) { readLineOf(f, 7); }, 52},
        ErrorCase{"WriteLineNotOpen", [](TextFiles& f) { f.writeLine(0, "x"); }, 52},
        ErrorCase{"AtEndOnOutput",
                  [](TextFiles& f) {
                    f.openOutput("OUT", 2);
                    f.atEnd(2);
                  },
                  54},
        ErrorCase{"ReadLineOnOutput",
                  [](TextFiles& f) {
                    f.openOutput("OUT", 2);
                    readLineOf(f, 2);
                  },
                  62},
        ErrorCase{"WriteLineOnInput",
                  [](TextFiles& f) {
                    f.openInput("IN.TXT", 1);
                    f.writeLine(1, "x");
                  },
                  54},
        ErrorCase{"DiskFullAtClose",
                  [](TextFiles& f) {
                    f.openOutput("/dev/full", 2);
                    f.writeLine(2, "x");
                    f.closeFiles({2});
                  },
                  61}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.label); });

TEST_F(TextFilesTest, ANumberStaysFreeAfterAFailedOpen) {
  TextFiles files;
  EXPECT_EQ(errorOf([&] { files.openInput("NONE", 1); }), errors::kFileNotFound);
  EXPECT_FALSE(isOpen(files, 1));
  writeFile("none", "");
  files.openInput("NONE", 1);
  EXPECT_TRUE(isOpen(files, 1));
}

TEST_F(TextFilesTest, ADiskFullWriteClosesTheFileAndFreesItsNumber) {
  TextFiles files;
  files.openOutput("/dev/full", 2);
  EXPECT_EQ(errorOf([&] { files.writeLine(2, std::string(kBlock + 10, 'x')); }), errors::kDiskFull);
  EXPECT_FALSE(isOpen(files, 2));
  files.openOutput("OUT", 2);  // the number can be used again
}

TEST_F(TextFilesTest, AReadOnlyFileIsRefusedAsOutput) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  writeFile("ro", "keep");
  ASSERT_EQ(chmod("ro", 0444), 0);
  TextFiles files;
  EXPECT_EQ(errorOf([&] { files.openOutput("RO", 2); }), errors::kPathFileAccessError);
  EXPECT_EQ(readFile("ro"), "keep");
}

// ----- closing -----

TEST_F(TextFilesTest, CloseFilesPassesOverNumbersThatAreNotOpen) {
  writeFile("in", "x");
  TextFiles files;
  files.openInput("IN", 1);
  files.closeFiles({4, 1, 200, 0, 999});
  EXPECT_FALSE(isOpen(files, 1));
  files.closeFiles({});
}

// ----- the temporary file -----

// Plants a file (or a link) under the first exclusive name asked for, as another process
// racing for the same name would. It makes no unnamed files, so the temporary file is named.
class PlantingFileSystem : public PosixFileSystem {
 public:
  explicit PlantingFileSystem(bool plantLink) : plantLink_(plantLink) {}
  int openUnnamedFile(const std::string&) override {
    errno = EOPNOTSUPP;
    return -1;
  }
  int open(const char* path, int flags, mode_t mode) override {
    if ((flags & O_EXCL) && planted_.empty()) {
      planted_ = path;
      if (plantLink_) {
        EXPECT_EQ(symlink("victim", path), 0);
      } else {
        writeFile(path, "another run's bytes");
      }
    }
    return PosixFileSystem::open(path, flags, mode);
  }
  std::string planted_;

 private:
  bool plantLink_;
};

TEST_F(TextFilesTest, TheTemporaryFileNeverTakesOverAnExistingName) {
  for (bool plantLink : {false, true}) {
    writeFile("victim", "victim bytes");
    PlantingFileSystem fileSystem(plantLink);
    TextFiles files(nullptr, &fileSystem);
    files.openTemporary(2);
    files.writeLine(2, "mine");
    files.readBack(2);
    EXPECT_EQ(readLineOf(files, 2), "mine");
    files.closeFiles({});
    ASSERT_FALSE(fileSystem.planted_.empty());
    EXPECT_EQ(readFile("victim"), "victim bytes");
    if (!plantLink) {
      EXPECT_EQ(readFile(fileSystem.planted_), "another run's bytes");
    }
    // Nothing of the run's own is left beside them.
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator("."))
      left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{
                        "victim", std::filesystem::path(fileSystem.planted_).filename().string()}));
    ASSERT_EQ(unlink(fileSystem.planted_.c_str()), 0);
  }
}

TEST_F(TextFilesTest, OpenTemporaryChecksItsNumber) {
  TextFiles files;
  EXPECT_EQ(errorOf([&] { files.openTemporary(0); }), errors::kBadFileNameOrNumber);
  files.openTemporary(2);
  EXPECT_EQ(errorOf([&] { files.openTemporary(2); }), errors::kFileAlreadyOpen);
}

// ----- devices -----

class RecordingConsole : public ConsoleDevice {
 public:
  void showOnScreen(std::string_view bytes) override { screen.emplace_back(bytes); }
  bool writeToConsole(std::string_view bytes) override {
    console.emplace_back(bytes);
    return true;
  }
  std::vector<std::string> screen;
  std::vector<std::string> console;
};

TEST_F(TextFilesTest, ScreenAndConsoleGetEachLineWithCrLfAsItIsWritten) {
  RecordingConsole console;
  TextFiles files(&console);
  files.openOutput("SCRN:", 2);
  files.openOutput("Cons:", 3);
  files.writeLine(2, "on screen");
  files.writeLine(3, "raw");
  EXPECT_EQ(console.screen, (std::vector<std::string>{"on screen\r\n"}));
  EXPECT_EQ(console.console, (std::vector<std::string>{"raw\r\n"}));
  files.writeLine(2, std::string(kBlock + 1, 's'));
  files.closeFiles({});
  ASSERT_EQ(console.screen.size(), 3u);
  EXPECT_EQ(console.screen[1].size(), kBlock);
  EXPECT_EQ(console.screen[2], "s\r\n");
}

// Serves the device files from ordinary files of the test directory, and can make one missing.
class DeviceFileSystem : public PosixFileSystem {
 public:
  int open(const char* path, int flags, mode_t mode) override {
    std::string name = path;
    if (name.rfind("/dev/", 0) != 0) return PosixFileSystem::open(path, flags, mode);
    opened.push_back(name);
    if (name == missing) {
      errno = ENOENT;
      return -1;
    }
    std::string stand_in = "device-" + name.substr(5);
    return PosixFileSystem::open(stand_in.c_str(), flags | O_CREAT, 0600);
  }
  std::vector<std::string> opened;
  std::string missing;
};

TEST_F(TextFilesTest, SerialPortsAndPrintersOpenTheirDeviceFiles) {
  DeviceFileSystem fileSystem;
  writeFile("device-ttyS1", "from the port\r\n");
  TextFiles files(nullptr, &fileSystem);
  files.openOutput("LPT1:", 2);
  files.openOutput("lpt3:", 3);
  files.openOutput("COM1:9600,N,8,1", 4);
  files.openInput("com2:", 5);
  EXPECT_EQ(fileSystem.opened,
            (std::vector<std::string>{"/dev/lp0", "/dev/lp2", "/dev/ttyS0", "/dev/ttyS1"}));
  EXPECT_EQ(readLineOf(files, 5), "from the port");
  files.writeLine(2, "to the printer");
  EXPECT_EQ(errorOf([&] { files.openInput("COM1:", 6); }), errors::kFileAlreadyOpen);
  EXPECT_EQ(errorOf([&] { files.openOutput("COM2:", 7); }), errors::kFileAlreadyOpen);
  files.closeFiles({});
  EXPECT_EQ(readFile("device-lp0"), "to the printer\r\n");
  files.openOutput("COM2:", 7);  // free again once closed
}

TEST_F(TextFilesTest, AMissingDeviceIsUnavailable) {
  DeviceFileSystem fileSystem;
  fileSystem.missing = "/dev/lp1";
  TextFiles files(nullptr, &fileSystem);
  EXPECT_EQ(errorOf([&] { files.openOutput("LPT2:", 2); }), errors::kDeviceUnavailable);
  EXPECT_FALSE(isOpen(files, 2));
}

TEST_F(TextFilesTest, TheKeyboardReadsStandardInputToItsEnd) {
  writeFile("typed", "first\r\nsecond\r\n");
  StandardInputFrom input("typed");
  TextFiles files;
  files.openInput("KYBD:", 1);
  EXPECT_EQ(readAllLines(files, 1), (std::vector<Text>{"first", "second"}));
  EXPECT_TRUE(files.atEnd(1));
  files.closeFiles({1});
  EXPECT_NE(fcntl(STDIN_FILENO, F_GETFD), -1);  // standard input stays open
}

TEST_F(TextFilesTest, AnOutputIsNeverTheFileStandardInputReads) {
  writeFile("typed", "keep me\r\n");
  StandardInputFrom input("typed");
  TextFiles files;
  files.openInput("KYBD:", 1);
  EXPECT_EQ(errorOf([&] { files.openOutput("TYPED", 2); }), errors::kFileAlreadyOpen);
  EXPECT_EQ(readFile("typed"), "keep me\r\n");
}

// ----- the platform seam: blocks, interruptions, failures -----

// Records the calls that reach the platform and fails the ones a test asks for.
class FaultyFileSystem : public PosixFileSystem {
 public:
  ssize_t read(int fd, char* buffer, std::size_t size) override {
    readSizes.push_back(size);
    if (interruptNextRead) {
      interruptNextRead = false;
      errno = EINTR;
      return -1;
    }
    if (readError != 0) {
      errno = readError;
      return -1;
    }
    return PosixFileSystem::read(fd, buffer, size);
  }
  ssize_t write(int fd, const char* bytes, std::size_t size) override {
    writeSizes.push_back(size);
    if (interruptNextWrite) {
      interruptNextWrite = false;
      errno = EINTR;
      return -1;
    }
    if (writeSizes.size() == shortWriteAt) size /= 2;
    return PosixFileSystem::write(fd, bytes, size);
  }
  int close(int fd) override {
    closed.push_back(fd);
    int rc = PosixFileSystem::close(fd);
    if (failClose) {
      errno = EIO;
      return -1;
    }
    return rc;
  }
  std::vector<std::size_t> readSizes;
  std::vector<std::size_t> writeSizes;
  std::vector<int> closed;
  bool interruptNextRead = false;
  bool interruptNextWrite = false;
  int readError = 0;
  std::size_t shortWriteAt = 0;
  bool failClose = false;
};

TEST_F(TextFilesTest, ThePlatformIsReachedInBlocksOfAtMost8192Bytes) {
  FaultyFileSystem fileSystem;
  const std::string line(20000, 'z');
  {
    TextFiles files(nullptr, &fileSystem);
    files.openOutput("OUT", 2);
    files.writeLine(2, line);
    files.closeFiles({2});
    files.openInput("OUT", 1);
    EXPECT_EQ(readLineOf(files, 1), line);
  }
  EXPECT_EQ(fileSystem.writeSizes, (std::vector<std::size_t>{kBlock, kBlock, 20002 - 2 * kBlock}));
  for (std::size_t size : fileSystem.readSizes) EXPECT_EQ(size, kBlock);
}

// A line put into the room of the buffer is the same as one written, and the room is there
// exactly when the line and its CR LF fit into what is left of the block.
TEST_F(TextFilesTest, ALineEndedInTheRoomIsTheLineWritten) {
  FaultyFileSystem fileSystem;
  std::size_t roomy = 0;
  {
    TextFiles files(nullptr, &fileSystem);
    files.openOutput("ROOM", 1);
    files.openOutput("WRITTEN", 2);
    std::size_t used = 0;  // bytes in the block being filled
    for (std::size_t i = 0; i < 3000; ++i) {
      const std::string line = std::string(i % 23, static_cast<char>('a' + i % 26)) +
                               (i % 5 == 0 ? std::string(i % 4000, 'L') : "");
      const std::size_t asked = line.size() + i % 3;  // room asked for may exceed the line
      char* room = files.lineOutput(1).lineRoom(asked).data();
      ASSERT_EQ(room != nullptr, asked + 2 <= kBlock - used) << "line " << i;
      if (room != nullptr) {
        std::memcpy(room, line.data(), line.size());
        files.lineOutput(1).endLineIn(line.size());
        ++roomy;
      } else {
        files.writeLine(1, line);
      }
      files.writeLine(2, line);
      // A full block is written out only when the next byte comes.
      used = (used + line.size() + 1) % kBlock + 1;
    }
    files.closeFiles({});
  }
  EXPECT_EQ(readFile("ROOM"), readFile("WRITTEN"));
  EXPECT_GT(roomy, 2000u);
  for (std::size_t size : fileSystem.writeSizes) EXPECT_LE(size, kBlock);
}

TEST_F(TextFilesTest, TheRoomOfAnOutputIsRefusedForOtherFilesAndLongLines) {
  writeFile("in", "line\r\n");
  TextFiles files;
  files.openInput("IN", 1);
  files.openOutput("OUT", 2);
  EXPECT_EQ(errorOf([&] { files.lineOutput(1).lineRoom(4); }), errors::kBadFileMode);
  EXPECT_EQ(errorOf([&] { files.lineOutput(3).lineRoom(4); }), errors::kBadFileNameOrNumber);
  EXPECT_EQ(errorOf([&] { files.lineOutput(3).endLineIn(0); }), errors::kBadFileNameOrNumber);
  EXPECT_FALSE(files.lineOutput(2).lineRoom(kBlock - 1));
  EXPECT_TRUE(files.lineOutput(2).lineRoom(kBlock - 2));
  EXPECT_EQ(errorOf([&] { files.lineOutput(2).endLineIn(kBlock - 1); }),
            errors::kIllegalFunctionCall);
  files.lineOutput(2).endLineIn(0);
  files.closeFiles({});
  EXPECT_EQ(readFile("OUT"), "\r\n");
}

TEST_F(TextFilesTest, InterruptedCallsAreRetried) {
  FaultyFileSystem fileSystem;
  TextFiles files(nullptr, &fileSystem);
  files.openOutput("OUT", 2);
  files.writeLine(2, "written");
  fileSystem.interruptNextWrite = true;
  files.closeFiles({2});
  files.openInput("OUT", 1);
  fileSystem.interruptNextRead = true;
  EXPECT_EQ(readLineOf(files, 1), "written");
}

TEST_F(TextFilesTest, AShortWriteKeepsWhatWasAcceptedAndRaisesDiskFull) {
  FaultyFileSystem fileSystem;
  fileSystem.shortWriteAt = 2;
  TextFiles files(nullptr, &fileSystem);
  files.openOutput("OUT", 2);
  const std::string line(kBlock - 2, 'a');  // one block per line with its CR LF
  files.writeLine(2, line);
  files.writeLine(2, line);
  EXPECT_EQ(errorOf([&] { files.writeLine(2, line); }), errors::kDiskFull);
  EXPECT_FALSE(isOpen(files, 2));
  EXPECT_EQ(fileSystem.closed.size(), 1u);
  EXPECT_EQ(readFile("OUT"), line + "\r\n" + std::string(kBlock / 2, 'a'));
}

TEST_F(TextFilesTest, AReadErrorIsReportedAndTheFileStaysOpen) {
  writeFile("in", "x\r\n");
  FaultyFileSystem fileSystem;
  fileSystem.readError = EIO;
  TextFiles files(nullptr, &fileSystem);
  files.openInput("IN", 1);
  EXPECT_EQ(errorOf([&] { readLineOf(files, 1); }), errors::kDiskMediaError);
  EXPECT_TRUE(isOpen(files, 1));
}

TEST_F(TextFilesTest, CloseFilesClosesLastListedFirstAndGoesOnAfterAFailure) {
  FaultyFileSystem fileSystem;
  TextFiles files(nullptr, &fileSystem);
  files.openOutput("A", 1);
  files.openOutput("B", 2);
  files.openOutput("C", 3);
  files.writeLine(1, "a");
  files.writeLine(3, "c");
  fileSystem.failClose = true;
  EXPECT_EQ(errorOf([&] { files.closeFiles({1, 2, 3}); }), errors::kDeviceIoError);
  EXPECT_EQ(fileSystem.closed.size(), 3u);
  EXPECT_GT(fileSystem.closed[0], fileSystem.closed[2]);  // C (opened last) went first
  for (int number : {1, 2, 3}) EXPECT_FALSE(isOpen(files, number));
  EXPECT_EQ(readFile("A"), "a\r\n");
  EXPECT_EQ(readFile("C"), "c\r\n");
}

}  // namespace
}  // namespace kroma

namespace kroma {
namespace {

// Refuses every open with one errno.
class RefusingFileSystem : public PosixFileSystem {
 public:
  explicit RefusingFileSystem(int error) : error_(error) {}
  int open(const char*, int, mode_t) override {
    errno = error_;
    return -1;
  }

 private:
  int error_;
};

struct RefusalCase {
  const char* label;
  int platformError;
  int inputError;
  int outputError;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
  *out << c.label;
}

class PlatformRefusals : public InTempDirectory, public testing::WithParamInterface<RefusalCase> {};

TEST_P(PlatformRefusals, MapOntoTheErrorNumbers) {
  writeFile("there", "");
  RefusingFileSystem fileSystem(GetParam().platformError);
  TextFiles files(nullptr, &fileSystem);
  EXPECT_EQ(errorOf([&] { files.openInput("THERE", 1); }), GetParam().inputError);
  EXPECT_EQ(errorOf([&] { files.openOutput("THERE", 2); }), GetParam().outputError);
  EXPECT_EQ(errorOf([&] { files.openTemporary(3); }), GetParam().outputError);
  for (int number : {1, 2, 3}) EXPECT_FALSE(isOpen(files, number));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlatformRefusals,
    testing::Values(RefusalCase{"Access", EACCES, 75, 75},
                    RefusalCase{"NotPermitted", EPERM, 75, 75},
                    RefusalCase{"ReadOnlyFileSystem", EROFS, 70, 70},
                    RefusalCase{"Locked", EAGAIN, 70, 70}, RefusalCase{"NoSpace", ENOSPC, 61, 61},
                    RefusalCase{"OverQuota", EDQUOT, 61, 61},
                    RefusalCase{"NoHandleLeft", EMFILE, 53, 67},
                    RefusalCase{"NoHandleLeftInTheSystem", ENFILE, 53, 67},
                    RefusalCase{"InputOutput", EIO, 57, 57}, RefusalCase{"Busy", EBUSY, 53, 67}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace kroma
