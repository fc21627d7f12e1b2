#include "strip/escape_sequences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "strip/escape_grammar.h"
#include "support/child_process.h"
#include "support/escape_reference.h"
#include "support/padded_lines.h"
#include "support/scratch_files.h"

namespace kroma {
namespace {

// The length of the whole escape sequence `text` starts with, as --all reads it; 0 for none.
std::size_t escapeSequenceLength(std::string_view text) {
  return escape_grammar::sequenceLength(text.data(), text.size());
}

using namespace std::string_literals;
using testing_support::PaddedLine;
using testing_support::PaddedOutput;
using testing_support::ProcessResult;
using testing_support::ProcessSetup;
using testing_support::readFile;
using testing_support::runProcess;
using testing_support::TempDir;
using testing_support::withoutEscapeSequences;
using testing_support::writeFile;

// The line without its escape sequences by the block form and by the byte-by-byte reference,
// which must agree. The block form's room is exactly what it may use, so a byte put past it is
// caught by the address checks of the sanitized build; it reads the line followed by a pad that
// would complete a sequence cut by the line end, so a look past the end shows.
std::string removed(const std::string& line) {
  const std::string byByte = withoutEscapeSequences(line);
  const PaddedLine input(line, "m\x1b\\\a\x1b[0m\x1b[40m12345", '\x1b');
  PaddedOutput blockRoom(line.size());
  const std::size_t inBlocks = removeEscapeSequences(input.view(), blockRoom.room());
  EXPECT_EQ(std::string(blockRoom.first(inBlocks)), byByte);
  return byByte;
}

struct Removal {
  const char* name;
  std::string line;
  std::string expected;
};

class RemovingSequences : public testing::TestWithParam<Removal> {};

TEST_P(RemovingSequences, GiveTheExpectedText) {
  EXPECT_EQ(removed(GetParam().line), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemovingSequences,
    testing::Values(Removal{"TrueColour", "a\x1b[38;2;1;2;3mb", "a\0b"s},
                    Removal{"HyperlinkEndedByStTheByBel", "\x1b]8;;http://x\x1b\\link\x1b]8;;\a",
                            "\0link\0"s},
                    Removal{"CharsetThenReset", "\x1b(B\x1b[m", "\0\0"s},
                    Removal{"CsiCutByTheLineEnd", "x\x1b[1;3", "x\x1b[1;3"},
                    Removal{"OscBrokenByAnotherEsc", "\x1b]0;t\x1b[1mx", "\x1b]0;t\0x"s},
                    Removal{"Utf8WithC1Bytes", "caf\xc3\xa9\xc2\x9b", "caf\xc3\xa9\xc2\x9b"},
                    Removal{"LoneEscAtTheEnd", "abc\x1b", "abc\x1b"},
                    Removal{"TabInsideCsi", "\x1b[1\tm", "\x1b[1\tm"},
                    Removal{"ParameterAfterIntermediate", "\x1b[ 1m", "\x1b[ 1m"},
                    Removal{"SaveCursorAndReverseIndex",
                            "a\x1b"
                            "7b\x1bMc",
                            "a\0b\0c"s},
                    Removal{"StringsOfEveryKind", "\x1bPq#\x1b\\1\x1bXs\a2\x1b^m\a3\x1b_a\x1b\\",
                            "\0"
                            "1\0"
                            "2\0"
                            "3\0"s},
                    Removal{"EscEscIsKeptThenTheNextGoes", "\x1b\x1b[31mx", "\x1b\0x"s},
                    Removal{"IntermediateThenBracketFinal", "\x1b#[x", "\0x"s},
                    Removal{"EscBackslashAlone", "a\x1b\\b", "a\0b"s},
                    Removal{"EightBitCsiIsText",
                            "\x9b"
                            "31mx",
                            "\x9b"
                            "31mx"},
                    Removal{"KromasOwnColours", "\x1b[1;33;40mName\x1b[40m\x1b[0m", "\0Name\0\0"s},
                    Removal{"LfBeforeASequenceAndTheLineEnd", "x\n\x1b[K", "x\n\0"s}),
    [](const testing::TestParamInfo<Removal>& info) { return info.param.name; });

TEST(EscapeSequenceLength, IsZeroForWhatIsNoWholeSequence) {
  EXPECT_EQ(escapeSequenceLength("\x1b"), 0u);
  EXPECT_EQ(escapeSequenceLength("\x1b["), 0u);
  EXPECT_EQ(escapeSequenceLength("\x1b]0;title"), 0u);
  EXPECT_EQ(escapeSequenceLength("\x1b]0;title\x1b"), 0u);
  EXPECT_EQ(escapeSequenceLength("\x1b("), 0u);
  EXPECT_EQ(escapeSequenceLength("\x1b\x7f"), 0u);
  EXPECT_EQ(escapeSequenceLength("\x1b[0mrest"), 4u);
  EXPECT_EQ(escapeSequenceLength("\x1b]0;t\arest"), 6u);
}

// The same removal done independently by sed, with one regular expression for the three kinds
// of sequence: CSI; the strings (OSC, DCS, SOS, PM, APC) up to BEL or ESC \; the short escapes,
// whose byte after ESC is an intermediate, or a final byte that opens none of the others. Each
// sequence is replaced by byte 1 (in no line here), which stands for the mark it leaves.
std::string sedExpression() {
  const std::string esc = "\x1b";
  const std::string bel = "\a";
  const std::string csi = esc + "\\[[0-?]*[ -/]*[@-~]";
  const std::string string = esc + "[]PX^_][^" + bel + esc + "]*(" + bel + "|" + esc + "\\\\)";
  const std::string shortEscape = esc + "([ -/]+[0-~]|[0-OQ-WYZ`-~]|\\\\)";
  return "s/" + csi + "|" + string + "|" + shortEscape + "/\x01/g\n";
}

// Each line as sed removes the sequences from it (the lines hold no LF).
std::vector<std::string> removedBySed(const std::vector<std::string>& lines) {
  TempDir dir;
  std::string joined;
  for (const std::string& line : lines) joined += line + "\n";
  writeFile(dir / "script.sed", sedExpression());
  writeFile(dir / "in.txt", joined);
  ProcessSetup setup;
  setup.environment = {"LC_ALL=C"};
  setup.inputPath = (dir / "in.txt").string();
  const ProcessResult result =
      runProcess({"/bin/sed", "-E", "-f", (dir / "script.sed").string()}, setup);
  EXPECT_EQ(result.status, 0);
  std::vector<std::string> out;
  std::istringstream stream(result.output);
  for (std::string line; std::getline(stream, line);) {
    std::replace(line.begin(), line.end(), '\x01', kColorCodeMarker);
    out.push_back(line);
  }
  return out;
}

void expectSameAsSed(const std::vector<std::string>& lines) {
  const std::vector<std::string> bySed = removedBySed(lines);
  ASSERT_EQ(bySed.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(removed(lines[i]), bySed[i]) << "line " << i + 1;
}

TEST(RemovingSequencesLikeSed, OnATableOfSequences) {
  expectSameAsSed({
      "\x1b[0;1;3;4;5;7;9;21;53mmany parameters\x1b[m",
      "\x1b[38;5;208morange\x1b[48;5;17m on navy\x1b[39;49m",
      "\x1b[38;2;255;128;0mtrue\x1b[48;2;0;0;0mcolour",
      "\x1b[2Aup\x1b[3Bdown\x1b[10Cright\x1b[4Dleft\x1b[5;10Hhome\x1b[?25l\x1b[?25h",
      "\x1b[2J\x1b[K\x1b[1Kerase",
      "\x1b]8;;https://example.org/a?b=c\alink by BEL\x1b]8;;\a",
      "\x1b]8;id=1;file:///tmp\x1b\\link by ST\x1b]8;;\x1b\\",
      "\x1b]0;window title\a\x1b]2;other\x1b\\",
      "a lone \x1b in the middle",
      "an ESC at the end \x1b",
      "cut \x1b[38;5;",
      "cut string \x1b]8;;http://x",
      "utf-8 caf\xc3\xa9 \xc2\x80\xc2\x9b\xc2\x9f \xe2\x80\x9cquoted\xe2\x80\x9d",
      "\x1b(B\x1b)0\x1b"
      "7\x1b"
      "8\x1b=\x1b>\x1b"
      "c\x1bM\x1b#8",
      "\x1b[1;31m\x1b[Kerror\x1b[m\x1b[K: x",
      "\x1b\x1b\x1b[m\x1b]\x1b\\\x1bP\a",
  });
}

// Lines of bytes drawn from the ones that start, continue, end and break sequences.
std::vector<std::string> randomLines(unsigned seed, std::size_t count) {
  const std::string alphabet = "\x1b\x1b\x1b\x1b[[]\\\a;0123?:m@~ !/(#PX^_7MHa\t\x9b\xc2\x7f\r";
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<std::size_t> size(0, 40);
  std::vector<std::string> lines(count);
  for (std::string& line : lines)
    for (std::size_t n = size(random); n != 0; --n) line.push_back(alphabet[pick(random)]);
  return lines;
}

TEST(RemovingSequencesLikeSed, OnRandomLines) {
  expectSameAsSed(randomLines(24, 3000));
}

// The one look at a block of bytes that measures a CSI of parameters and a final byte, in both
// block forms, against the grammar read byte by byte, as the marking scan reads a kept sequence
// (zero bytes breaking strings): on every run of 0 to 20 parameter bytes, whole, cut by the line
// end or followed by any byte, and on random texts. The bytes past the text complete what it
// cuts, so a look past its end shows.
TEST(MarkedSequenceLength, IsTheGrammarsInBothBlockForms) {
  std::vector<std::string> texts;
  for (const std::string& line : randomLines(7, 3000)) texts.push_back('\x1b' + line);
  for (std::size_t count = 0; count <= 20; ++count) {
    std::string csi = "\x1b[";
    for (std::size_t n = 0; n < count; ++n)
      csi += n % 3 == 2 ? ';' : static_cast<char>('0' + n % 10);
    for (int b = 0; b < 256; ++b) texts.push_back(csi + static_cast<char>(b));
    texts.push_back(csi);
  }
  for (const std::string& text : texts) {
    const PaddedLine padded(text, "m\a\x1b\\1m", '0');
    const char* data = padded.view().data();
    const std::size_t grammar = escape_grammar::sequenceLength<true>(data, text.size());
    ASSERT_EQ(
        escape_grammar::markedSequenceLength<escape_grammar::WordParameterRun>(data, text.size()),
        grammar)
        << testing::PrintToString(text);
#if defined(__SSE2__)
    ASSERT_EQ(
        escape_grammar::markedSequenceLength<escape_grammar::Sse2ParameterRun>(data, text.size()),
        grammar)
        << testing::PrintToString(text);
#endif
  }
}

std::vector<std::string> fixtureLines(const char* name) {
  const std::string text =
      readFile(std::filesystem::path(KROMA_SOURCE_DIR) / "tests/strip/fixtures" / name);
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// Real coloured output of this machine's tools: nothing of an escape sequence is left.
class RealColouredOutput : public testing::TestWithParam<const char*> {};

TEST_P(RealColouredOutput, IsStrippedLikeSedStripsIt) {
  const std::vector<std::string> lines = fixtureLines(GetParam());
  ASSERT_FALSE(lines.empty());
  expectSameAsSed(lines);
  for (const std::string& line : lines) EXPECT_EQ(removed(line).find('\x1b'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RealColouredOutput,
                         testing::Values("ls_color.txt", "grep_color.txt", "diff_color.txt"));

TEST(RealColouredOutput, LsListingKeepsItsNames) {
  const std::vector<std::string> lines = fixtureLines("ls_color.txt");
  ASSERT_GE(lines.size(), 7u);
  std::string text = removed(lines[6]);
  std::erase(text, kColorCodeMarker);
  EXPECT_EQ(text, "drwxr-xr-x  2 user user 4096 2026 sub");
}

}  // namespace
}  // namespace kroma
