// The 25x80 screen as the program sees it: cells of a byte and its colours, the cursor with its
// deferred wrap, the current colours, and the text window of rows 1..24 that scrolls while row
// 25 stays put. It changes at once with every operation; the renderer copies it to a terminal.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/error.h"

namespace kroma {

/// One screen cell: the byte shown and the colours it was written with.
struct Cell {
  std::uint8_t byte = ' ';
  /// Foreground in bits 0..3, background in bits 4..6, blink in bit 7.
  std::uint8_t attribute = 7;

  int foreground() const { return attribute & 0x0F; }
  int background() const { return (attribute >> 4) & 0x07; }
  bool blink() const { return (attribute & 0x80) != 0; }
  bool operator==(const Cell&) const = default;
};

class ScreenModel {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;
  /// Rows 1..kWindowRows scroll; the rows below never do.
  static constexpr int kWindowRows = 24;
  /// A text this long or longer never fits on a row.
  static constexpr int kNeverFits = 256;

  ScreenModel();

  /// The cell at row 1..25, column 1..80.
  const Cell& cell(int row, int column) const { return cells_[index(row, column)]; }
  int cursorRow() const { return row_; }
  /// 1..81; 81 means the row is full and the next byte shown wraps first.
  int cursorColumn() const { return column_; }
  /// 0..31; 16..31 show the colour less 16, blinking.
  int foreground() const { return foreground_; }
  /// 0..15; 8..15 show the colour less 8.
  int background() const { return background_; }

  /// Error 5, colours unchanged, for a foreground outside 0..31.
  void setColor(int foreground) {
    // The colour already set, as the runs set it for every line: nothing changes.
    if (foreground == foreground_) return;
    setColor(foreground, background_);
  }
  /// Error 5, colours unchanged, for a foreground outside 0..31 or a background outside 0..15.
  void setColor(int foreground, int background) {
    if (foreground < 0 || foreground > 31 || background < 0 || background > 15) {
      raiseError(errors::kIllegalFunctionCall);
    }
    applyColors(foreground, background);
  }
  /// Error 5, cursor unchanged, for a row outside 1..25 or a column outside 1..80.
  void moveCursor(int row, int column) {
    if (row < 1 || row > kRows || column < 1 || column > kColumns) {
      raiseError(errors::kIllegalFunctionCall);
    }
    row_ = row;
    column_ = column;
  }
  /// Every cell blank in the current colours; cursor to row 1, column 1.
  void clear();

  /// Shows one byte: control bytes 7, 9, 10..13 and 28..31 act; every other byte shows its glyph.
  void showByte(unsigned char b) {
    if (isControl(b)) {
      doControl(b);
    } else {
      putByte(b);
    }
  }
  void showBytes(std::string_view bytes);
  /// Shows glyphs (no control byte) that fit behind the cursor on its row as one
  /// run: the same cells, cursor and version.
  void putGlyphsInRow(std::string_view glyphs) {
    Cell* cells = cells_.data() + index(row_, column_);
    for (std::size_t i = 0; i < glyphs.size(); ++i)
      cells[i] = Cell{static_cast<std::uint8_t>(glyphs[i]), attribute_};
    column_ += static_cast<int>(glyphs.size());
    version_ += glyphs.size();
  }
  /// Column 1 of the next row; on row 24 or 25 the window scrolls and the cursor stays on row 24.
  void lineEnd();
  /// Whether a text of `length` bytes fits on the row from `column` (the fit rule).
  static bool fitsAt(std::int64_t column, std::int64_t length) {
    return length < kNeverFits && column <= kColumns + 1 && length <= kColumns + 1 - column;
  }
  /// The fit rule at the cursor: a line end first when a text of `length` bytes does not fit
  /// and the cursor is not at column 1.
  void makeRoomFor(std::int64_t length) {
    if (!fitsAt(column_, length) && column_ > 1) lineEnd();
  }

  /// Grows by one for every cell written (and once for a scroll or a clear); the renderer
  /// compares it to skip unchanged frames.
  std::uint64_t version() const { return version_; }
  /// Counts `cells` more cell writes in the version without changing a cell: for a caller that
  /// left out writes which later ones covered before anything looked at the cells.
  void countCoveredWrites(std::uint64_t cells) { version_ += cells; }
  /// How many bells have sounded so far.
  std::uint64_t bellCount() const { return bells_; }

 private:
  static int index(int row, int column) { return (row - 1) * kColumns + (column - 1); }
  static bool isControl(unsigned char b) { return b < 32 && ((kControlBytes >> b) & 1U) != 0; }
  // Bits of the bytes below 32 that act instead of being shown.
  static constexpr std::uint32_t kControlBytes = (1U << 7) | (1U << 9) | (1U << 10) | (1U << 11) |
                                                 (1U << 12) | (1U << 13) | (1U << 28) | (1U << 29) |
                                                 (1U << 30) | (1U << 31);

  void putByte(unsigned char b) {
    if (column_ > kColumns) lineEnd();
    cells_[index(row_, column_)] = Cell{b, attribute_};
    ++column_;
    ++version_;
  }
  std::size_t putGlyphRun(std::string_view bytes);
  void doControl(unsigned char b);
  void tab();
  void fillRow(int row);
  void applyColors(int foreground, int background) {
    foreground_ = foreground;
    background_ = background;
    const int blink = foreground >= 16 ? 0x80 : 0;
    attribute_ =
        static_cast<std::uint8_t>(blink | ((background & 0x07) << 4) | (foreground & 0x0F));
  }

  std::array<Cell, kRows * kColumns> cells_;
  int row_ = 1;
  int column_ = 1;
  int foreground_ = 7;
  int background_ = 0;
  std::uint8_t attribute_ = 7;
  std::uint64_t version_ = 0;
  std::uint64_t bells_ = 0;
};

}  // namespace kroma
