#include "colorize/auto_layout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch_files.h"

namespace kroma {
namespace {

using testing_support::readFile;

// The starts found with `headers` header lines, the lines after them being the body lines read.
std::vector<int> startsOf(const std::vector<std::string>& lines, std::size_t headers) {
  ColumnFinder finder;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    if (n < headers)
      finder.addHeaderLine(lines[n]);
    else
      finder.addBodyLine(lines[n]);
  }
  return finder.columnStarts();
}

// The layout as the words that would type it, the codes being the texts "C", "C1" and "C2":
// the header colour, then start, length and colour of each field.
std::string shown(const FieldLayout& layout) {
  std::ostringstream text;
  text << layout.headerCode;
  for (int k = 0; k < layout.lastField; ++k) {
    const FieldSpec& field = layout.fields[static_cast<std::size_t>(k)];
    text << ' ' << field.start << ' ' << field.length << ' ' << field.code;
  }
  return text.str();
}

FieldLayout layoutOf(std::span<const int> starts) {
  const std::vector<std::string_view> codes{"C1", "C2"};
  return foundFieldLayout("C", codes, starts);
}

// A line with '.' for each blank, as the examples are written.
std::string dotted(std::string line) {
  for (char& c : line)
    if (c == '.') c = ' ';
  return line;
}

struct Example {
  const char* name;
  std::vector<std::string> lines;  // dotted
  std::size_t headers;
  std::vector<int> starts;
  std::string words;  // the header count, then the layout as shown()
};

class WorkedExample : public testing::TestWithParam<Example> {};

TEST_P(WorkedExample, FindsTheColumnsAndTheirLayout) {
  const Example& example = GetParam();
  std::vector<std::string> lines;
  for (const std::string& line : example.lines) lines.push_back(dotted(line));
  const std::vector<int> starts = startsOf(lines, example.headers);
  EXPECT_EQ(starts, example.starts);
  EXPECT_EQ(std::to_string(example.headers) + " " + shown(layoutOf(starts)), example.words);
}

INSTANTIATE_TEST_SUITE_P(
    Issue, WorkedExample,
    testing::Values(
        // The header's blanks are not used: only the body's gutter at column 8.
        Example{"HeaderBlanksUnused",
                {"Name...Total", "a..........5", "bbbbbbb.1234"},
                1,
                {1, 9},
                "1 C 1 8 C1 9 32767 C2"},
        Example{"LeadingBlanksBelongToColumnOne",
                {"..PID.TTY", "....1.?", ".4242.pts/0"},
                0,
                {1, 7},
                "0 C 1 6 C1 7 32767 C2"},
        Example{"TitleLineUnused",
                {"total 360212", "drwxr-xr-x.2.root", "-rw-r--r--.1.root"},
                1,
                {1, 12, 14},
                "1 C 1 11 C1 12 2 C2 14 32767 C1"},
        Example{"OnlyAHeader", {"Name..Size"}, 1, {1, 7}, "1 C 1 6 C1 7 32767 C2"},
        Example{"EmptyBodyLinesUseTheLastHeader",
                {"x.y", "Name..Size", "", ""},
                2,
                {1, 7},
                "2 C 1 6 C1 7 32767 C2"},
        Example{"NothingAtAll", {}, 0, {1}, "0 C 1 32767 C1"},
        Example{"EmptyLinesOnly", {"", ""}, 0, {1}, "0 C 1 32767 C1"},
        Example{"ATabIsNoBlank", {"a\tb.c", "d\te.f"}, 0, {1, 5}, "0 C 1 4 C1 5 32767 C2"},
        Example{"ShortLinesLeaveGuttersPastTheirEnd",
                {"aa", "aa.bb", "aa.bb.cc"},
                0,
                {1, 4, 7},
                "0 C 1 3 C1 4 3 C2 7 32767 C1"},
        Example{"NinthColumnJoinsTheEighth",
                {"a.b.c.d.e.f.g.h.i.j"},
                0,
                {1, 3, 5, 7, 9, 11, 13, 15},
                "0 C 1 2 C1 3 2 C2 5 2 C1 7 2 C2 9 2 C1 11 2 C2 13 2 C1 15 32767 C2"}),
    [](const testing::TestParamInfo<Example>& info) { return info.param.name; });

TEST(FoundFieldLayout, KeepsTheOwnColourOfAFirstColumnOf80Bytes) {
  // Typed as "1 80" such a field would take the header colour.
  const std::vector<int> starts{1, 81};
  EXPECT_EQ(shown(layoutOf(starts)), "C 1 80 C1 81 32767 C2");
}

// Real-looking tables made with this machine's tools; the header count is what a user gives.
struct Table {
  const char* file;
  std::size_t headers;
  std::vector<int> starts;
};

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

class RealTable : public testing::TestWithParam<Table> {};

TEST_P(RealTable, FindsTheColumnsAUserWouldType) {
  const std::string text = readFile(std::filesystem::path(KROMA_SOURCE_DIR) /
                                    "tests/colorize/fixtures" / GetParam().file);
  EXPECT_EQ(startsOf(linesOf(text), GetParam().headers), GetParam().starts);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, RealTable,
    testing::Values(
        // Permissions, links, owner, group, size, month, day, then time and name together.
        Table{"ls_l.txt", 1, {1, 12, 14, 19, 24, 31, 35, 38}},
        // The eighth column holds STAT, START, TIME and the COMMAND with its blanks.
        Table{"ps_aux.txt", 1, {1, 10, 17, 22, 28, 34, 39, 48}},
        Table{"df_h.txt", 1, {1, 26, 33, 39, 44, 48}}, Table{"dpkg_l.txt", 5, {1, 5, 47, 83, 96}},
        Table{"column_t.txt", 1, {1, 15, 23}}, Table{"right_aligned.txt", 1, {1, 13, 20, 30}},
        Table{"no_columns.txt", 0, {1}}, Table{"empty.txt", 0, {1}},
        Table{"header_only.txt", 1, {1, 7}}),
    [](const testing::TestParamInfo<Table>& info) {
      std::string name = info.param.file;
      return name.substr(0, name.find('.'));
    });

}  // namespace
}  // namespace kroma
