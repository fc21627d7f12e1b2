/*
 * Checks the path from a ScreenModel through ScreenRenderer to a terminal, after first checking
 * the code page 437 glyphs that the cells are shown with. Most renderer tests collect the output
 * bytes in a MemorySink, feed them to a FakeTerminal and compare its cells with the model, so they
 * judge what a viewer would see rather than exact escape sequences. The last group runs the demo
 * program inside tmux and compares the captured pane with the same screen drawn in memory. That
 * group keeps in step with the demo through marker files, and is skipped where tmux is not
 * installed.
 */
#include "console/terminal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/cp437.h"
#include "console/screen_model.h"
#include "console_demo_screen.h"
#include "console_test_support.h"
#include "support/tmux_session.h"

namespace kroma {
namespace {

using testing_support::shellOutput;
using testing_support::shellQuoted;

using testing::differences;
using testing::FakeTerminal;
using testing::MemorySink;
using testing::sgrBackground;
using testing::sgrForeground;

// ---- Code page 437 glyphs ----

// Number of code points in s, or -1 when s is not well-formed UTF-8.
int codePoints(std::string_view s) {
  // The count goes up once per lead byte, while i jumps over the whole sequence. For "☺" (E2 98
  // BA) the lead gives size 3, both following bytes pass the 10xxxxxx check, and the result is 1.
  // Lead bytes of four-byte sequences get size 0 and so return -1, as do stray continuation bytes
  // and a sequence cut off by the end of the text.
  int count = 0;
  for (std::size_t i = 0; i < s.size(); ++count) {
    const auto lead = static_cast<unsigned char>(s[i]);
    std::size_t size = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : 0;
    if (size == 0 || i + size > s.size()) return -1;
    for (std::size_t k = 1; k < size; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return -1;
    }
    i += size;
  }
  return count;
}

// Byte 0 is left out of the loop because it shows as a blank, the same glyph as byte 32, and would
// fail the check for repeats. Byte 255 passes because its no-break space is a different code point
// from the blank.
TEST(Cp437Test, EveryByteHasOneDistinctGlyph) {
  std::set<std::string> seen;
  for (int b = 1; b < 256; ++b) {
    const std::string_view glyph = cp437Glyph(static_cast<unsigned char>(b));
    EXPECT_EQ(codePoints(glyph), 1) << b;
    EXPECT_TRUE(seen.insert(std::string(glyph)).second) << "byte " << b << " repeats a glyph";
  }
  EXPECT_EQ(cp437Glyph(0), " ");
}

TEST(Cp437Test, PrintableAsciiShowsItself) {
  for (int b = 32; b < 127; ++b) {
    EXPECT_EQ(cp437Glyph(static_cast<unsigned char>(b)), std::string(1, static_cast<char>(b)));
  }
}

struct GlyphCase {
  int byte;
  const char* glyph;
};

// PrintToStringParamName builds the test names from this output, so it must hold only letters,
// digits and underscores and differ for each case, as in "Byte27".
void PrintTo(const GlyphCase& c, std::ostream* out) {
  *out << "Byte" << c.byte;
}

class Cp437GlyphTest : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(Cp437GlyphTest, ShowsTheCodePageGlyph) {
  EXPECT_EQ(cp437Glyph(static_cast<unsigned char>(GetParam().byte)), GetParam().glyph);
}

INSTANTIATE_TEST_SUITE_P(
    Known, Cp437GlyphTest,
    ::testing::Values(GlyphCase{1, "☺"}, GlyphCase{7, "•"}, GlyphCase{8, "◘"}, GlyphCase{9, "○"},
                      GlyphCase{10, "◙"}, GlyphCase{13, "♪"}, GlyphCase{27, "←"},
                      GlyphCase{31, "▼"}, GlyphCase{127, "⌂"}, GlyphCase{128, "Ç"},
                      GlyphCase{158, "₧"}, GlyphCase{176, "░"}, GlyphCase{179, "│"},
                      GlyphCase{201, "╔"}, GlyphCase{205, "═"}, GlyphCase{219, "█"},
                      GlyphCase{225, "ß"}, GlyphCase{227, "π"}, GlyphCase{236, "∞"},
                      GlyphCase{254, "■"}, GlyphCase{255, "\u00a0"}),
    ::testing::PrintToStringParamName());

// ---- The renderer, into a memory sink read back by a fake terminal ----

class RendererTest : public ::testing::Test {
 protected:
  // Renders one frame and feeds it to the terminal; returns the bytes of the frame.
  std::string frame() {
    // The sink keeps the bytes of all frames, so the old size marks where this frame starts.
    // Feeding the whole sink again would replay earlier frames into a terminal that has already
    // shown them.
    const std::size_t before = sink.bytes().size();
    renderer.render(model);
    std::string bytes = sink.bytes().substr(before);
    terminal.feed(bytes);
    return bytes;
  }
  void show(int row, int column, std::string_view text) {
    model.moveCursor(row, column);
    model.showBytes(text);
  }

  // The renderer is built on the sink, so the sink must be declared before it. The terminal is
  // kept across frames, as a real one would be: cells that a later frame leaves out must still be
  // right from an earlier one.
  ScreenModel model;
  MemorySink sink;
  ScreenRenderer renderer{sink};
  FakeTerminal terminal{25, 80};
};

// The first frame cannot rely on anything already on the terminal, so all 2000 cells are drawn,
// blanks included. The "Z" in the last cell checks the corner where a terminal could wrap or
// scroll.
TEST_F(RendererTest, FirstFrameDrawsEveryCellInOneWriteAndHidesTheCursor) {
  model.setColor(14, 1);
  model.clear();
  show(1, 1, "\xC9\xCD\xBB \x1b\x01 text");
  model.setColor(28, 10);
  show(25, 80, "Z");
  frame();
  EXPECT_EQ(sink.writes(), 1);
  EXPECT_EQ(terminal.glyphsWritten, 25 * 80);
  EXPECT_EQ(differences(terminal, model), "");
  EXPECT_FALSE(terminal.cursorVisible);
  EXPECT_EQ(terminal.outsideWrites, 0);
}

// The expected 4 glyphs, after a first frame of 2000, are those of the second frame alone: three
// at row 5 and one at row 9. Each of the two runs needs one cursor move.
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

// The second "y" repeats the character already in its cell, so only the colour differs. Colour 21
// is 16 + 5: the 16 turns blinking on and the 5 picks the colour.
TEST_F(RendererTest, ColourChangesAloneAreRedrawnWithTheirSgr) {
  show(3, 3, "xy");
  frame();
  model.setColor(21, 3);
  show(3, 4, "y");
  frame();
  EXPECT_EQ(terminal.glyphsWritten, 1);
  EXPECT_EQ(terminal.cell(3, 4).foreground, sgrForeground(5));
  EXPECT_TRUE(terminal.cell(3, 4).blink);
  EXPECT_FALSE(terminal.cell(3, 3).blink);
  EXPECT_EQ(differences(terminal, model), "");
}

// The write count stays at 1, so a frame without changes must not even make an empty write to the
// sink.
TEST_F(RendererTest, UnchangedScreenWritesNothing) {
  frame();
  model.moveCursor(7, 7);  // the cursor is hidden while running: no frame needed
  frame();
  EXPECT_EQ(sink.writes(), 1);
}

// The model does not change between the two frames, so without invalidate() the second would write
// nothing and the new terminal would stay undrawn. Hiding the cursor must be repeated too, not
// just the cells.
TEST_F(RendererTest, AfterInvalidateEveryCellIsRedrawn) {
  show(2, 2, "keep");
  frame();
  renderer.invalidate();
  terminal = FakeTerminal(25, 80);  // something else wrote over the terminal
  frame();
  EXPECT_EQ(terminal.glyphsWritten, 25 * 80);
  EXPECT_EQ(differences(terminal, model), "");
  EXPECT_FALSE(terminal.cursorVisible);
}

// A line end on row 24 scrolls the rows above row 25, which keeps its own text: column 5 of "row
// 25" still shows "2".
TEST_F(RendererTest, ScrollRedrawsTheMovedRows) {
  for (int row = 1; row <= 25; ++row) show(row, 1, "row " + std::to_string(row));
  frame();
  model.moveCursor(24, 1);
  model.lineEnd();
  frame();
  EXPECT_EQ(differences(terminal, model), "");
  EXPECT_EQ(terminal.cell(25, 5).glyph, "2");
}

// The four moves are one to the start of row 4 and one after each of the three picture glyphs. The
// move after the third also places "a", and "b" follows on without one.
TEST_F(RendererTest, PictureGlyphsAreFollowedByAnExplicitMove) {
  frame();
  show(4, 1,
       "\x01\x02\x03"
       "ab");
  const std::string bytes = frame();
  // A terminal that drew a picture glyph two cells wide would still put each cell right.
  EXPECT_EQ(terminal.cursorMoves, 4);
  EXPECT_EQ(differences(terminal, model), "");
}

// Console colours and SGR colours swap the red and blue bits: console 1 is 34 and console 4 is 31,
// while 6 (binary 110) becomes 3 and so 33. Foregrounds 8 to 15 use the bright range, so 12 is 8 +
// 4 and gives 91. Backgrounds keep only their low three bits, so 15 gives 47 and 9 gives 44.
// Foreground 17 is a blinking 1, hence 34.
struct SgrCase {
  int foreground, background;
  int wantForeground, wantBackground;
};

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

INSTANTIATE_TEST_SUITE_P(Colors, RendererColorTest,
                         ::testing::Values(SgrCase{0, 7, 30, 47}, SgrCase{1, 6, 34, 43},
                                           SgrCase{4, 1, 31, 44}, SgrCase{6, 3, 33, 46},
                                           SgrCase{8, 0, 90, 40}, SgrCase{12, 4, 91, 41},
                                           SgrCase{14, 0, 93, 40}, SgrCase{15, 15, 97, 47},
                                           SgrCase{17, 9, 34, 44}),
                         ::testing::PrintToStringParamName());

// Two bells in one frame are merged into one ring, which is sent although no cell changed. The
// third frame shows that the request was used up and does not ring again.
TEST_F(RendererTest, BellRingsOncePerFrame) {
  frame();
  model.showBytes("\a\a");
  frame();
  EXPECT_EQ(terminal.bells, 1);
  EXPECT_EQ(terminal.glyphsWritten, 0);
  frame();
  EXPECT_EQ(terminal.bells, 1);
}

// "tail" is never rendered by a frame of its own, so finish() has to draw pending changes before
// it places the cursor. A pen foreground of -1 stands for the terminal's default colour. The
// second finish() must add no bytes.
TEST_F(RendererTest, FinishShowsTheCursorAtTheConsoleCursorWithAttributesReset) {
  model.setColor(12, 2);
  model.clear();
  frame();
  show(6, 1, "tail");
  model.moveCursor(12, 33);
  const std::size_t before = sink.bytes().size();
  renderer.finish(model);
  terminal.feed(sink.bytes().substr(before));
  EXPECT_EQ(terminal.cell(6, 1).glyph, "t");
  EXPECT_EQ(terminal.cursorRow, 12);
  EXPECT_EQ(terminal.cursorColumn, 33);
  EXPECT_TRUE(terminal.cursorVisible);
  EXPECT_EQ(terminal.pen.foreground, -1);
  const std::string once = sink.bytes();
  renderer.finish(model);
  EXPECT_EQ(sink.bytes(), once);
}

// No frame comes first, so finish() draws the whole screen itself. Filling all 80 columns must
// leave the visible cursor at column 80, neither past the edge nor on the next row.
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

// Each row has its own letter, from "B" in row 1 to "Z" in row 25, so a row drawn in the wrong
// place shows up as a difference. The later "zz" at columns 78 and 79 of row 25 lies wholly
// outside a 20x60 terminal but inside a 25x79 one, which tests clipping of partial updates as well
// as of the first frame. The cursor ends at the console position, held to the terminal's last row
// and column.
TEST_P(SmallTerminalTest, ShowsTheTopLeftPartThatFitsAndNothingBeyond) {
  const SizeCase& size = GetParam();
  ScreenModel model;
  for (int row = 1; row <= 25; ++row) {
    model.moveCursor(row, 1);
    model.showBytes(std::string(80, static_cast<char>('A' + row)));
  }
  model.moveCursor(25, 80);
  MemorySink sink;
  ScreenRenderer renderer(sink);
  renderer.setSize(TerminalSize{size.rows, size.columns});
  renderer.render(model);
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

// The glyph count stays at 25 * 80 on the larger terminal, so the area outside the console screen
// has to be blanked by a clear and not by writing spaces.
TEST_F(RendererTest, ChangeOfSizeClearsTheTerminalAndRedrawsEverything) {
  show(1, 1, "abc");
  frame();
  renderer.setSize(TerminalSize{30, 100});
  terminal = FakeTerminal(30, 100);
  frame();
  EXPECT_EQ(terminal.glyphsWritten, 25 * 80);
  EXPECT_EQ(differences(terminal, model), "");
  EXPECT_EQ(terminal.cell(30, 100).glyph, " ");  // blanked, not left as it was
}

// ---- A real terminal: the demo program under tmux ----

bool haveTmux() {
  return testing_support::runProcess({"/bin/sh", "-c", "command -v tmux >/dev/null 2>&1"}).status ==
         0;
}

// Gives up after 1000 waits of 10 ms, about ten seconds. It tests only that the file exists, not
// what is in it.
bool waitForFile(const std::string& path) {
  for (int i = 0; i < 1000; ++i) {
    if (access(path.c_str(), F_OK) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Reads `tmux capture-pane -p -e -N` output into a fake terminal of the same size, by feeding
// it row by row (the capture carries its colours from one row into the next).
FakeTerminal parseCapture(const std::string& capture, int rows, int columns) {
  // getline strips the line breaks, so each row gets an explicit move to its first column. All
  // rows go into one feed so that colours set in one row still hold in the next. Captured lines
  // beyond the given rows are ignored.
  FakeTerminal terminal(rows, columns);
  std::istringstream lines(capture);
  std::string line;
  std::string stream;
  for (int row = 1; row <= rows && std::getline(lines, line); ++row) {
    stream += "\x1b[" + std::to_string(row) + ";1H" + line;
  }
  terminal.feed(stream);
  return terminal;
}

class RealTerminalTest : public ::testing::TestWithParam<SizeCase> {
 protected:
  // A skip leaves this method early with dir_ and socket_ still empty. TearDown runs even then,
  // and its checks for empty values keep it from stopping a server or removing a directory that
  // was never set up.
  void SetUp() override {
    if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
    dir_ = std::filesystem::temp_directory_path() /
           ("kroma_console_" + std::to_string(getpid()) + "_" + std::to_string(GetParam().columns));
    std::filesystem::create_directories(dir_);
    socket_ = "kroma_test_" + std::to_string(getpid()) + "_" + std::to_string(GetParam().rows) +
              "x" + std::to_string(GetParam().columns);
  }
  void TearDown() override {
    if (!socket_.empty()) shellOutput(tmux("kill-server") + " 2>/dev/null");
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  // The -L option gives each test a tmux server of its own, so kill-server cannot end the user's
  // sessions. Reading /dev/null as the configuration keeps personal settings out of the result,
  // and -u makes tmux use UTF-8.
  std::string tmux(const std::string& arguments) const {
    return "tmux -u -L " + socket_ + " -f /dev/null " + arguments;
  }

  std::filesystem::path dir_;
  std::string socket_;
};

TEST_P(RealTerminalTest, ShowsTheScreenWithColoursAndLeavesTheCursorAtTheConsoleCursor) {
  const SizeCase& size = GetParam();
  const std::string prefix = (dir_ / "demo").string();
  const std::string program = KROMA_CONSOLE_DEMO;
  // The command passes through two shells: the one that runs tmux and the one that tmux starts for
  // the pane. The inner quotes protect each path in the second, the outer quotes keep the whole
  // command as one argument in the first.
  shellOutput(tmux("new-session -d -x " + std::to_string(size.columns) + " -y " +
                   std::to_string(size.rows) + " " +
                   shellQuoted(shellQuoted(program) + " " + shellQuoted(prefix))));
  // The demo creates the ".drawn" file once its screen is up, so the pane must not be captured
  // before this wait ends.
  ASSERT_TRUE(waitForFile(prefix + ".drawn")) << "the demo program did not draw its screen";

  const std::string capture = shellOutput(tmux("capture-pane -p -e -N"));
  const std::string cursor =
      shellOutput(tmux("display -p '#{cursor_x} #{cursor_y} #{cursor_flag}'"));

  // The expected screen comes from the same drawing code run on an in-memory console, and its
  // model is compared directly, without passing through the renderer's output.
  MemorySink sink;
  Console expected(ConsoleMode::kScreen, sink);
  testing::drawDemoScreen(expected);
  const FakeTerminal shown = parseCapture(capture, size.rows, size.columns);
  EXPECT_EQ(differences(shown, expected.screenNow()), "") << capture;
  // A few cells checked by hand: the frame corner, the escape glyph, blink, row 25.
  EXPECT_EQ(shown.cell(1, 5).glyph, "←");
  EXPECT_EQ(shown.cell(1, 5).foreground, sgrForeground(15));
  EXPECT_EQ(shown.cell(1, 5).background, sgrBackground(4));
  // The 20x60 terminal has neither column 77 nor row 25, so these cells are checked only where
  // they exist.
  if (size.columns >= 80) {
    EXPECT_EQ(shown.cell(25, 77).glyph, "o");
  }
  if (size.rows >= 25) {
    EXPECT_EQ(shown.cell(25, 70).foreground, sgrForeground(10));
  }
  // tmux counts cursor positions from 0 and the console from 1, so column 33 and row 18 are
  // reported as "32 17". The final 1 means the cursor is visible.
  const int cursorColumn = std::min(33, size.columns) - 1;
  const int cursorRow = std::min(18, size.rows) - 1;
  EXPECT_EQ(cursor, std::to_string(cursorColumn) + " " + std::to_string(cursorRow) + " 1\n");

  // A key typed ahead of the wait is dropped; the key typed during it is read.
  shellOutput(tmux("send-keys a"));
  std::ofstream(prefix + ".go") << "";
  const std::string keyPath = prefix + ".key";
  // The moment at which the demo starts waiting for a key is not known here, and a key sent too
  // early is dropped. "q" is therefore sent again every 50 ms, up to 200 times, until the key file
  // appears.
  for (int i = 0; i < 200 && access(keyPath.c_str(), F_OK) != 0; ++i) {
    shellOutput(tmux("send-keys q"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(waitForFile(keyPath)) << "the demo program read no key";
  std::ifstream keyFile(keyPath);
  std::string key;
  keyFile >> key;
  // The demo writes the key as a number, and to_string turns the character into its code, so the
  // expected text is "113" and not "q".
  EXPECT_EQ(key, std::to_string('q'));
}

INSTANTIATE_TEST_SUITE_P(Sizes, RealTerminalTest,
                         ::testing::Values(SizeCase{25, 80}, SizeCase{30, 100}, SizeCase{20, 60}),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace kroma
