/*
 * Keeps a text screen in memory: a grid of cells, each a character with its colour attribute, and
 * a cursor whose rows and columns count from 1. Control codes move the cursor, ring the bell,
 * clear or scroll, and blanked cells take the attribute in force at that moment. The version
 * number goes up on a clear and on a scroll, but not on a plain cursor move.
 */
#include "core/screen_model.h"

#include <algorithm>

#include "core/error.h"

namespace kroma {

ScreenModel::ScreenModel() {
  cells_.fill(Cell{' ', attribute_});
}

void ScreenModel::setColor(int foreground) {
  setColor(foreground, background_);
}

void ScreenModel::setColor(int foreground, int background) {
  if (foreground < 0 || foreground > 31 || background < 0 || background > 15) {
    raiseError(errors::kIllegalFunctionCall);
  }
  applyColors(foreground, background);
}

void ScreenModel::applyColors(int foreground, int background) {
  foreground_ = foreground;
  background_ = background;
  const int blink = foreground >= 16 ? 0x80 : 0;
  // Foreground 31 on background 1 gives 0x80 | 0x10 | 0x0F = 0x9F. Background 9 gives the same
  // byte, since only its low three bits fit beside the blink bit.
  attribute_ = static_cast<std::uint8_t>(blink | ((background & 0x07) << 4) | (foreground & 0x0F));
}

void ScreenModel::moveCursor(int row, int column) {
  if (row < 1 || row > kRows || column < 1 || column > kColumns) {
    raiseError(errors::kIllegalFunctionCall);
  }
  row_ = row;
  column_ = column;
}

void ScreenModel::clear() {
  cells_.fill(Cell{' ', attribute_});
  row_ = 1;
  column_ = 1;
  ++version_;
}

void ScreenModel::showBytes(std::string_view bytes) {
  for (char b : bytes) showByte(static_cast<unsigned char>(b));
}

void ScreenModel::lineEnd() {
  column_ = 1;
  // The bottom window row and row 25 both go on to the scroll, after which the cursor stands in
  // row 24.
  if (row_ < kWindowRows) {
    ++row_;
    return;
  }
  // Rows 2..24 move up one row; row 25 lies outside the window and keeps its cells.
  auto windowBegin = cells_.begin();
  std::copy(windowBegin + kColumns, windowBegin + kWindowRows * kColumns, windowBegin);
  fillRow(kWindowRows);
  row_ = kWindowRows;
  ++version_;
}

void ScreenModel::fillRow(int row) {
  auto rowBegin = cells_.begin() + index(row, 1);
  std::fill(rowBegin, rowBegin + kColumns, Cell{' ', attribute_});
}

void ScreenModel::tab() {
  do {
    // One blank is put before the test, so a tab at a stop still moves: from column 9 to 17.
    putByte(' ');
  } while ((column_ - 1) % 8 != 0);
}

void ScreenModel::doControl(unsigned char b) {
  switch (b) {
    case 7:
      ++bells_;
      break;
    case 9:
      tab();
      break;
    case 10:
    case 13:
      lineEnd();
      break;
    case 11:
      row_ = 1;
      column_ = 1;
      break;
    case 12:
      clear();
      break;
    // The four cursor moves change no cell and never scroll; at the window's last row and column,
    // right does nothing.
    case 28:  // right
      if (column_ < kColumns) {
        ++column_;
      } else if (row_ < kWindowRows) {
        ++row_;
        column_ = 1;
      }
      break;
    case 29:  // left
      if (column_ > 1) {
        --column_;
      } else if (row_ >= 2 && row_ <= kWindowRows) {
        --row_;
        column_ = kColumns;
      }
      break;
    case 30:  // up
      if (row_ >= 2 && row_ <= kWindowRows) --row_;
      break;
    case 31:  // down
      if (row_ < kWindowRows) ++row_;
      break;
    default:
      break;
  }
}

}  // namespace kroma
