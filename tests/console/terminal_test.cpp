/*
 * Draws console screen models through the renderer into a memory sink, then feeds the collected
 * bytes to a fake terminal and compares its cells, cursor and counters with the model. The fixture
 * keeps one model, sink, renderer and terminal for a whole test, so a later frame carries just the
 * changes since the one before. Tests that need their own terminal size or colours build these
 * objects locally. Rows and columns count from 1, and the model's screen is 25 by 80.
 */
#include "console/terminal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/screen_model.h"
#include "console_test_support.h"

namespace kroma {
namespace {

using testing::differences;
using testing::FakeTerminal;
using testing::MemorySink;
using testing::sgrBackground;
using testing::sgrForeground;

// ---- The renderer, into a memory sink read back by a fake terminal ----

class RendererTest : public ::testing::Test {
 protected:
  // Renders one frame and feeds it to the terminal; returns the bytes of the frame.
  std::string frame() {
    // The sink keeps the bytes of every frame, so the old length marks where this frame starts.
    // Feeding the whole sink again would replay earlier frames.
    const std::size_t before = sink.bytes().size();
    renderer.render(model);
    std::string bytes = sink.bytes().substr(before);
    terminal.feed(bytes);
    return bytes;
  }
  // Uses the colours last set on the model and leaves the cursor after the text; nothing reaches
  // the terminal until the next frame.
  void show(int row, int column, std::string_view text) {
    model.moveCursor(row, column);
    model.showBytes(text);
  }

  ScreenModel model;
  MemorySink sink;
  // Members are built in order of declaration, so the sink must stay above the renderer that takes
  // it.
  ScreenRenderer renderer{sink};
  FakeTerminal terminal{25, 80};
};

TEST_F(RendererTest, FirstFrameDrawsEveryCellInOneWriteAndHidesTheCursor) {
  model.setColor(14, 1);
  model.clear();
  // The escape byte here is screen text: it has to arrive as a glyph and must not start a sequence
  // in the terminal.
  show(1, 1, "\xC9\xCD\xBB \x1b\x01 text");
  model.setColor(28, 10);
  // The bottom right cell is where a glyph could push output past the edge, which outsideWrites
  // would count.
  show(25, 80, "Z");
  frame();
  EXPECT_EQ(sink.writes(), 1);
  EXPECT_EQ(terminal.glyphsWritten, 25 * 80);
  EXPECT_EQ(differences(terminal, model), "");
  EXPECT_FALSE(terminal.cursorVisible);
  EXPECT_EQ(terminal.outsideWrites, 0);
}

TEST_F(RendererTest, NextFrameWritesOnlyTheChangedCells) {
  frame();
  show(5, 10, "abc");
  show(9, 1, "d");
  frame();
  EXPECT_EQ(sink.writes(), 2);
  EXPECT_EQ(terminal.glyphsWritten, 4);
  EXPECT_EQ(terminal.cursorMoves, 2);  // the run of three follows on without a move
  EXPECT_LE(terminal.sgrCount, 1);     // all four share their colours
  EXPECT_EQ(differences(terminal, model), "");
}

TEST_F(RendererTest, ColourChangesAloneAreRedrawnWithTheirSgr) {
  show(3, 3, "xy");
  frame();
  // 21 is 16 + 5: colour 5 with blink. The letter written next is the y already there, so the cell
  // differs in its attributes alone.
  model.setColor(21, 3);
  show(3, 4, "y");
  frame();
  // The first frame drew both x and y, so a count of 1 covers the latest frame and is no running
  // total.
  EXPECT_EQ(terminal.glyphsWritten, 1);
  EXPECT_EQ(terminal.cell(3, 4).foreground, sgrForeground(5));
  EXPECT_TRUE(terminal.cell(3, 4).blink);
  EXPECT_FALSE(terminal.cell(3, 3).blink);
  EXPECT_EQ(differences(terminal, model), "");
}

TEST_F(RendererTest, UnchangedScreenWritesNothing) {
  frame();
  model.moveCursor(7, 7);  // the cursor is hidden while running: no frame needed
  frame();
  EXPECT_EQ(sink.writes(), 1);
}

TEST_F(RendererTest, AfterInvalidateEveryCellIsRedrawn) {
  show(2, 2, "keep");
  frame();
  // The renderer compares against what it last sent. Without this call it would find no change and
  // leave the replaced terminal without "keep".
  renderer.invalidate();
  terminal = FakeTerminal(25, 80);  // something else wrote over the terminal
  frame();
  EXPECT_EQ(terminal.glyphsWritten, 25 * 80);
  EXPECT_EQ(differences(terminal, model), "");
  EXPECT_FALSE(terminal.cursorVisible);
}

TEST_F(RendererTest, ScrollRedrawsTheMovedRows) {
  for (int row = 1; row <= 25; ++row) show(row, 1, "row " + std::to_string(row));
  frame();
  model.moveCursor(24, 1);
  model.lineEnd();
  frame();
  EXPECT_EQ(differences(terminal, model), "");
  // Column 5 holds the first digit of "row 25": a line end on row 24 leaves the bottom row where
  // it was.
  EXPECT_EQ(terminal.cell(25, 5).glyph, "2");
}

// Five cells in a row need one move to reach column 1 and one after each of the three picture
// glyphs, 1 + 3 = 4; b follows a without a move.
TEST_F(RendererTest, PictureGlyphsAreFollowedByAnExplicitMove) {
  frame();
  // Two literals, because a and b are hex digits and would be read as part of the \x03 escape.
  show(4, 1,
       "\x01\x02\x03"
       "ab");
  const std::string bytes = frame();
  // A terminal that drew a picture glyph two cells wide would still put each cell right.
  EXPECT_EQ(terminal.cursorMoves, 4);
  EXPECT_EQ(differences(terminal, model), "");
}

struct SgrCase {
  int foreground, background;
  int wantForeground, wantBackground;
};

// PrintToStringParamName makes the test name from this text, so it may hold just letters, digits
// and underscores and must differ between cases.
void PrintTo(const SgrCase& c, std::ostream* out) {
  *out << "Foreground" << c.foreground << "Background" << c.background;
}

class RendererColorTest : public ::testing::TestWithParam<SgrCase> {};

TEST_P(RendererColorTest, ConsoleColoursMapToTheirSgrColours) {
  ScreenModel model;
  MemorySink sink;
  ScreenRenderer renderer(sink);
  model.setColor(GetParam().foreground, GetParam().background);
  model.showByte('#');
  renderer.render(model);
  FakeTerminal terminal(25, 80);
  terminal.feed(sink.bytes());
  EXPECT_EQ(terminal.cell(1, 1).foreground, GetParam().wantForeground);
  EXPECT_EQ(terminal.cell(1, 1).background, GetParam().wantBackground);
}

// Console colours number blue 1 and red 4, SGR the other way round, so 1 gives 34 and 4 gives 31.
// Foregrounds 8 to 15 use the bright codes from 90, as 12 gives 91. Foreground 17 drops its blink
// part, 16, and gives 34; background 9 drops 8 and gives 44.
INSTANTIATE_TEST_SUITE_P(Colors, RendererColorTest,
                         ::testing::Values(SgrCase{0, 7, 30, 47}, SgrCase{1, 6, 34, 43},
                                           SgrCase{4, 1, 31, 44}, SgrCase{6, 3, 33, 46},
                                           SgrCase{8, 0, 90, 40}, SgrCase{12, 4, 91, 41},
                                           SgrCase{14, 0, 93, 40}, SgrCase{15, 15, 97, 47},
                                           SgrCase{17, 9, 34, 44}),
                         ::testing::PrintToStringParamName());

TEST_F(RendererTest, BellRingsOncePerFrame) {
  frame();
  // Two bell bytes before one frame make a single ring and take up no cell.
  model.showBytes("\a\a");
  frame();
  EXPECT_EQ(terminal.bells, 1);
  EXPECT_EQ(terminal.glyphsWritten, 0);
  frame();
  EXPECT_EQ(terminal.bells, 1);
}

TEST_F(RendererTest, FinishShowsTheCursorAtTheConsoleCursorWithAttributesReset) {
  model.setColor(12, 2);
  model.clear();
  frame();
  show(6, 1, "tail");
  model.moveCursor(12, 33);
  const std::size_t before = sink.bytes().size();
  // "tail" has not been rendered yet, so finish must draw pending changes before it places the
  // cursor.
  renderer.finish(model);
  terminal.feed(sink.bytes().substr(before));
  EXPECT_EQ(terminal.cell(6, 1).glyph, "t");
  EXPECT_EQ(terminal.cursorRow, 12);
  EXPECT_EQ(terminal.cursorColumn, 33);
  EXPECT_TRUE(terminal.cursorVisible);
  EXPECT_EQ(terminal.pen.foreground, -1);
  const std::string once = sink.bytes();
  // A second finish with the same model must add no bytes.
  renderer.finish(model);
  EXPECT_EQ(sink.bytes(), once);
}

// After 80 glyphs there is no column 81 to stand in, and the cursor must not wrap to row 4. With
// no frame before it, finish draws the screen itself.
TEST_F(RendererTest, FinishOnAFullRowLeavesTheCursorOnItsLastColumn) {
  show(3, 1, std::string(80, '='));
  renderer.finish(model);
  terminal.feed(sink.bytes());
  EXPECT_EQ(terminal.cursorRow, 3);
  EXPECT_EQ(terminal.cursorColumn, 80);
}

struct SizeCase {
  int rows, columns;
};

void PrintTo(const SizeCase& size, std::ostream* out) {
  *out << size.rows << "x" << size.columns;
}

class SmallTerminalTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SmallTerminalTest, ShowsTheTopLeftPartThatFitsAndNothingBeyond) {
  const SizeCase& size = GetParam();
  ScreenModel model;
  for (int row = 1; row <= 25; ++row) {
    model.moveCursor(row, 1);
    // Rows 1 to 25 are filled with B to Z, so a row drawn in the wrong place shows up as a
    // difference.
    model.showBytes(std::string(80, static_cast<char>('A' + row)));
  }
  model.moveCursor(25, 80);
  MemorySink sink;
  ScreenRenderer renderer(sink);
  renderer.setSize(TerminalSize{size.rows, size.columns});
  renderer.render(model);
  // Changes columns 78 and 79 and leaves the cursor on 80. On a 20 by 60 terminal the change lies
  // outside and must not be sent, and the cursor is held at 20, 60.
  model.moveCursor(25, 78);
  model.showBytes("zz");
  renderer.finish(model);
  FakeTerminal terminal(size.rows, size.columns);
  terminal.feed(sink.bytes());
  EXPECT_EQ(terminal.outsideWrites, 0);
  EXPECT_EQ(differences(terminal, model), "");
  EXPECT_EQ(terminal.cursorRow, std::min(25, size.rows));
  EXPECT_EQ(terminal.cursorColumn, std::min(80, size.columns));
}

INSTANTIATE_TEST_SUITE_P(Sizes, SmallTerminalTest,
                         ::testing::Values(SizeCase{20, 60}, SizeCase{25, 79}, SizeCase{24, 80},
                                           SizeCase{1, 1}, SizeCase{40, 132}),
                         ::testing::PrintToStringParamName());

TEST_F(RendererTest, ChangeOfSizeClearsTheTerminalAndRedrawsEverything) {
  show(1, 1, "abc");
  frame();
  renderer.setSize(TerminalSize{30, 100});
  terminal = FakeTerminal(30, 100);
  frame();
  // The count stays at 2000 although the terminal has 3000 cells: the area beyond the model is
  // blanked by a clear, not by writing spaces.
  EXPECT_EQ(terminal.glyphsWritten, 25 * 80);
  EXPECT_EQ(differences(terminal, model), "");
  EXPECT_EQ(terminal.cell(30, 100).glyph, " ");  // blanked, not left as it was
}

}  // namespace
}  // namespace kroma
