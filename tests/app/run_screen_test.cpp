#include "app/run_screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "console/screen_model.h"
#include "support/memory_sink.h"

namespace kroma {
namespace {

using testing_support::MemorySink;

// ---- The count ----

// The count as the runs' steps name it: the colour (unless kept), the cursor, the label, the
// number text, a blank and the fit rule.
void showCountInTurn(Console& console, std::int64_t count, bool setsColor) {
  if (setsColor) console.setColor(15);
  console.moveCursor(12, 5);
  console.printText("Line # :");
  console.printNumber(count);
  console.printSpaces(1);
  console.printText("");
}

// A line between the counts, in a colour of its own, now and then.
void showLineBetween(Console& console, std::int64_t count) {
  if (count % 307 != 0) return;
  console.setColor(3);
  console.printLine("a line between the counts");
}

// The counts of a strip run on the run screen: up from 0 through carries in pass 1, then after
// the count's colour is set once, down again through borrows in the colour kept, then "Done!".
void showCountsOnRunScreen(RunScreen& screen, Console& console) {
  RunScreen::LineCount up = screen.lineCount();
  for (std::int64_t n = 0; n <= 1050; ++n) {
    showLineBetween(console, n);
    up.show(n);
  }
  screen.useCountColor();
  RunScreen::LineCount down = screen.lineCount();
  for (std::int64_t n = 1050; n >= 0; --n) {
    showLineBetween(console, n + 1);
    down.showInColorSet(n);
  }
  screen.showDone();
}

// The same, step by step.
void showCountsInTurn(Console& console) {
  for (std::int64_t n = 0; n <= 1050; ++n) {
    showLineBetween(console, n);
    showCountInTurn(console, n, true);
  }
  console.setColor(15);
  for (std::int64_t n = 1050; n >= 0; --n) {
    showLineBetween(console, n + 1);
    showCountInTurn(console, n, false);
  }
  console.setColor(12);
  console.printLine("Done!");
  console.setColor(7);
}

// Both consoles' screens alike, cell for cell, with the cursor and the colours.
void expectSameScreens(const ScreenModel& a, const ScreenModel& b) {
  ASSERT_EQ(a.cursorRow(), b.cursorRow());
  ASSERT_EQ(a.cursorColumn(), b.cursorColumn());
  ASSERT_EQ(a.foreground(), b.foreground());
  for (int row = 1; row <= ScreenModel::kRows; ++row)
    for (int column = 1; column <= ScreenModel::kColumns; ++column)
      ASSERT_TRUE(a.cell(row, column) == b.cell(row, column))
          << "row " << row << ", column " << column;
}

// The run screen's count, with its stepped number text and the console's one-step count under
// it, shows what the steps it stands for show, in both modes; "Done!" stands behind it.
TEST(RunScreenCountTest, ShowsWhatItsStepsShowInBothModes) {
  for (ConsoleMode mode : {ConsoleMode::kStream, ConsoleMode::kScreen}) {
    MemorySink shownSink;
    MemorySink inTurnSink;
    Console shown(mode, shownSink);
    Console inTurn(mode, inTurnSink);
    RunScreen screen(shown);
    showCountsOnRunScreen(screen, shown);
    showCountsInTurn(inTurn);
    ASSERT_NO_FATAL_FAILURE(expectSameScreens(shown.screenNow(), inTurn.screenNow()));
    shown.finish();
    inTurn.finish();
    EXPECT_TRUE(shownSink.bytes() == inTurnSink.bytes());
  }
}

// A quiet run's console takes no count at all: its bytes go nowhere.
TEST(RunScreenCountTest, AQuietRunShowsNoCount) {
  MemorySink sink;
  Console console(ConsoleMode::kStream, sink);
  RunScreen screen(console, true);
  RunScreen::LineCount count = screen.lineCount();
  count.show(7);
  count.showInColorSet(6);
  console.finish();
  EXPECT_EQ(sink.bytes(), "");
  EXPECT_EQ(console.screenNow().foreground(), 7);
}

// ---- Where the lines on standard error start ----

struct BelowCase {
  const char* name;
  // Drawn from row 1 on, one text a row ("" leaves a row blank); a row that starts with '#'
  // is blanks on a blue background.
  std::vector<std::string> rows;
  // Where the cursor is left: behind the text of this row, or at column 1 of it (column 1).
  int cursorRow;
  int cursorColumn;
  TerminalSize terminal;
  std::string moves;
};

void PrintTo(const BelowCase& c, std::ostream* out) {
  *out << c.name;
}

class MoveBelowTest : public ::testing::TestWithParam<BelowCase> {};

TEST_P(MoveBelowTest, StartsBelowEveryDrawnRowTheTerminalShows) {
  const BelowCase& c = GetParam();
  MemorySink sink;
  Console console(ConsoleMode::kScreen, sink);
  RunScreen screen(console);
  console.clearScreen();
  for (std::size_t i = 0; i < c.rows.size(); ++i) {
    const std::string& text = c.rows[i];
    if (text.empty()) continue;
    console.moveCursor(static_cast<int>(i) + 1, 1);
    if (text[0] == '#') {
      console.setColor(7, 1);
      console.printSpaces(static_cast<int>(text.size()));
      console.setColor(7, 0);
    } else {
      console.printText(text);
    }
  }
  if (c.cursorColumn <= ScreenModel::kColumns) {
    console.moveCursor(c.cursorRow, c.cursorColumn);
  } else {
    // A row of blanks leaves the cursor at column 81.
    console.moveCursor(c.cursorRow, 1);
    console.printText(std::string(ScreenModel::kColumns, ' '));
  }
  ASSERT_EQ(console.screenNow().cursorColumn(), c.cursorColumn);
  console.finish();
  EXPECT_EQ(screen.moveBelow(c.terminal), c.moves);
}

const TerminalSize k80x25{25, 80};

INSTANTIATE_TEST_SUITE_P(
    Cases, MoveBelowTest,
    ::testing::Values(
        // "Done!" behind the count on row 12: the next row.
        BelowCase{"BehindTheCount",
                  {"banner", "", "", "", "", "", "", "", "", "", "", "count"},
                  12,
                  20,
                  k80x25,
                  "\r\n"},
        // An empty input: "Done!" ended its line below the banner.
        BelowCase{"AtColumnOneBelowTheScreen",
                  {"banner", "", "", "", "", "", "", "", "", "", "files"},
                  12,
                  1,
                  k80x25,
                  ""},
        // At column 1 of a drawn row: below it.
        BelowCase{"AtColumnOneOfADrawnRow",
                  {"usage", "", "more", "", "", "", "", "", "", "end"},
                  3,
                  1,
                  k80x25,
                  "\r\n\n\n\n\n\n\n\n"},
        // A blank on a coloured background is drawn.
        BelowCase{"ABackgroundIsDrawn", {"a", "", "", "", "#####"}, 2, 1, k80x25, "\r\n\n\n\n"},
        BelowCase{"NothingDrawn", {}, 1, 1, k80x25, ""},
        // A full row: its cursor at column 81 stands on that row.
        BelowCase{"BehindAFullRow", {"a"}, 3, 81, k80x25, "\r\n"},
        // Ten rows shown: the drawn rows below them do not count.
        BelowCase{"ASmallTerminal",
                  {"banner", "", "", "", "", "", "", "", "", "row 10", "", "count"},
                  5,
                  1,
                  TerminalSize{10, 80},
                  "\r\n\n\n\n\n\n"},
        // The cursor below the rows shown stands on the last one, where a line feed scrolls the
        // screen up.
        BelowCase{"BelowASmallTerminal",
                  {"banner", "", "", "", "", "", "", "", "", "", "", "count"},
                  12,
                  20,
                  TerminalSize{10, 80},
                  "\r\n"},
        // Forty columns shown: text beyond them is not drawn there.
        BelowCase{"ANarrowTerminal",
                  {"a", "", "", std::string(50, ' ') + "far right"},
                  2,
                  1,
                  TerminalSize{25, 40},
                  ""}),
    [](const ::testing::TestParamInfo<BelowCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kroma
