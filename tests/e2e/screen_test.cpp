// End-to-end runs of the kroma binary on a real terminal (tmux, 80x25): what the screen shows,
// its colours, and the cursor and attributes left for the shell.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch_files.h"
#include "support/tmux_session.h"

namespace kroma {
namespace {

using testing_support::PaneRow;
using testing_support::shellQuoted;
using testing_support::TempDir;
using testing_support::TmuxSession;
using testing_support::writeFile;

const std::string kKroma = shellQuoted(KROMA_BINARY);
constexpr char32_t kBlock = U'\u2588';

bool anyLineHas(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// The text of a row from column `first` (1-based), as code points.
std::u32string glyphs(const PaneRow& row, int first, int count) {
  std::u32string text;
  for (int column = first; column < first + count; ++column)
    text += row[static_cast<std::size_t>(column - 1)].glyph;
  return text;
}

int foregroundAt(const PaneRow& row, int column) {
  return row[static_cast<std::size_t>(column - 1)].foreground;
}

bool rowIsBlank(const PaneRow& row) {
  for (const auto& cell : row)
    if (cell.glyph != U' ') return false;
  return true;
}

// A swatch's number ends in its 10th column and its blocks stand in the 12th and 13th, all in
// the swatch's own colour.
void expectSwatch(const PaneRow& row, int first, int color) {
  const int start = first + 13 * ((color - 1) % 5);
  const std::u32string number =
      color < 10 ? std::u32string(1, U'0' + static_cast<char32_t>(color))
                 : std::u32string{U'1', U'0' + static_cast<char32_t>(color - 10)};
  const int numberEnd = start + 9;
  EXPECT_EQ(
      glyphs(row, numberEnd - static_cast<int>(number.size()) + 1, static_cast<int>(number.size())),
      number)
      << "colour " << color;
  EXPECT_EQ(glyphs(row, start + 10, 3), (std::u32string{U' ', kBlock, kBlock}))
      << "colour " << color;
  EXPECT_EQ(foregroundAt(row, numberEnd), color) << "colour " << color;
  EXPECT_EQ(foregroundAt(row, start + 12), color) << "colour " << color;
}

TEST(Screen, UsageScreenFillsRowsOneToTwentyTwoAndTheErrorLineStandsBelow) {
  TempDir dir;
  TmuxSession session(dir.path(), kKroma + "; echo STATUS=$?; sleep 20");
  ASSERT_TRUE(session.waitFor([](const auto& lines) { return anyLineHas(lines, "STATUS="); }));
  std::vector<std::string> lines = session.lines();
  EXPECT_EQ(lines[0],
            "     Amber Lanterns ASCII File Colorizer \u00ab\u00bb Stripper  Version  1.3");
  EXPECT_EQ(lines[3], "     Syntax : KROMA in out hd# c#1 fld#1in fld#1len c#2..( etc.)");
  EXPECT_EQ(lines[5], "    Example : i.e. KROMA TOP15.TXT BLT14G 1 11 1 15 10 16 27 14");
  EXPECT_EQ(lines[15], "                       Colors Available (Black = 0)");
  EXPECT_EQ(lines[22], "kroma: no arguments; see 'kroma --help'");
  EXPECT_EQ(lines[23], "STATUS=1");

  std::vector<PaneRow> cells = session.cells();
  for (int row : {3, 7, 12, 15, 17, 19, 21})
    EXPECT_TRUE(rowIsBlank(cells[static_cast<std::size_t>(row - 1)])) << "row " << row;
  EXPECT_EQ(foregroundAt(cells[5], 5), 14);
  EXPECT_EQ(foregroundAt(cells[7], 17), 3);
  for (int color = 1; color <= 5; ++color) expectSwatch(cells[17], 1, color);
  for (int color = 6; color <= 9; ++color) expectSwatch(cells[19], 1, color);
  EXPECT_EQ(glyphs(cells[19], 53, 13), U"        10 \u2588\u2588");
  EXPECT_EQ(foregroundAt(cells[19], 61), 10);
  for (int color = 11; color <= 15; ++color) expectSwatch(cells[21], 1, color);
  EXPECT_EQ(glyphs(cells[21], 9, 2), U"11");
  EXPECT_EQ(glyphs(cells[21], 61, 2), U"15");

  // The standard error line and the shell's text follow in the terminal's own colours.
  for (std::size_t row : {22u, 23u}) {
    EXPECT_EQ(foregroundAt(cells[row], 1), -1) << "row " << row + 1;
    EXPECT_EQ(cells[row][0].background, -1) << "row " << row + 1;
  }
}

TEST(Screen, ColorizeRunShowsBannerProgressAndDone) {
  TempDir dir;
  writeFile(dir / "in.txt", "Name           Score\r\nSmith          100\r\nJones           97\r\n");
  TmuxSession session(dir.path(), kKroma +
                                      " in.txt out.ans 1 11 1 15 10 16 27 14; printf PROMPT; "
                                      "sleep 20");
  ASSERT_TRUE(session.waitFor([](const auto& lines) { return anyLineHas(lines, "PROMPT"); }));
  std::vector<std::string> lines = session.lines();
  EXPECT_EQ(lines[0], "Amber Lanterns ASCII File Colorizer  \u00ab\u00bb  1.3");
  EXPECT_EQ(lines[9], "Ascii File : IN.TXT");
  EXPECT_EQ(lines[10], " Ansi File : OUT.ANS");
  EXPECT_EQ(lines[11], "    Line # : 2  Done!");
  EXPECT_EQ(lines[12], "PROMPT");
  EXPECT_EQ(session.cursor(), "6 12 1");

  std::vector<PaneRow> cells = session.cells();
  EXPECT_FALSE(rowIsBlank(cells[1])) << "the notice line";
  for (int row : {3, 4, 5, 9})
    EXPECT_TRUE(rowIsBlank(cells[static_cast<std::size_t>(row - 1)])) << "row " << row;
  for (int row : {6, 7, 8}) {
    EXPECT_FALSE(rowIsBlank(cells[static_cast<std::size_t>(row - 1)])) << "row " << row;
    EXPECT_EQ(foregroundAt(cells[static_cast<std::size_t>(row - 1)], 6), 10) << "row " << row;
  }
  EXPECT_EQ(foregroundAt(cells[0], 1), 15);
  EXPECT_EQ(foregroundAt(cells[9], 1), 14);
  EXPECT_EQ(foregroundAt(cells[10], 2), 11);
  EXPECT_EQ(foregroundAt(cells[11], 5), 15);
  EXPECT_EQ(foregroundAt(cells[11], 17), 12);
  EXPECT_EQ(foregroundAt(cells[12], 1), -1) << "the prompt is not coloured";
  EXPECT_EQ(cells[12][0].background, -1) << "the prompt is not coloured";
}

TEST(Screen, TheUnixTextWarningStandsBelowTheScreen) {
  TempDir dir;
  writeFile(dir / "unix.txt", "one\ntwo\n");
  TmuxSession session(dir.path(), kKroma + " unix.txt out.ans 0 14 1 80; printf PROMPT; sleep 20");
  ASSERT_TRUE(session.waitFor([](const auto& lines) { return anyLineHas(lines, "PROMPT"); }));
  std::vector<std::string> lines = session.lines();
  EXPECT_EQ(lines[11], "    Line # : 0  Done!");
  EXPECT_EQ(lines[12],
            "kroma: warning: 'unix.txt' has LF line ends and was read as one line; use --lf");
  EXPECT_EQ(lines[13], "PROMPT");
}

TEST(Screen, DashAsOutputShowsTheColouredLinesWithoutAScreen) {
  TempDir dir;
  writeFile(dir / "unix.txt", "one\ntwo\n");
  TmuxSession session(dir.path(), kKroma + " --lf unix.txt - 0 14 1 80; printf PROMPT; sleep 20");
  ASSERT_TRUE(session.waitFor([](const auto& lines) { return anyLineHas(lines, "PROMPT"); }));
  std::vector<std::string> lines = session.lines();
  EXPECT_EQ(lines[0], "one");
  EXPECT_EQ(lines[1], "two");
  EXPECT_EQ(lines[2], "") << "the reset line";
  EXPECT_EQ(lines[3], "PROMPT");
  EXPECT_EQ(foregroundAt(session.cells()[0], 1), 14);
}

TEST(Screen, InterruptEndsTheRunWithTheTerminalRestored) {
  TempDir dir;
  // The shell catches the interrupt itself (a caught signal is at its default in the programs
  // it starts, an ignored one would stay ignored), so it lives on to say how the run ended; the
  // input never ends.
  TmuxSession session(dir.path(), "trap : INT; yes \"$(printf 'abc\\r')\" | " + kKroma +
                                      " KYBD: out.ans 0 14 1 80; echo STATUS=$?; sleep 20");
  ASSERT_TRUE(session.waitFor(
      [](const auto& lines) { return lines[11].find("Line # :") != std::string::npos; }));
  session.sendKeys("C-c");
  ASSERT_TRUE(session.waitFor([](const auto& lines) { return anyLineHas(lines, "STATUS="); }));
  std::vector<std::string> lines = session.lines();
  EXPECT_TRUE(anyLineHas(lines, "STATUS=130"));
  EXPECT_EQ(session.cursor().substr(session.cursor().size() - 1), "1") << "cursor shown again";
  std::vector<PaneRow> cells = session.cells();
  for (std::size_t row = 0; row < lines.size(); ++row) {
    if (lines[row].rfind("STATUS=", 0) == 0) {
      EXPECT_EQ(cells[row][0].foreground, -1);
    }
  }
}

TEST(Screen, FatalReportOnATerminalWaitsForAKey) {
  TempDir dir;
  writeFile(dir / "in.txt", "one\r\ntwo\r\n" + std::string(40000, 'x') + "\r\n");
  TmuxSession session(dir.path(), kKroma + " in.txt /dev/full 0 14 1 80; echo STATUS=$?; sleep 20");
  ASSERT_TRUE(session.waitFor(
      [](const auto& lines) { return anyLineHas(lines, "Hit any key to return to system"); }));
  std::vector<std::string> lines = session.lines();
  EXPECT_TRUE(anyLineHas(lines, "Disk full in line No line number in module KROMA13  at address "));
  EXPECT_FALSE(anyLineHas(lines, "STATUS="));
  // Keys typed before the wait begins are discarded, so the key is pressed until one counts.
  bool ended = false;
  for (int attempt = 0; attempt < 100 && !ended; ++attempt) {
    session.sendKeys("x");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ended = anyLineHas(session.lines(), "STATUS=");
  }
  ASSERT_TRUE(ended);
  // The line names the error that ended the run, not the one of the report, and stands between
  // the prompt and the shell's text; longer than the terminal is wide, it takes two rows.
  lines = session.lines();
  std::size_t status = 0;
  while (status < lines.size() && lines[status].rfind("STATUS=", 0) != 0) ++status;
  ASSERT_GE(status, 3u);
  EXPECT_EQ(lines[status], "STATUS=1");
  EXPECT_EQ(
      lines[status - 2] + lines[status - 1],
      "kroma: line 3 of 'in.txt' is longer than 32766 bytes: Illegal function call (error 5)");
  // Keys pressed before the wait began were echoed behind the prompt.
  EXPECT_EQ(lines[status - 3].rfind("Hit any key to return to system", 0), 0u);
}

// A terminal smaller than the screen shows its top-left part; the standard error lines stand on
// rows of their own right below the lowest drawn row it shows, which keeps all its cells.
struct SmallTerminalCase {
  const char* name;
  int columns;
  int rows;
  std::string words;
  /// The first standard error line.
  std::string firstLine;
};

void PrintTo(const SmallTerminalCase& c, std::ostream* out) {
  *out << c.name;
}

class SmallTerminal : public testing::TestWithParam<SmallTerminalCase> {};

// The first `columns` code points of a row (UTF-8), without trailing blanks.
std::string trimmed(std::string row, int columns) {
  int seen = 0;
  for (std::size_t at = 0; at < row.size(); ++at) {
    if ((static_cast<unsigned char>(row[at]) & 0xC0) == 0x80) continue;
    if (seen++ == columns) {
      row.resize(at);
      break;
    }
  }
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

std::size_t firstRowStartingWith(const std::vector<std::string>& lines, const std::string& text) {
  std::size_t row = 0;
  while (row < lines.size() && lines[row].rfind(text, 0) != 0) ++row;
  return row;
}

// The rows a run draws, as an 80x25 terminal shows them: everything above its first line on
// standard error.
std::vector<std::string> drawnRows(const std::string& directory, const std::string& words) {
  TmuxSession session(directory, kKroma + " " + words + "; echo STATUS=$?; sleep 20");
  EXPECT_TRUE(session.waitFor([](const auto& lines) { return anyLineHas(lines, "STATUS="); }));
  std::vector<std::string> lines = session.lines();
  lines.resize(firstRowStartingWith(lines, "kroma: "));
  return lines;
}

TEST_P(SmallTerminal, OnATerminalTheLinesStandBelowTheLowestDrawnRowShown) {
  const SmallTerminalCase& c = GetParam();
  TempDir dir;
  writeFile(dir / "in.txt", "Name           Score\r\nSmith          100\r\n");
  const std::vector<std::string> drawn = drawnRows(dir.path(), c.words);
  ASSERT_FALSE(drawn.empty());

  TmuxSession session(dir.path(), kKroma + " " + c.words + "; echo STATUS=$?; sleep 20", c.columns,
                      c.rows);
  ASSERT_TRUE(session.waitFor([](const auto& lines) { return anyLineHas(lines, "STATUS="); }));
  const std::vector<std::string> lines = session.lines();
  const std::size_t first = firstRowStartingWith(lines, "kroma: ");
  ASSERT_LT(first, lines.size());
  EXPECT_EQ(lines[first], trimmed(c.firstLine, c.columns));
  // Right above the line: the drawn rows down to the lowest one the terminal showed, intact.
  const std::size_t lowestShown = std::min(drawn.size(), static_cast<std::size_t>(c.rows));
  ASSERT_GE(lowestShown, first) << "some drawn rows scrolled away, or the line went over them";
  for (std::size_t above = 1; above <= first; ++above)
    EXPECT_EQ(lines[first - above], trimmed(drawn[lowestShown - above], c.columns))
        << "row " << first - above + 1;
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SmallTerminal,
    testing::Values(
        SmallTerminalCase{"UsageScreenOnSixtyByTwenty", 60, 20, "",
                          "kroma: no arguments; see 'kroma --help'"},
        SmallTerminalCase{"UsageScreenOnFortyByTen", 40, 10, "",
                          "kroma: no arguments; see 'kroma --help'"},
        SmallTerminalCase{"FileErrorOnSixtyByTwenty", 60, 20, "missing.txt out.ans 0 14 1 80",
                          "kroma: cannot open input 'missing.txt': File not found (error 53)"},
        SmallTerminalCase{"WarningAfterARunOnFortyByTen", 40, 10, "in.txt out.ans 1 x 1 80",
                          "kroma: warning: 'x' (word 4, the header colour) is not a number and "
                          "was read as 0"},
        SmallTerminalCase{"WarningAfterARunOnSixtyByTwenty", 60, 20, "in.txt out.ans 1 x 1 80",
                          "kroma: warning: 'x' (word 4, the header colour) is not a number and "
                          "was read as 0"}),
    [](const testing::TestParamInfo<SmallTerminalCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace kroma
