#include "console/screen_model.h"

#include <algorithm>

#include "base/error.h"

namespace kroma {

ScreenModel::ScreenModel() {
  cells_.fill(Cell{' ', attribute_});
}

void ScreenModel::clear() {
  cells_.fill(Cell{' ', attribute_});
  row_ = 1;
  column_ = 1;
  ++version_;
}

void ScreenModel::showBytes(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t run = putGlyphRun(bytes);
    if (run == 0) {
      showByte(static_cast<unsigned char>(bytes.front()));
      bytes.remove_prefix(1);
    } else {
      bytes.remove_prefix(run);
    }
  }
}

// The leading bytes that show as glyphs and fit behind the cursor on its row go into the row's
// cells in one pass: the same cells, cursor and version as putting them one at a time, since
// none of them acts or wraps. Returns how many were put (0 when the first byte needs showByte).
std::size_t ScreenModel::putGlyphRun(std::string_view bytes) {
  if (column_ > kColumns) return 0;
  const std::size_t room = std::min(bytes.size(), static_cast<std::size_t>(kColumns + 1 - column_));
  Cell* cells = cells_.data() + index(row_, column_);
  std::size_t run = 0;
  while (run < room) {
    const auto b = static_cast<unsigned char>(bytes[run]);
    if (isControl(b)) break;
    cells[run] = Cell{b, attribute_};
    ++run;
  }
  column_ += static_cast<int>(run);
  version_ += run;
  return run;
}

void ScreenModel::lineEnd() {
  column_ = 1;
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
