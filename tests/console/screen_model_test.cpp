/*
 * Drives the screen model with cursor moves, colours, text and control bytes, then reads back its
 * cells, cursor, version and bell count. Tests share no model, so each scenario starts from the
 * state its own body sets up. Most table-driven suites keep a start position or input and the
 * wanted result in one struct, whose PrintTo also supplies the test name. Column 81 recurs
 * throughout: it is the state after a full row, before the next byte wraps.
 */
#include "console/screen_model.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "base/error.h"
#include "console_test_support.h"
#include "support/case_names.h"
#include "support/raises_error.h"

namespace kroma {
namespace {

using testing::rowBytes;

// Puts the cursor at row, column 1..81; column 81 is reached by filling the last cell.
void place(ScreenModel& model, int row, int column) {
  // moveCursor raises error 5 for column 81, so only columns 1..80 can be set directly.
  if (column <= ScreenModel::kColumns) {
    model.moveCursor(row, column);
    return;
  }
  // This way to column 81 leaves an 'x' in column 80, so a test that compares cells must take its
  // snapshot after this call.
  model.moveCursor(row, ScreenModel::kColumns);
  model.showByte('x');
}

using testing_support::errorOf;
using testing_support::numberName;

// Rows 1..25 hold "row 1", "row 2", ... so moves of whole rows are visible.
void labelRows(ScreenModel& model) {
  // Each row is reached by moveCursor rather than by a line end, so nothing scrolls while the
  // labels are written. The cursor is left behind the label in row 25, and callers position it
  // again before they test a move.
  for (int row = 1; row <= ScreenModel::kRows; ++row) {
    model.moveCursor(row, 1);
    model.showBytes("row " + std::to_string(row));
  }
}

// Padded with blanks to 80 bytes, because rowBytes returns the whole row and not just its label.
std::string labelled(int row) {
  std::string text = "row " + std::to_string(row);
  return text + std::string(80 - text.size(), ' ');
}

// Texts shown at once land exactly as their bytes shown one at a time: cells, cursor, version,
// bells, whatever the text holds and wherever it starts.
TEST(ScreenModelTest, ShowingATextIsShowingItsBytesInTurn) {
  // The second literal needs its explicit length to keep the trailing zero byte, which would
  // otherwise end the string early.
  const std::string alphabet = std::string("abcXYZ 019\x1b\x01\x08\x7f\xff\xb0", 15) +
                               std::string("\a\t\n\v\f\r\x1c\x1d\x1e\x1f\0", 11);
  // The fixed seed repeats the same rounds on every run, so a round number in a failure message
  // can be reproduced.
  unsigned seed = 12345;
  // Unsigned arithmetic wraps without undefined behaviour. The result is taken from the upper 16
  // bits because the low bits of such a generator repeat after short periods.
  auto next = [&seed](unsigned below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % below;
  };
  // Both models live through all the rounds, so scrolled rows, colours and leftovers of earlier
  // texts are part of what is compared.
  ScreenModel whole;
  ScreenModel byByte;
  for (int round = 0; round < 400; ++round) {
    const int row = 1 + static_cast<int>(next(25));
    const int column = 1 + static_cast<int>(next(81));
    place(whole, row, column);
    place(byByte, row, column);
    std::string text;
    // Mostly plain runs of any length, now and then a control byte among them.
    const unsigned length = next(200);
    for (unsigned i = 0; i < length; ++i)
      text += next(8) == 0 ? alphabet[next(static_cast<unsigned>(alphabet.size()))]
                           : static_cast<char>('A' + next(26));
    whole.showBytes(text);
    for (char c : text) byByte.showByte(static_cast<unsigned char>(c));
    // ASSERT rather than EXPECT: later rounds build on the current screen, so one difference would
    // repeat through the rest.
    ASSERT_EQ(whole.cursorRow(), byByte.cursorRow()) << "round " << round;
    ASSERT_EQ(whole.cursorColumn(), byByte.cursorColumn()) << "round " << round;
    ASSERT_EQ(whole.version(), byByte.version()) << "round " << round;
    ASSERT_EQ(whole.bellCount(), byByte.bellCount()) << "round " << round;
    for (int r = 1; r <= ScreenModel::kRows; ++r)
      for (int c = 1; c <= ScreenModel::kColumns; ++c)
        ASSERT_EQ(whole.cell(r, c), byByte.cell(r, c))
            << "round " << round << " at " << r << "," << c;
  }
}

// Attribute 7 packs background 0 in the high half and foreground 7 in the low half.
TEST(ScreenModelTest, StartsBlankInWhiteOnBlackAtTheTopLeft) {
  ScreenModel model;
  EXPECT_EQ(model.cursorRow(), 1);
  EXPECT_EQ(model.cursorColumn(), 1);
  EXPECT_EQ(model.foreground(), 7);
  EXPECT_EQ(model.background(), 0);
  EXPECT_EQ(model.cell(25, 80), (Cell{' ', 7}));
}

TEST(ScreenModelTest, FullRowWaitsAtColumn81UntilTheNextByte) {
  ScreenModel model;
  model.showBytes(std::string(80, 'a'));
  EXPECT_EQ(model.cursorRow(), 1);
  EXPECT_EQ(model.cursorColumn(), 81);
  model.showByte('b');
  EXPECT_EQ(model.cell(2, 1).byte, 'b');
  EXPECT_EQ(model.cursorRow(), 2);
  EXPECT_EQ(model.cursorColumn(), 2);
}

// The wrap after column 80 is still pending, so the line end goes from row 1 to row 2. Had the
// 80th byte wrapped at once, the line end would land on row 3 and leave an empty row between.
TEST(ScreenModelTest, EightyBytesThenLineEndMovesDownOneRow) {
  ScreenModel model;
  model.showBytes(std::string(80, 'a'));
  model.lineEnd();
  EXPECT_EQ(model.cursorRow(), 2);
  EXPECT_EQ(model.cursorColumn(), 1);
}

struct CursorCase {
  unsigned char byte;
  int row, column;
  int wantRow, wantColumn;
};

// The byte is widened to int so that it prints as a number; a control character would not be valid
// in a test name. The first case becomes Byte7AtRow7Column7.
void PrintTo(const CursorCase& c, std::ostream* out) {
  *out << "Byte" << int{c.byte} << "AtRow" << c.row << "Column" << c.column;
}

class ControlByteTest : public ::testing::TestWithParam<CursorCase> {};

TEST_P(ControlByteTest, MovesTheCursorAndShowsNothing) {
  const CursorCase& c = GetParam();
  ScreenModel model;
  labelRows(model);
  place(model, c.row, c.column);
  // Copied after place, since reaching column 81 changes a cell itself. The comparison below
  // covers bytes only, not colours.
  const ScreenModel before = model;
  model.showByte(c.byte);
  EXPECT_EQ(model.cursorRow(), c.wantRow);
  EXPECT_EQ(model.cursorColumn(), c.wantColumn);
  for (int row = 1; row <= ScreenModel::kRows; ++row) {
    if (c.byte == 10 || c.byte == 13) break;  // a line end may scroll; checked elsewhere
    EXPECT_EQ(rowBytes(model, row), rowBytes(before, row)) << "row " << row;
  }
}

// Rows 1..24 form the window and row 25 stands apart. Byte 28 at 23,80 goes on to 24,1, but at
// 24,80 it stays put, and byte 31 stops at row 24. From row 25, bytes 28 to 31 never leave the
// row, while byte 11 goes to 1,1 from anywhere tested.
INSTANTIATE_TEST_SUITE_P(
    Moves, ControlByteTest,
    ::testing::Values(
        CursorCase{7, 7, 7, 7, 7}, CursorCase{10, 7, 7, 8, 1}, CursorCase{13, 7, 7, 8, 1},
        CursorCase{11, 7, 7, 1, 1}, CursorCase{11, 25, 81, 1, 1},
        // right
        CursorCase{28, 5, 10, 5, 11}, CursorCase{28, 5, 80, 6, 1}, CursorCase{28, 5, 81, 6, 1},
        CursorCase{28, 23, 80, 24, 1}, CursorCase{28, 24, 80, 24, 80},
        CursorCase{28, 25, 81, 25, 81}, CursorCase{28, 25, 10, 25, 11},
        // left
        CursorCase{29, 5, 10, 5, 9}, CursorCase{29, 5, 81, 5, 80}, CursorCase{29, 5, 1, 4, 80},
        CursorCase{29, 24, 1, 23, 80}, CursorCase{29, 1, 1, 1, 1}, CursorCase{29, 25, 1, 25, 1},
        // up
        CursorCase{30, 5, 3, 4, 3}, CursorCase{30, 24, 3, 23, 3}, CursorCase{30, 1, 3, 1, 3},
        CursorCase{30, 25, 3, 25, 3},
        // down
        CursorCase{31, 5, 3, 6, 3}, CursorCase{31, 23, 3, 24, 3}, CursorCase{31, 24, 3, 24, 3},
        CursorCase{31, 25, 3, 25, 3}),
    ::testing::PrintToStringParamName());

// A bell does not raise the version, so code that watches only the version would miss it;
// bellCount has to be looked at separately.
TEST(ScreenModelTest, BellCountsAndLeavesTheCellsAlone) {
  ScreenModel model;
  const auto version = model.version();
  model.showBytes("\a\a");
  EXPECT_EQ(model.bellCount(), 2U);
  EXPECT_EQ(model.version(), version);
}

// Colours 2 on 5 pack to 5 * 16 + 2 = 0x52. Row 25 is checked because clearing covers the whole
// screen, unlike scrolling, which spares that row.
TEST(ScreenModelTest, FormFeedClearsInTheCurrentColours) {
  ScreenModel model;
  labelRows(model);
  model.setColor(2, 5);
  model.showByte(12);
  EXPECT_EQ(model.cursorRow(), 1);
  EXPECT_EQ(model.cursorColumn(), 1);
  EXPECT_EQ(model.cell(25, 1), (Cell{' ', 0x52}));
  EXPECT_EQ(model.cell(1, 1), (Cell{' ', 0x52}));
}

struct TabCase {
  int row, column;
  int wantRow, wantColumn;
  int blanks;  // blanks written from the starting cell on
};

void PrintTo(const TabCase& c, std::ostream* out) {
  *out << "FromRow" << c.row << "Column" << c.column;
}

class TabTest : public ::testing::TestWithParam<TabCase> {};

// Dots fill columns 1..79 beforehand, so the blanks a tab writes stand out, and so does a tab that
// runs one cell too far.
TEST_P(TabTest, ShowsBlanksUpToTheNextTabColumn) {
  const TabCase& c = GetParam();
  ScreenModel model;
  for (int row = 1; row <= ScreenModel::kRows; ++row) {
    model.moveCursor(row, 1);
    model.showBytes(std::string(79, '.'));
  }
  place(model, c.row, c.column);
  model.showByte(9);
  EXPECT_EQ(model.cursorRow(), c.wantRow);
  EXPECT_EQ(model.cursorColumn(), c.wantColumn);
  // The blanks run from the start (or column 1 of the next row after a full row) up to the
  // cell before the cursor.
  const int firstColumn = c.column > 80 ? 1 : c.column;
  // From column 12 the tab blanks columns 12..16, five cells, and the cursor stops at 17.
  for (int i = 0; i < c.blanks; ++i) {
    EXPECT_EQ(model.cell(c.wantRow, firstColumn + i).byte, ' ') << i;
  }
  // Two cases have no dot to look for: at column 81 there is no cell under the cursor, and from
  // row 24 the wrap scrolls in a fresh blank row.
  if (c.wantColumn <= 80 && c.row < 24) {
    EXPECT_EQ(model.cell(c.wantRow, c.wantColumn).byte, '.');
  }
}

// Stops lie at 9, 17 and so on, eight apart. From column 78 the row ends first, so three blanks
// leave the cursor waiting at 81. From 81 the pending wrap happens first, and the tab then runs
// from column 1 of the next row to 9.
INSTANTIATE_TEST_SUITE_P(Stops, TabTest,
                         ::testing::Values(TabCase{3, 1, 3, 9, 8}, TabCase{3, 9, 3, 17, 8},
                                           TabCase{3, 12, 3, 17, 5}, TabCase{3, 78, 3, 81, 3},
                                           TabCase{3, 80, 3, 81, 1}, TabCase{3, 81, 4, 9, 8},
                                           TabCase{24, 81, 24, 9, 8}),
                         ::testing::PrintToStringParamName());

// These bytes have no control meaning here: 8 does not step back and 27 does not begin an escape
// sequence. Each fills one cell with attribute 0x13, foreground 3 on background 1.
TEST(ScreenModelTest, EveryOtherLowByteShowsAsItsOwnCell) {
  for (unsigned char b : {0, 1, 6, 8, 14, 26, 27, 127, 255}) {
    ScreenModel model;
    model.setColor(3, 1);
    model.moveCursor(4, 10);
    model.showByte(b);
    EXPECT_EQ(model.cell(4, 10), (Cell{b, 0x13})) << int(b);
    EXPECT_EQ(model.cursorColumn(), 11) << int(b);
    EXPECT_EQ(model.cursorRow(), 4) << int(b);
    EXPECT_EQ(model.foreground(), 3);
  }
}

class ScrollTest : public ::testing::TestWithParam<int> {};

// Starting in row 25 behaves like starting in row 24: the cursor ends in row 24 and the window
// moves up by one. Row 25 keeps both its text and its old attribute 7, although the current
// colours are 2 on 3.
TEST_P(ScrollTest, LineEndOnTheLastWindowRowOrBelowScrollsTheWindowOnly) {
  ScreenModel model;
  labelRows(model);
  model.setColor(2, 3);
  model.moveCursor(GetParam(), 40);
  model.lineEnd();
  EXPECT_EQ(model.cursorRow(), 24);
  EXPECT_EQ(model.cursorColumn(), 1);
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(rowBytes(model, row), labelled(row + 1));
  EXPECT_EQ(rowBytes(model, 24), std::string(80, ' '));
  EXPECT_EQ(model.cell(24, 1), (Cell{' ', 0x32}));
  EXPECT_EQ(rowBytes(model, 25), labelled(25));
  EXPECT_EQ(model.cell(25, 1), (Cell{'r', 7}));
}

INSTANTIATE_TEST_SUITE_P(FromRow, ScrollTest, ::testing::Values(24, 25),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Row" + std::to_string(info.param);
                         });

// The boundary just above the scrolling case: row 23 moves to 24 and the label in row 1 is still
// there.
TEST(ScreenModelTest, LineEndAboveTheLastWindowRowDoesNotScroll) {
  ScreenModel model;
  labelRows(model);
  model.moveCursor(23, 5);
  model.lineEnd();
  EXPECT_EQ(model.cursorRow(), 24);
  EXPECT_EQ(rowBytes(model, 1), labelled(1));
}

TEST(ScreenModelTest, ScrollFillsWithTheColoursCurrentAtThatMoment) {
  ScreenModel model;
  model.setColor(14, 0);
  // Setting a colour alone repaints nothing; clearing gives the existing cells attribute 14, so
  // the old row can be told from the new one.
  model.clear();
  model.setColor(1, 4);
  model.moveCursor(24, 1);
  model.lineEnd();
  // The old row 24 has moved up with its own colours, while the new one takes 4 * 16 + 1 = 0x41.
  EXPECT_EQ(model.cell(23, 1), (Cell{' ', 14}));
  EXPECT_EQ(model.cell(24, 80), (Cell{' ', 0x41}));
}

struct ColorCase {
  int foreground, background;
  int wantForeground, wantBackground;
  bool wantBlink;
};

void PrintTo(const ColorCase& c, std::ostream* out) {
  *out << "Foreground" << c.foreground << "Background" << c.background;
}

class ShownColorTest : public ::testing::TestWithParam<ColorCase> {};

// A cell keeps foreground modulo 16, background modulo 8, and blink for foregrounds from 16 up. So
// 20 on 2 shows as blinking 4 on 2, and background 12 shows as 4.
TEST_P(ShownColorTest, BlinkAndBackgroundFoldAsTheCellShowsThem) {
  const ColorCase& c = GetParam();
  ScreenModel model;
  model.setColor(c.foreground, c.background);
  model.showByte('A');
  const Cell& cell = model.cell(1, 1);
  EXPECT_EQ(cell.foreground(), c.wantForeground);
  EXPECT_EQ(cell.background(), c.wantBackground);
  EXPECT_EQ(cell.blink(), c.wantBlink);
  // The model still reports the numbers as they were set; the folding happens only in the cell.
  EXPECT_EQ(model.foreground(), c.foreground);
  EXPECT_EQ(model.background(), c.background);
}

INSTANTIATE_TEST_SUITE_P(
    Colors, ShownColorTest,
    ::testing::Values(ColorCase{0, 0, 0, 0, false}, ColorCase{15, 7, 15, 7, false},
                      ColorCase{16, 8, 0, 0, true}, ColorCase{20, 2, 4, 2, true},
                      ColorCase{31, 15, 15, 7, true}, ColorCase{8, 12, 8, 4, false}),
    ::testing::PrintToStringParamName());

TEST(ScreenModelTest, OneArgumentSetColorKeepsTheBackground) {
  ScreenModel model;
  model.setColor(1, 4);
  model.setColor(15);
  EXPECT_EQ(model.foreground(), 15);
  EXPECT_EQ(model.background(), 4);
}

// The accepted ranges are 0..31 for the foreground and 0..15 for the background.
struct BadColor {
  int foreground, background;  // background -100: the one-argument form
};

// numberName is used because the values can be negative, and a minus sign is not allowed in a test
// name.
void PrintTo(const BadColor& c, std::ostream* out) {
  *out << "Foreground" << numberName(c.foreground)
       << (c.background == -100 ? "Alone" : "Background" + numberName(c.background));
}

class BadColorTest : public ::testing::TestWithParam<BadColor> {};

// A rejected call must change neither colour. With 15 on 16 the foreground is valid by itself, yet
// 3 has to stay.
TEST_P(BadColorTest, RaisesError5AndKeepsTheColours) {
  ScreenModel model;
  model.setColor(3, 4);
  const BadColor& c = GetParam();
  EXPECT_EQ(errorOf([&] {
              if (c.background == -100) {
                model.setColor(c.foreground);
              } else {
                model.setColor(c.foreground, c.background);
              }
            }),
            5);
  EXPECT_EQ(model.foreground(), 3);
  EXPECT_EQ(model.background(), 4);
  // A byte shown afterwards proves that the attribute used for drawing is unchanged too, not just
  // the reported numbers: 4 * 16 + 3 = 0x43.
  model.showByte('z');
  EXPECT_EQ(model.cell(1, 1), (Cell{'z', 0x43}));
}

INSTANTIATE_TEST_SUITE_P(OutOfRange, BadColorTest,
                         ::testing::Values(BadColor{32, -100}, BadColor{-1, -100}, BadColor{15, 16},
                                           BadColor{15, -1}, BadColor{32, 0}),
                         ::testing::PrintToStringParamName());

struct Position {
  int row, column;
};

void PrintTo(const Position& p, std::ostream* out) {
  *out << "Row" << numberName(p.row) << "Column" << numberName(p.column);
}

class BadCursorTest : public ::testing::TestWithParam<Position> {};

// Both coordinates are checked before either is stored: 12,0 has a valid row, but the cursor must
// stay in row 7.
TEST_P(BadCursorTest, RaisesError5AndKeepsTheCursor) {
  ScreenModel model;
  model.moveCursor(7, 9);
  EXPECT_EQ(errorOf([&] { model.moveCursor(GetParam().row, GetParam().column); }), 5);
  EXPECT_EQ(model.cursorRow(), 7);
  EXPECT_EQ(model.cursorColumn(), 9);
}

// Column 81 is refused here although the cursor can stand there; only writing into column 80 leads
// to it.
INSTANTIATE_TEST_SUITE_P(OutOfRange, BadCursorTest,
                         ::testing::Values(Position{26, 1}, Position{0, 5}, Position{12, 0},
                                           Position{12, 81}, Position{-1, -1}),
                         ::testing::PrintToStringParamName());

TEST(ScreenModelTest, CursorReachesEveryCornerOfTheScreen) {
  ScreenModel model;
  model.moveCursor(25, 1);
  EXPECT_EQ(model.cursorRow(), 25);
  model.moveCursor(1, 80);
  EXPECT_EQ(model.cursorColumn(), 80);
}

struct FitCase {
  int column, length;
  bool fits;
};

void PrintTo(const FitCase& c, std::ostream* out) {
  *out << "Column" << c.column << "Length" << c.length;
}

class FitRuleTest : public ::testing::TestWithParam<FitCase> {};

// The columns left are 81 minus the cursor's column, so from column 70 a length of 11 fits and 12
// does not. The rule is static and needs no model.
TEST_P(FitRuleTest, CountsTheColumnsLeftIncludingTheCursorsOwn) {
  EXPECT_EQ(ScreenModel::fitsAt(GetParam().column, GetParam().length), GetParam().fits);
}

// An empty text still fits at column 81, where no columns are left, but column 82 is past any
// cursor position and refuses even length 0.
INSTANTIATE_TEST_SUITE_P(Cases, FitRuleTest,
                         ::testing::Values(FitCase{70, 11, true}, FitCase{70, 12, false},
                                           FitCase{78, 4, false}, FitCase{78, 3, true},
                                           FitCase{1, 80, true}, FitCase{1, 81, false},
                                           FitCase{81, 0, true}, FitCase{81, 1, false},
                                           FitCase{82, 0, false}, FitCase{1, 255, false},
                                           FitCase{1, 256, false}, FitCase{1, 0, true}),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace kroma
