#include "colorize/line_colorizer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "base/color_table.h"
#include "layouts.h"
#include "support/padded_lines.h"
#include "support/raises_error.h"

namespace kroma {
namespace {

using namespace std::string_literals;
using testing_layouts::absentField;
using testing_layouts::layoutOf;
using testing_layouts::withHeaderCountError;
using testing_layouts::withLayoutError;
using testing_support::errorOf;
using testing_support::PaddedLine;
using testing_support::PaddedOutput;

std::string code(int n) {
  return std::string(colorCode(n));
}

// The output line as the colorize run writes it. The input line is followed by a pad of bytes
// that belong to no line, so a copy that takes them into the output shows; the output buffer has
// exactly the room put may use, so a write past it fails under the address sanitizer.
Text composeLine(LineColorizer& colorizer, std::string_view line, std::int64_t lineNo) {
  const PaddedLine input(line);
  const LineColorizer::Plan plan = colorizer.plan(input.view(), lineNo);
  PaddedOutput output(plan.size);
  const std::size_t put = colorizer.put(input.view(), plan, output.room());
  EXPECT_EQ(put, plan.size) << "the planned length is the length put";
  return Text(output.first(put));
}

// The plan of `line`, for the errors it raises.
LineColorizer::Plan planOf(LineColorizer& colorizer, std::string_view line, std::int64_t lineNo) {
  return colorizer.plan(PaddedLine(line).view(), lineNo);
}

// The line composed by a fresh colorizer, and again by the same colorizer once the layout is
// known to be good, where a line that holds every field whole takes the quick way.
Text colorOne(const ColorizeLayout& layout, std::string_view line, std::int64_t lineNo) {
  LineColorizer colorizer(layout);
  const Text first = composeLine(colorizer, line, lineNo);
  EXPECT_EQ(composeLine(colorizer, line, lineNo), first) << "the same line again";
  return first;
}

// One header line in colour 11, then the fields 1-15 in colour 10 and 16-42 in 14.
const ColorizeLayout kExample = layoutOf(1, 11, {{1, 15, 10}, {16, 27, 14}});

struct LineCase {
  const char* name;
  ColorizeLayout layout;
  std::int64_t lineNo;
  std::string line;
  std::string expected;
};

void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.name;
}

class LineColorizerTest : public ::testing::TestWithParam<LineCase> {};

// Field 1 is column 1, one byte, colour 1; field 8 starts at column 2, `length` bytes, colour 2.
ColorizeLayout eighthField(int length) {
  return layoutOf(0, 0,
                  {{1, 1, 1},
                   absentField(),
                   absentField(),
                   absentField(),
                   absentField(),
                   absentField(),
                   absentField(),
                   {2, length, 2}});
}

TEST_P(LineColorizerTest, WritesTheExpectedLine) {
  const LineCase& c = GetParam();
  EXPECT_EQ(colorOne(c.layout, c.line, c.lineNo), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Example, LineColorizerTest,
    ::testing::Values(LineCase{"HeaderLine", kExample, 1, "Name           Score",
                               code(11) + "Name           Score"},
                      LineCase{"BodyLine", kExample, 2, "Smith          100",
                               code(10) + "Smith          " + code(14) + "100" + code(17)},
                      // A line number above the line's length still gives the body form.
                      LineCase{"ShortLineFarDownIsWritten", kExample, 30,
                               "Jones          4200000000",
                               code(10) + "Jones          " + code(14) + "4200000000" + code(17)},
                      LineCase{"EmptyHeaderLineIsOneBlank", kExample, 1, "", " "},
                      LineCase{"EmptyBodyLineIsOneBlank", kExample, 2, "", " "},
                      LineCase{"HeaderLineKeepsEveryByte", kExample, 1, "a\0b\r\x1b[0m\xff"s,
                               code(11) + "a\0b\r\x1b[0m\xff"s}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    OneColourForm, LineColorizerTest,
    ::testing::Values(LineCase{"WholeLineInHeaderColour", layoutOf(0, 14, {{1, 80, 14}}), 1,
                               "hello", code(14) + "hello" + code(17)},
                      LineCase{"CutAfter80Bytes", layoutOf(0, 14, {{1, 80, 14}}), 7,
                               std::string(100, 'x'), code(14) + std::string(80, 'x') + code(17)},
                      LineCase{"LeadingZeroTakesColour0", layoutOf(0, 14, {{1, 80, 0}}), 1, "hello",
                               code(0) + "hello" + code(17)}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Fields, LineColorizerTest,
    ::testing::Values(LineCase{"OverlappingAndOutOfOrder", layoutOf(0, 0, {{5, 3, 1}, {1, 4, 2}}),
                               1, "abcdefgh", code(1) + "efg" + code(2) + "abcd" + code(17)},
                      LineCase{"GapsAreLeftOut", layoutOf(0, 0, {{1, 2, 1}, {6, 2, 2}}), 1,
                               "abcdefgh", code(1) + "ab" + code(2) + "fg" + code(17)},
                      LineCase{"FieldPastLineEndGivesOnlyItsColour",
                               layoutOf(0, 0, {{1, 2, 1}, {20, 5, 2}}), 1, "abc",
                               code(1) + "ab" + code(2) + code(17)},
                      LineCase{"FieldReachingPastLineEndIsShorter", layoutOf(0, 0, {{2, 50, 1}}), 1,
                               "abc", code(1) + "bc" + code(17)},
                      LineCase{"UncolouredField", layoutOf(0, 0, {{1, 1, 1}, {2, 1}}), 1, "abc",
                               code(1) + "a" + "b" + code(17)},
                      LineCase{"AbsentFieldBetweenAddsOnlyItsColour",
                               layoutOf(0, 0, {{1, 1, 1}, absentField(2), {3, 1, 4}}), 1, "abc",
                               code(1) + "a" + code(2) + code(4) + "c" + code(17)},
                      LineCase{"ColourOfFieldPastTheLastIsNotJoined",
                               layoutOf(0, 0, {{1, 1, 1}, absentField(3)}), 1, "abc",
                               code(1) + "a" + code(17)},
                      LineCase{"AbsentLengthGivesEmptyText", layoutOf(0, 0, {{1, 1, 1}, {2, 0, 3}}),
                               1, "abc", code(1) + "a" + code(3) + code(17)},
                      LineCase{"Colours16And17", layoutOf(0, 0, {{1, 1, 16}, {2, 1, 17}}), 1, "abc",
                               code(16) + "a" + code(17) + "b" + code(17)},
                      LineCase{"EighthFieldOfLengthZeroIsEmpty", eighthField(0), 1, "abc",
                               code(1) + "a" + code(2) + code(17)},
                      LineCase{"EighthFieldOfOneByte", eighthField(1), 1, "abc",
                               code(1) + "a" + code(2) + "b" + code(17)}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Selection, LineColorizerTest,
    ::testing::Values(LineCase{"HeaderCountZeroMakesLine1ABodyLine", layoutOf(0, 11, {{1, 3, 1}}),
                               1, "abcdef", code(1) + "abc" + code(17)},
                      LineCase{"NegativeHeaderCount", layoutOf(-5, 11, {{1, 3, 1}}), 1, "abcdef",
                               code(1) + "abc" + code(17)},
                      LineCase{"LastHeaderLine", layoutOf(2, 11, {{1, 3, 1}}), 2, "abcdef",
                               code(11) + "abcdef"},
                      LineCase{"FirstLineAfterHeader", layoutOf(2, 11, {{1, 3, 1}}), 3, "abcdef",
                               code(1) + "abc" + code(17)},
                      LineCase{"EmptyLineWithoutHeader", layoutOf(0, 11, {{1, 3, 1}}), 1, "", " "},
                      LineCase{"LargestHeaderCount", layoutOf(32767, 11, {{1, 3, 1}}), 32767,
                               "abcdef", code(11) + "abcdef"},
                      LineCase{"LineNumberPast16Bits", layoutOf(32767, 11, {{1, 3, 1}}), 40000,
                               "abcdef", code(1) + "abc" + code(17)},
                      LineCase{"LineNumberPast32Bits", layoutOf(32767, 11, {{1, 3, 1}}),
                               5000000000LL, "ab", code(1) + "ab" + code(17)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineColorizerRunTest, OneColorizerServesEveryLineOfAFile) {
  LineColorizer colorizer(kExample);
  const std::vector<std::string> lines{"Name           Score", "", "Smith          100", "x"};
  const std::vector<std::string> expected{
      code(11) + lines[0], " ", code(10) + "Smith          " + code(14) + "100" + code(17),
      code(10) + "x" + code(14) + code(17)};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(composeLine(colorizer, lines[i], static_cast<std::int64_t>(i) + 1), expected[i])
        << "line " << i + 1;
  }
}

// Texts are moved in blocks of 16 bytes: every length around one and two blocks, cut from the
// start, the middle and the end of a 40-byte line, then a second field after it, must give
// exactly the bytes of the cut.
TEST(LineColorizerRunTest, FieldTextsAroundTheBlockSizeAreCutExactly) {
  const std::string line = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";
  for (std::size_t start : {1, 2, 16, 17, 25, 40}) {
    for (std::size_t length : {0, 1, 15, 16, 17, 31, 32, 33, 40, 41, 79}) {
      SCOPED_TRACE("start " + std::to_string(start) + ", length " + std::to_string(length));
      const ColorizeLayout layout =
          layoutOf(0, 0, {{static_cast<int>(start), static_cast<int>(length), 1}, {1, 3, 2}});
      EXPECT_EQ(colorOne(layout, line, 1),
                code(1) + line.substr(start - 1, length) + code(2) + "abc" + code(17));
    }
  }
}

// Once the layout is known to be good, lines long enough to hold every field whole share one
// composition: header lines, empty lines and lines one byte too short must still get their own
// form.
TEST(LineColorizerRunTest, LinesThatHoldEveryFieldWholeAndThoseThatDoNot) {
  LineColorizer colorizer(layoutOf(2, 11, {{1, 3, 1}, {6, 4, 2}}));
  const std::string whole = "abcdefghi";  // fields 1-3 and 6-9: nine bytes hold both whole
  struct Step {
    std::int64_t lineNo;
    std::string line;
    std::string expected;
  };
  const std::vector<Step> steps{
      {1, "", " "},
      {2, whole, code(11) + whole},
      {3, whole, code(1) + "abc" + code(2) + "fghi" + code(17)},
      {4, "abcdefgh", code(1) + "abc" + code(2) + "fgh" + code(17)},
      {5, "", " "},
      {6, whole + "xyz", code(1) + "abc" + code(2) + "fghi" + code(17)},
      {1, whole, code(11) + whole},
      {0, whole, code(1) + "abc" + code(2) + "fghi" + code(17)},
      {-4, whole, code(1) + "abc" + code(2) + "fghi" + code(17)},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(composeLine(colorizer, step.line, step.lineNo), step.expected)
        << "line " << step.lineNo << " '" << step.line << "'";
  }
}

TEST(LineColorizerRunTest, AHeaderColorIsCheckedBeforeTheFirstLine) {
  LineColorizer good(kExample);
  EXPECT_EQ(errorOf([&] { good.requireHeaderColor(); }), 0);
  ColorizeLayout badHeaderColor = layoutOf(1, 0, {{1, 1, 0}});
  badHeaderColor.headerColorError = KromaError(errors::kIllegalFunctionCall, 0);
  LineColorizer bad(badHeaderColor);
  EXPECT_EQ(errorOf([&] { bad.requireHeaderColor(); }), errors::kIllegalFunctionCall);
}

// The errors a layout keeps raise nothing until the first line is planned, and then at every
// line, empty or not; the layout's error comes before the header count's.
TEST(LineColorizerRunTest, KeptErrorsRaiseAtEveryLineFromTheFirst) {
  const ColorizeLayout good = layoutOf(0, 0, {{1, 1, 1}});
  struct Kept {
    ColorizeLayout layout;
    int error;
  };
  for (const Kept& kept :
       {Kept{withLayoutError(good, errors::kIllegalFunctionCall), errors::kIllegalFunctionCall},
        Kept{withLayoutError(good, errors::kOverflow), errors::kOverflow},
        Kept{withHeaderCountError(good, errors::kOverflow), errors::kOverflow},
        Kept{withHeaderCountError(withLayoutError(good, errors::kIllegalFunctionCall),
                                  errors::kOverflow),
             errors::kIllegalFunctionCall}}) {
    SCOPED_TRACE(kept.error);
    std::optional<LineColorizer> colorizer;
    EXPECT_EQ(errorOf([&] { colorizer.emplace(kept.layout); }), 0);
    EXPECT_EQ(errorOf([&] { planOf(*colorizer, "abc", 1); }), kept.error);
    EXPECT_EQ(errorOf([&] { planOf(*colorizer, "abc", 2); }), kept.error);
    EXPECT_EQ(errorOf([&] { planOf(*colorizer, "", 3); }), kept.error);
  }
}

// The composed line counts against the text limit for every line, before the header count:
// the composed form of a field line is colour + text + background (10 + n + 5 bytes for colour
// 0), the header form header colour + line (10 + n).
struct LimitCase {
  const char* name;
  ColorizeLayout layout;
  std::size_t lineLength;  // of a line of 'x'
  int expectedError;       // 0: the line is written
  std::string before;      // what the written line holds before and after the input line
  std::string after;
};

void PrintTo(const LimitCase& c, std::ostream* os) {
  *os << c.name;
}

class LineColorizerLimitTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(LineColorizerLimitTest, WritesTheLineOrRaises) {
  const LimitCase& c = GetParam();
  const std::string line(c.lineLength, 'x');
  if (c.expectedError != 0) {
    EXPECT_EQ(errorOf([&] { colorOne(c.layout, line, 1); }), c.expectedError);
  } else {
    EXPECT_EQ(colorOne(c.layout, line, 1), c.before + line + c.after);
  }
}

constexpr std::size_t kLimit = kMaxTextLength;

INSTANTIATE_TEST_SUITE_P(
    Limits, LineColorizerLimitTest,
    ::testing::Values(
        LimitCase{"ComposedLineOfExactlyTheLimitIsWritten", layoutOf(0, 0, {{1, 32767, 0}}),
                  kLimit - 15, 0, code(0), code(17)},
        LimitCase{"ComposedLinePastTheLimitRaises5", layoutOf(0, 0, {{1, 32767, 0}}), kLimit - 14,
                  errors::kIllegalFunctionCall, "", ""},
        LimitCase{"OverlappingFieldsCountEachTime", layoutOf(0, 0, {{1, 20000, 1}, {1, 20000, 2}}),
                  20000, errors::kIllegalFunctionCall, "", ""},
        // The header form (10 + line) fits, the composed form (10 + line + 5) does not.
        LimitCase{"HeaderLineRaisesWhenItsComposedFormIsTooLong", layoutOf(1, 11, {{1, 32767, 11}}),
                  kLimit - 12, errors::kIllegalFunctionCall, "", ""},
        LimitCase{"HeaderFormOfExactlyTheLimitIsWritten", layoutOf(1, 11, {{1, 80, 11}}),
                  kLimit - 10, 0, code(11), ""},
        LimitCase{"HeaderFormPastTheLimitRaises5", layoutOf(1, 11, {{1, 80, 11}}), kLimit - 9,
                  errors::kIllegalFunctionCall, "", ""},
        // A kept header count error is raised for a line whose coloured length fits.
        LimitCase{"TooLongLineRaisesBeforeHeaderCountOverflow",
                  withHeaderCountError(layoutOf(0, 0, {{1, 32767, 0}}), errors::kOverflow),
                  kLimit - 14, errors::kIllegalFunctionCall, "", ""},
        LimitCase{"ShortLineRaisesTheHeaderCountOverflow",
                  withHeaderCountError(layoutOf(0, 0, {{1, 32767, 0}}), errors::kOverflow), 5,
                  errors::kOverflow, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineColorizerRunTest, LengthErrorOfOneLineLeavesLaterLinesWorking) {
  LineColorizer colorizer(layoutOf(0, 0, {{1, 32767, 0}}));
  std::string tooLong(kMaxTextLength, 'x');
  EXPECT_EQ(errorOf([&] { planOf(colorizer, tooLong, 1); }), errors::kIllegalFunctionCall);
  EXPECT_EQ(composeLine(colorizer, "ok", 2), code(0) + "ok" + code(17));
}

// The error names the line it was raised for, and no word: the layout was good.
TEST(LineColorizerRunTest, LengthErrorCarriesTheLineNumber) {
  for (const ColorizeLayout& layout :
       {layoutOf(0, 0, {{1, 32767, 0}}), layoutOf(9, 11, {{1, 80, 11}})}) {
    const std::string words = layout.headerCount == 0 ? "one field" : "nine header lines";
    LineColorizer colorizer(layout);
    try {
      planOf(colorizer, std::string(kMaxTextLength - 5, 'x'), 7);
      ADD_FAILURE() << words << ": no error";
    } catch (const KromaError& error) {
      EXPECT_EQ(error.number(), errors::kIllegalFunctionCall) << words;
      EXPECT_EQ(error.context().lineNumber, 7) << words;
      EXPECT_EQ(error.context().word, 0) << words;
    }
  }
}

}  // namespace
}  // namespace kroma
