#include "colorize/html_colorizer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "layouts.h"
#include "support/padded_lines.h"
#include "support/raises_error.h"

namespace kroma {
namespace {

using namespace std::string_literals;
using testing_layouts::layoutOf;
using testing_layouts::withLayoutError;
using testing_support::errorOf;
using testing_support::PaddedLine;
using testing_support::PaddedOutput;

// A glyph table that names each byte, "{1b}" for ESC, so the tests read which byte became a glyph.
std::string_view namedGlyph(unsigned char b) {
  static const std::array<std::string, 256> names = [] {
    std::array<std::string, 256> table;
    for (std::size_t n = 0; n < table.size(); ++n) {
      constexpr std::string_view kHex = "0123456789abcdef";
      table[n] = {'{', kHex[n / 16], kHex[n % 16], '}'};
    }
    return table;
  }();
  return names[b];
}

// The page lines for `lines` (from line 1), each put into exactly the room planned for it, so a
// write past the bound fails under the address sanitizer.
std::vector<std::string> pageLines(const ColorizeLayout& layout,
                                   const std::vector<std::string>& lines) {
  LineColorizer colorizer(layout);
  HtmlColorizer page(namedGlyph);
  page.follow(colorizer);
  std::vector<std::string> out;
  std::int64_t number = 0;
  for (const std::string& line : lines) {
    const PaddedLine input(line);
    const HtmlColorizer::Plan plan = page.plan(input.view(), ++number);
    PaddedOutput room(plan.size);
    const std::size_t put = page.put(input.view(), plan, room.room());
    EXPECT_LE(put, plan.size);
    out.emplace_back(room.first(put));
  }
  return out;
}

// Header colour 11, field 1 (5 bytes) light green, the rest yellow.
const ColorizeLayout kTwoFields = layoutOf(1, 11, {{1, 5, 10}, {6, 32767, 14}});

std::string twoFieldBody(const std::string& line) {
  return pageLines(kTwoFields, {"header", line}).back();
}

struct TextCase {
  const char* name;
  std::string line;  // the bytes of the yellow field
  std::string shown;
};

void PrintTo(const TextCase& c, std::ostream* out) {
  *out << c.name;
}

class PageText : public testing::TestWithParam<TextCase> {};

TEST_P(PageText, IsTheTextOrTheGlyphsOfItsBytes) {
  const TextCase& c = GetParam();
  EXPECT_EQ(twoFieldBody("12345" + c.line),
            "<span class=\"c10\">12345</span><span class=\"c14\">" + c.shown + "</span>");
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, PageText,
    testing::Values(TextCase{"Escaped", "a&b<c>d\"e'", "a&amp;b&lt;c&gt;d\"e'"},
                    TextCase{"TabStays", "\tx\t", "\tx\t"},
                    TextCase{"Controls", "\x01\x1b[0m\x7f\r\n", "{01}{1b}[0m{7f}{0d}{0a}"},
                    TextCase{"LongPlainText", std::string(40, 'x') + "&" + std::string(20, 'y'),
                             std::string(40, 'x') + "&amp;" + std::string(20, 'y')},
                    TextCase{"ValidUtf8", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
                             "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
                    TextCase{"LoneContinuation",
                             "a\x80"
                             "b",
                             "a{80}b"},
                    TextCase{"CutSequence",
                             "\xe2\x82"
                             "x",
                             "{e2}{82}x"},
                    TextCase{"CutAtTheEnd", "x\xf0\x9f\x98", "x{f0}{9f}{98}"},
                    TextCase{"Overlong", "\xc0\x80\xe0\x80\x80", "{c0}{80}{e0}{80}{80}"},
                    TextCase{"Surrogate", "\xed\xa0\x80", "{ed}{a0}{80}"},
                    TextCase{"PastTheLastCodePoint", "\xf4\x90\x80\x80\xf5",
                             "{f4}{90}{80}{80}{f5}"},
                    TextCase{"C1Control", "\xc2\x85", "{c2}{85}"},
                    TextCase{"Noncharacters", "\xef\xb7\x90\xef\xbf\xbe\xf0\x9f\xbf\xbf",
                             "{ef}{b7}{90}{ef}{bf}{be}{f0}{9f}{bf}{bf}"},
                    TextCase{"LastBytes", "\xfe\xff", "{fe}{ff}"}),
    [](const testing::TestParamInfo<TextCase>& info) { return info.param.name; });

TEST(PageSpans, OneSpanForEachRunOfBytesColouredAlike) {
  // Header 11; fields: 1 light green, 2 light green, 3 colour 8 (black), 4 background only.
  const std::vector<std::string> lines =
      pageLines(layoutOf(1, 11, {{1, 2, 10}, {3, 2, 10}, {5, 2, 0}, {7, 2, 17}}),
                {"Title", "aabbccdd", "", "aabbccdd"});
  EXPECT_EQ(lines[0], "<span class=\"c11\">Title</span>");
  EXPECT_EQ(lines[1], "<span class=\"c10\">aabb</span><span class=\"c0\">ccdd</span>");
  // The blank of an empty line, and the background-only field, keep the colour that stands.
  EXPECT_EQ(lines[2], "<span class=\"c0\"> </span>");
  EXPECT_EQ(lines[3], "<span class=\"c10\">aabb</span><span class=\"c0\">ccdd</span>");
}

TEST(PageSpans, TheColourStandsAcrossLinesAndResetIsTheDefault) {
  // Field 1 is background only: it shows in the colour the line before left.
  const std::vector<std::string> lines =
      pageLines(layoutOf(1, 4, {{1, 2, 17}, {3, 2, 16}}), {"head", "aabb", "aabb"});
  EXPECT_EQ(lines[1], "<span class=\"c4\">aa</span><span class=\"c16\">bb</span>");
  EXPECT_EQ(lines[2], "<span class=\"c16\">aabb</span>");
}

TEST(PageSpans, AFieldWithoutAColourContinuesTheRunBeforeIt) {
  // Field 2 has no colour word: on a terminal its bytes follow field 1's without a code between,
  // so a character cut by that edge is whole; a coded edge cuts it.
  EXPECT_EQ(pageLines(layoutOf(0, 7, {{1, 2, 12}, {3, 5}}), {"a\xc3\xa9z"})[0],
            "<span class=\"c12\">a\xc3\xa9z</span>");
  EXPECT_EQ(pageLines(layoutOf(0, 7, {{1, 2, 12}, {3, 5, 12}}), {"a\xc3\xa9z"})[0],
            "<span class=\"c12\">a{c3}{a9}z</span>");
}

TEST(PageSpans, FieldsPastTheLineEndAndGapsLeaveNoSpan) {
  EXPECT_EQ(pageLines(layoutOf(0, 7, {{1, 2, 12}, {5, 3, 14}, {20, 5, 2}}), {"abcdefg"})[0],
            "<span class=\"c12\">ab</span><span class=\"c14\">efg</span>");
}

// A line that holds every field whole is put the quick way from its second time on (the first
// line is always planned the general way): the same page line, whatever its bytes.
struct FixedCase {
  const char* name;
  ColorizeLayout layout;
  std::string line;
};

void PrintTo(const FixedCase& c, std::ostream* out) {
  *out << c.name;
}

class FixedFieldLine : public testing::TestWithParam<FixedCase> {};

TEST_P(FixedFieldLine, IsTheLineOfTheGeneralWay) {
  const FixedCase& c = GetParam();
  const std::vector<std::string> lines = pageLines(c.layout, {c.line, c.line, c.line});
  EXPECT_EQ(lines[1], lines[0]);
  EXPECT_EQ(lines[2], lines[0]);
}

const ColorizeLayout kEightFields = layoutOf(0, 7,
                                             {{1, 3, 12},
                                              {4, 3, 12},
                                              {7, 5, 0},
                                              {12, 0, 1},
                                              {12, 2, 16},
                                              {20, 1, 17},
                                              {22, 2, 15},
                                              {30, 4, 14}});

INSTANTIATE_TEST_SUITE_P(
    Lines, FixedFieldLine,
    testing::Values(FixedCase{"Plain", layoutOf(0, 7, {{1, 15, 10}, {16, 27, 14}}),
                              "Alice          12345 and some text that is long enough"},
                    FixedCase{"PlainEightFields", kEightFields, std::string(40, 'x')},
                    FixedCase{"Escaped", layoutOf(0, 7, {{1, 15, 10}, {16, 27, 14}}),
                              "Bob & <Eve>    12345 x > y, and more text after it"},
                    FixedCase{"SequenceCutByAnEdge", layoutOf(0, 7, {{1, 4, 10}, {5, 8, 14}}),
                              "abc\xc3\xa9"
                              "ghijklm"},
                    FixedCase{"SequenceAcrossAnEdgeWithoutCode",
                              layoutOf(0, 7, {{1, 4, 10}, {5, 8}}),
                              "abc\xc3\xa9"
                              "ghijklm"},
                    FixedCase{"ControlsAndHighBytes", kEightFields,
                              "\x01\x02\x7f\xff\xe2\x82\xac" + std::string(33, '\x80')},
                    FixedCase{"LongFields", layoutOf(0, 7, {{1, 70, 10}, {71, 50, 14}}),
                              std::string(130, 'y')}),
    [](const testing::TestParamInfo<FixedCase>& info) { return info.param.name; });

TEST(PagePlan, BoundsTheLongestPageLine) {
  // Every byte of a longest coloured line growing the most, in one field and in eight.
  const std::string ampersands(32600, '&');
  EXPECT_EQ(pageLines(layoutOf(0, 7, {{1, 32767, 7}}), {ampersands})[0].size(), 17 + 5 * 32600 + 7);
  const std::string glyphs(32600, '\x01');
  const ColorizeLayout eight = layoutOf(0, 7,
                                        {{1, 2, 1},
                                         {3, 2, 2},
                                         {5, 2, 3},
                                         {7, 2, 4},
                                         {9, 2, 5},
                                         {11, 2, 6},
                                         {13, 2, 7},
                                         {15, 32767, 9}});
  EXPECT_EQ(pageLines(eight, {glyphs})[0].size(), 8 * (17 + 7) + 4 * 32600);
}

TEST(PagePlan, RaisesWhatTheColorizerRaisesAtTheSameLine) {
  LineColorizer colorizer(withLayoutError(layoutOf(0, 0, {{1, 80, 0}}), 5));
  HtmlColorizer page(namedGlyph);
  page.follow(colorizer);
  const PaddedLine line("x");
  EXPECT_EQ(errorOf([&] { page.plan(line.view(), 1); }), 5);
}

TEST(PageHead, HasTheEscapedTitleAndLoadsNothing) {
  const std::string head = htmlPageHead("a&b<c>\x01.txt", namedGlyph);
  EXPECT_NE(head.find("<title>a&amp;b&lt;c&gt;{01}.txt</title>"), std::string::npos);
  EXPECT_EQ(head.find("src="), std::string::npos);
  EXPECT_EQ(head.find("href="), std::string::npos);
  EXPECT_EQ(head.find("url("), std::string::npos);
  EXPECT_TRUE(head.ends_with("<pre>"));
  EXPECT_NE(head.find(".c14 { color: #FFFF55; }"), std::string::npos);
  EXPECT_EQ(head.find(".c8 "), std::string::npos);
}

}  // namespace
}  // namespace kroma
