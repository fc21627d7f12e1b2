#include "colorize/line_colorizer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/color_table.h"
#include "test_words.h"

namespace kroma {
namespace {

using namespace std::string_literals;
using testing_words::errorRaisedBy;
using testing_words::wordsOf;

std::string code(int n) {
  return std::string(colorCode(n));
}

std::vector<Text> withWord(std::vector<Text> words, int n, std::string_view value) {
  if (words.size() < static_cast<std::size_t>(n)) words.resize(static_cast<std::size_t>(n));
  words[static_cast<std::size_t>(n - 1)] = Text(value);
  return words;
}

// Field 1 is column 1, one byte, colour 1; field 8 starts at column 2 with the given length word.
std::vector<Text> lastFieldLengthWords(std::string_view length) {
  return withWord(withWord(withWord(wordsOf("IN OUT 0 0 1 1 1"), 26, "2"), 27, length), 28, "2");
}

Text colorOne(const std::vector<Text>& words, std::string_view line, std::int64_t lineNo) {
  LineColorizer colorizer(words);
  Text out = "stale";
  colorizer.colorLine(line, lineNo, out);
  return out;
}

const char* const kExample = "IN OUT 1 11 1 15 10 16 27 14";

struct LineCase {
  const char* name;
  std::vector<Text> words;
  std::int64_t lineNo;
  std::string line;
  std::string expected;
};

void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.name;
}

class LineColorizerTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineColorizerTest, WritesTheExpectedLine) {
  const LineCase& c = GetParam();
  EXPECT_EQ(colorOne(c.words, c.line, c.lineNo), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Example, LineColorizerTest,
    ::testing::Values(LineCase{"HeaderLine", wordsOf(kExample), 1, "Name           Score",
                               code(11) + "Name           Score"},
                      LineCase{"BodyLine", wordsOf(kExample), 2, "Smith          100",
                               code(10) + "Smith          " + code(14) + "100" + code(17)},
                      // A line number above the line's length still gives the body form.
                      LineCase{"ShortLineFarDownIsWritten", wordsOf(kExample), 30,
                               "Jones          4200000000",
                               code(10) + "Jones          " + code(14) + "4200000000" + code(17)},
                      LineCase{"EmptyHeaderLineIsOneBlank", wordsOf(kExample), 1, "", " "},
                      LineCase{"EmptyBodyLineIsOneBlank", wordsOf(kExample), 2, "", " "},
                      LineCase{"HeaderLineKeepsEveryByte", wordsOf(kExample), 1,
                               "a\0b\r\x1b[0m\xff"s, code(11) + "a\0b\r\x1b[0m\xff"s}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    OneColourForm, LineColorizerTest,
    ::testing::Values(LineCase{"WholeLineInHeaderColour", wordsOf("IN OUT 0 14 1 80"), 1, "hello",
                               code(14) + "hello" + code(17)},
                      LineCase{"CutAfter80Bytes", wordsOf("IN OUT 0 14 1 80"), 7,
                               std::string(100, 'x'), code(14) + std::string(80, 'x') + code(17)},
                      LineCase{"LeadingZeroTakesColour0", wordsOf("IN OUT 0 14 01 80"), 1, "hello",
                               code(0) + "hello" + code(17)}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Fields, LineColorizerTest,
    ::testing::Values(LineCase{"OverlappingAndOutOfOrder", wordsOf("IN OUT 0 0 5 3 1 1 4 2"), 1,
                               "abcdefgh", code(1) + "efg" + code(2) + "abcd" + code(17)},
                      LineCase{"GapsAreLeftOut", wordsOf("IN OUT 0 0 1 2 1 6 2 2"), 1, "abcdefgh",
                               code(1) + "ab" + code(2) + "fg" + code(17)},
                      LineCase{"FieldPastLineEndGivesOnlyItsColour",
                               wordsOf("IN OUT 0 0 1 2 1 20 5 2"), 1, "abc",
                               code(1) + "ab" + code(2) + code(17)},
                      LineCase{"FieldReachingPastLineEndIsShorter", wordsOf("IN OUT 0 0 2 50 1"), 1,
                               "abc", code(1) + "bc" + code(17)},
                      LineCase{"UncolouredField", wordsOf("IN OUT 0 0 1 1 1 2 1"), 1, "abc",
                               code(1) + "a" + "b" + code(17)},
                      LineCase{"AbsentFieldBetweenAddsOnlyItsColour",
                               wordsOf("IN OUT 0 0 1 1 1   2 3 1 4"), 1, "abc",
                               code(1) + "a" + code(2) + code(4) + "c" + code(17)},
                      LineCase{"ColourOfFieldPastTheLastIsNotJoined",
                               wordsOf("IN OUT 0 0 1 1 1   3"), 1, "abc", code(1) + "a" + code(17)},
                      LineCase{"AbsentLengthGivesEmptyText", wordsOf("IN OUT 0 0 1 1 1 2  3"), 1,
                               "abc", code(1) + "a" + code(3) + code(17)},
                      LineCase{"Colours16And17", wordsOf("IN OUT 0 0 1 1 16 2 1 17"), 1, "abc",
                               code(16) + "a" + code(17) + "b" + code(17)},
                      LineCase{"LastFieldLength65536IsEmpty", lastFieldLengthWords("65536"), 1,
                               "abc", code(1) + "a" + code(2) + code(17)},
                      LineCase{"LastFieldLength65537IsOneByte", lastFieldLengthWords("65537"), 1,
                               "abc", code(1) + "a" + code(2) + "b" + code(17)}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Selection, LineColorizerTest,
    ::testing::Values(LineCase{"HeaderCountZeroMakesLine1ABodyLine", wordsOf("IN OUT 0 11 1 3 1"),
                               1, "abcdef", code(1) + "abc" + code(17)},
                      LineCase{"NegativeHeaderCount", wordsOf("IN OUT -5 11 1 3 1"), 1, "abcdef",
                               code(1) + "abc" + code(17)},
                      LineCase{"EmptyHeaderCountWord", wordsOf("IN OUT  11 1 3 1"), 1, "abcdef",
                               code(1) + "abc" + code(17)},
                      LineCase{"LastHeaderLine", wordsOf("IN OUT 2 11 1 3 1"), 2, "abcdef",
                               code(11) + "abcdef"},
                      LineCase{"FirstLineAfterHeader", wordsOf("IN OUT 2 11 1 3 1"), 3, "abcdef",
                               code(1) + "abc" + code(17)},
                      LineCase{"EmptyLineWithoutHeader", wordsOf("IN OUT 0 11 1 3 1"), 1, "", " "},
                      LineCase{"LargestHeaderCount", wordsOf("IN OUT 32767 11 1 3 1"), 32767,
                               "abcdef", code(11) + "abcdef"},
                      LineCase{"LineNumberPast16Bits", wordsOf("IN OUT 32767 11 1 3 1"), 40000,
                               "abcdef", code(1) + "abc" + code(17)},
                      LineCase{"LineNumberPast32Bits", wordsOf("IN OUT 32767 11 1 3 1"),
                               5000000000LL, "ab", code(1) + "ab" + code(17)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineColorizerRunTest, OneColorizerServesEveryLineOfAFile) {
  LineColorizer colorizer(wordsOf(kExample));
  const std::vector<std::string> lines{"Name           Score", "", "Smith          100", "x"};
  const std::vector<std::string> expected{
      code(11) + lines[0], " ", code(10) + "Smith          " + code(14) + "100" + code(17),
      code(10) + "x" + code(14) + code(17)};
  Text out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    colorizer.colorLine(lines[i], static_cast<std::int64_t>(i) + 1, out);
    EXPECT_EQ(out, expected[i]) << "line " << i + 1;
  }
}

TEST(LineColorizerRunTest, BadWordsRaiseNothingUntilTheFirstLine) {
  EXPECT_EQ(errorRaisedBy([] { LineColorizer colorizer(wordsOf("IN OUT 40000 18 0 -1 99")); }), 0);
}

TEST(LineColorizerRunTest, HeaderCodeIsAvailableBeforeTheFirstLine) {
  LineColorizer good(wordsOf(kExample));
  EXPECT_EQ(good.headerCode(), colorCode(11));
  LineColorizer bad(wordsOf("IN OUT 1 18 1 1"));
  EXPECT_EQ(errorRaisedBy([&] { bad.headerCode(); }), errors::kIllegalFunctionCall);
}

struct LineErrorCase {
  const char* name;
  std::vector<Text> words;
  std::string line;
  int expectedError;
};

void PrintTo(const LineErrorCase& c, std::ostream* os) {
  *os << c.name;
}

class LineColorizerErrorTest : public ::testing::TestWithParam<LineErrorCase> {};

// A bad word raises at the first line, empty or not, and again at every later line.
TEST_P(LineColorizerErrorTest, RaisesAtEveryLine) {
  const LineErrorCase& c = GetParam();
  LineColorizer colorizer(c.words);
  Text out;
  EXPECT_EQ(errorRaisedBy([&] { colorizer.colorLine(c.line, 1, out); }), c.expectedError);
  EXPECT_EQ(errorRaisedBy([&] { colorizer.colorLine(c.line, 2, out); }), c.expectedError);
  EXPECT_EQ(errorRaisedBy([&] { colorizer.colorLine("", 3, out); }), c.expectedError);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineColorizerErrorTest,
    ::testing::Values(
        LineErrorCase{"StartZero", wordsOf("IN OUT 0 0 0 1"), "abc", errors::kIllegalFunctionCall},
        LineErrorCase{"NoStartWord", wordsOf("IN OUT 0 0"), "abc", errors::kIllegalFunctionCall},
        LineErrorCase{"NegativeLength", wordsOf("IN OUT 0 0 1 -1"), "abc",
                      errors::kIllegalFunctionCall},
        LineErrorCase{"StartOverflow", wordsOf("IN OUT 0 0 40000 1"), "abc", errors::kOverflow},
        LineErrorCase{"LastFieldLength40000IsNegative", lastFieldLengthWords("40000"), "abc",
                      errors::kIllegalFunctionCall},
        LineErrorCase{"Colour18", wordsOf("IN OUT 0 0 1 1 1 2 1 18"), "abc",
                      errors::kIllegalFunctionCall},
        LineErrorCase{"HeaderColourOnHeaderLine", wordsOf("IN OUT 5 18 1 1"), "abc",
                      errors::kIllegalFunctionCall},
        LineErrorCase{"HeaderCountOverflow", wordsOf("IN OUT 40000 0 1 1"), "abc",
                      errors::kOverflow},
        LineErrorCase{"LayoutErrorBeforeHeaderCount", wordsOf("IN OUT 40000 0 0 1"), "abc",
                      errors::kIllegalFunctionCall}),
    [](const auto& info) { return std::string(info.param.name); });

// The composed line counts against the text limit for every line, before the header count.
TEST(LineColorizerLimitTest, ComposedLineOfExactlyTheLimitIsWritten) {
  // colour 0 (10 bytes) + text + background (5 bytes)
  std::string line(kMaxTextLength - 15, 'x');
  Text out = colorOne(wordsOf("IN OUT 0 0 1 32767"), line, 1);
  EXPECT_EQ(out.size(), static_cast<std::size_t>(kMaxTextLength));
  EXPECT_EQ(out, code(0) + line + code(17));
}

TEST(LineColorizerLimitTest, ComposedLinePastTheLimitRaises5) {
  std::string line(kMaxTextLength - 14, 'x');
  EXPECT_EQ(errorRaisedBy([&] { colorOne(wordsOf("IN OUT 0 0 1 32767"), line, 1); }),
            errors::kIllegalFunctionCall);
}

TEST(LineColorizerLimitTest, OverlappingFieldsCountEachTime) {
  std::string line(20000, 'x');
  EXPECT_EQ(errorRaisedBy([&] { colorOne(wordsOf("IN OUT 0 0 1 20000 1 1 20000 2"), line, 1); }),
            errors::kIllegalFunctionCall);
}

TEST(LineColorizerLimitTest, HeaderLineRaisesWhenItsComposedFormIsTooLong) {
  // The header form (10 + line) fits, the composed form (10 + line + 5) does not.
  std::string line(kMaxTextLength - 12, 'x');
  EXPECT_EQ(errorRaisedBy([&] { colorOne(wordsOf("IN OUT 1 11 1 32767 11"), line, 1); }),
            errors::kIllegalFunctionCall);
}

TEST(LineColorizerLimitTest, HeaderFormOfExactlyTheLimitIsWritten) {
  std::string line(kMaxTextLength - 10, 'x');
  EXPECT_EQ(colorOne(wordsOf("IN OUT 1 11 1 80"), line, 1), code(11) + line);
}

TEST(LineColorizerLimitTest, HeaderFormPastTheLimitRaises5) {
  std::string line(kMaxTextLength - 9, 'x');
  EXPECT_EQ(errorRaisedBy([&] { colorOne(wordsOf("IN OUT 1 11 1 80"), line, 1); }),
            errors::kIllegalFunctionCall);
}

TEST(LineColorizerLimitTest, TooLongLineRaisesBeforeHeaderCountOverflow) {
  std::string line(kMaxTextLength - 14, 'x');
  const auto words = wordsOf("IN OUT 40000 0 1 32767");
  EXPECT_EQ(errorRaisedBy([&] { colorOne(words, line, 1); }), errors::kIllegalFunctionCall);
  EXPECT_EQ(errorRaisedBy([&] { colorOne(words, "short", 1); }), errors::kOverflow);
}

TEST(LineColorizerLimitTest, LengthErrorOfOneLineLeavesLaterLinesWorking) {
  LineColorizer colorizer(wordsOf("IN OUT 0 0 1 32767"));
  Text out;
  std::string tooLong(kMaxTextLength, 'x');
  EXPECT_EQ(errorRaisedBy([&] { colorizer.colorLine(tooLong, 1, out); }),
            errors::kIllegalFunctionCall);
  colorizer.colorLine("ok", 2, out);
  EXPECT_EQ(out, code(0) + "ok" + code(17));
}

}  // namespace
}  // namespace kroma
