// Test helpers for the console: the sink that keeps what was written, a clock the test moves
// by hand, and a small terminal emulator that understands the sequences the renderer sends, so
// tests can look at cells.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "../support/memory_sink.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/screen_model.h"

namespace kroma::testing {

using MemorySink = testing_support::MemorySink;

/// The calls Console::printCount stands for, one by one: the label, the number, a blank and the
/// fit rule.
inline void printCountThroughItsCalls(Console& console, std::string_view label, std::int64_t n) {
  console.printText(label);
  console.printNumber(n);
  console.printSpaces(1);
  console.printText("");
}

/// The calls a count at `place` stands for, one by one: its colour (unless it keeps the colour
/// as set), the cursor move, then the calls of printCount.
inline void countThroughItsCalls(Console& console, const CountPlace& place, std::int64_t n) {
  if (place.color != CountPlace::kColorAsSet) console.setColor(place.color);
  console.moveCursor(place.row, place.column);
  printCountThroughItsCalls(console, place.label, n);
}

/// A frame clock that stands still until the test moves it on.
class FakeClock : public FrameClock {
 public:
  TimePoint now() override { return now_; }
  void advance(std::chrono::microseconds by) { now_ += by; }

 private:
  // Some time after the clock's epoch, as a steady clock shows it.
  TimePoint now_ = TimePoint{} + std::chrono::hours(1);
};

/// One cell as a terminal shows it: the UTF-8 glyph and the SGR colour numbers in effect.
struct TerminalCell {
  std::string glyph = " ";
  int foreground = -1;  // 30..37 or 90..97; -1 the terminal's default
  int background = -1;  // 40..47; -1 the terminal's default
  bool blink = false;
};

/// Interprets cursor positioning, SGR, erase display, cursor visibility and BEL. Every glyph is
/// one cell wide; a glyph written outside the grid is counted as a fault instead of wrapping.
class FakeTerminal {
 public:
  FakeTerminal(int rows, int columns)
      : rows_(rows),
        columns_(columns),
        // "?" stands for whatever the terminal showed before the program.
        cells_(static_cast<std::size_t>(rows * columns), TerminalCell{"?", -1, -1, false}) {}

  void feed(std::string_view bytes) {
    glyphsWritten = 0;
    cursorMoves = 0;
    sgrCount = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        i = control(bytes, i + 2);
      } else if (b == 7) {
        ++bells;
        ++i;
      } else {
        std::size_t size = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        put(std::string(bytes.substr(i, size)));
        i += size;
      }
    }
  }

  const TerminalCell& cell(int row, int column) const {
    return cells_[static_cast<std::size_t>((row - 1) * columns_ + (column - 1))];
  }
  int rows() const { return rows_; }
  int columns() const { return columns_; }

  int cursorRow = 1;
  int cursorColumn = 1;
  bool cursorVisible = true;
  int bells = 0;
  int outsideWrites = 0;
  // Counts of the last feed.
  int glyphsWritten = 0;
  int cursorMoves = 0;
  int sgrCount = 0;
  TerminalCell pen;

 private:
  std::size_t control(std::string_view bytes, std::size_t i) {
    bool privateMode = i < bytes.size() && bytes[i] == '?';
    if (privateMode) ++i;
    std::vector<int> params{0};
    bool any = false;
    while (i < bytes.size() && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';')) {
      if (bytes[i] == ';') {
        params.push_back(0);
      } else {
        params.back() = params.back() * 10 + (bytes[i] - '0');
        any = true;
      }
      ++i;
    }
    if (i >= bytes.size()) return i;
    const char final = bytes[i];
    if (privateMode && params[0] == 25) cursorVisible = final == 'h';
    if (!privateMode) apply(final, params, any);
    return i + 1;
  }

  void apply(char final, const std::vector<int>& params, bool any) {
    if (final == 'H') {
      ++cursorMoves;
      cursorRow = any && params[0] > 0 ? params[0] : 1;
      cursorColumn = params.size() > 1 && params[1] > 0 ? params[1] : 1;
    } else if (final == 'J' && params[0] == 2) {
      for (auto& cell : cells_) cell = TerminalCell{" ", pen.foreground, pen.background, false};
    } else if (final == 'm') {
      ++sgrCount;
      for (int p : params) sgr(p);
    }
  }

  void sgr(int p) {
    if (p == 0) {
      pen = TerminalCell{};
    } else if (p == 5) {
      pen.blink = true;
    } else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97)) {
      pen.foreground = p;
    } else if (p >= 40 && p <= 47) {
      pen.background = p;
    }
  }

  void put(std::string glyph) {
    ++glyphsWritten;
    if (cursorRow < 1 || cursorRow > rows_ || cursorColumn < 1 || cursorColumn > columns_) {
      ++outsideWrites;
      return;
    }
    TerminalCell& target =
        cells_[static_cast<std::size_t>((cursorRow - 1) * columns_ + (cursorColumn - 1))];
    target = pen;
    target.glyph = std::move(glyph);
    ++cursorColumn;
  }

  int rows_;
  int columns_;
  std::vector<TerminalCell> cells_;
};

/// The SGR foreground number that shows console colour 0..15.
inline int sgrForeground(int color) {
  static constexpr int kBase[8] = {30, 34, 32, 36, 31, 35, 33, 37};
  return color < 8 ? kBase[color] : kBase[color - 8] + 60;
}
/// The SGR background number that shows console background 0..7.
inline int sgrBackground(int color) {
  return sgrForeground(color) + 10;
}

/// Where the terminal's visible part disagrees with the model; empty when it shows the model.
inline std::string differences(const FakeTerminal& terminal, const ScreenModel& model) {
  std::string report;
  int found = 0;
  for (int row = 1; row <= std::min(terminal.rows(), ScreenModel::kRows); ++row) {
    for (int column = 1; column <= std::min(terminal.columns(), ScreenModel::kColumns); ++column) {
      const Cell& want = model.cell(row, column);
      const TerminalCell& got = terminal.cell(row, column);
      if (got.glyph == cp437Glyph(want.byte) &&
          got.foreground == sgrForeground(want.foreground()) &&
          got.background == sgrBackground(want.background()) && got.blink == want.blink()) {
        continue;
      }
      if (++found <= 5) {
        report += "cell " + std::to_string(row) + "," + std::to_string(column) + ": got '" +
                  got.glyph + "' " + std::to_string(got.foreground) + "/" +
                  std::to_string(got.background) + (got.blink ? " blink" : "") + ", want byte " +
                  std::to_string(want.byte) + " " + std::to_string(want.foreground()) + "/" +
                  std::to_string(want.background()) + (want.blink() ? " blink" : "") + "\n";
      }
    }
  }
  if (found > 5) report += std::to_string(found - 5) + " more\n";
  return report;
}

/// The 80 bytes of a model row.
inline std::string rowBytes(const ScreenModel& model, int row) {
  std::string bytes;
  for (int column = 1; column <= ScreenModel::kColumns; ++column) {
    bytes += static_cast<char>(model.cell(row, column).byte);
  }
  return bytes;
}

}  // namespace kroma::testing
