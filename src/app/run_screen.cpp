#include "app/run_screen.h"

#include <algorithm>
#include <string>

#include "app/banner_texts.h"
#include "base/text_primitives.h"

namespace kroma {
namespace {

void showBannerFile(Console& console, const BannerFile& file) {
  console.setColor(file.color);
  console.printText(file.label);
  console.printSpaces(1);
  console.printText("");
  // In stream mode the bytes of a name go as they are to whatever reads the stream, often a
  // terminal: its control bytes are shown as '?', so a name cannot send control sequences there.
  if (console.streamMode()) {
    console.printLine(controlsShownAsQuestionMarks(file.name));
  } else {
    console.printLine(file.name);
  }
}

bool cellIsDrawn(const Cell& cell) {
  return (cell.byte != ' ' && cell.byte != 0) || cell.background() != 0;
}

// The lowest row of the screen that holds a drawn cell within `shown`; 0 when none does.
int lowestDrawnRow(const ScreenModel& screen, TerminalSize shown) {
  for (int row = shown.rows; row >= 1; --row)
    for (int column = 1; column <= shown.columns; ++column)
      if (cellIsDrawn(screen.cell(row, column))) return row;
  return 0;
}

}  // namespace

void RunScreen::showBanner(std::string_view title, const BannerFile& first,
                           const BannerFile& second) {
  console_.clearScreen();
  console_.setColor(15);
  console_.printLine(title);
  console_.printLine(kNoticeLine);
  for (int blank = 0; blank < 3; ++blank) console_.printLine("");
  console_.setColor(10);
  for (std::string_view line : kContactLines) console_.printLine(line);
  console_.printLine("");
  showBannerFile(console_, first);
  showBannerFile(console_, second);
}

void RunScreen::showDone() {
  console_.setColor(12);
  console_.printLine("Done!");
  console_.setColor(7);
}

std::string RunScreen::moveBelow(TerminalSize terminal) {
  const ScreenModel& screen = console_.screenNow();
  const TerminalSize shown{std::min(terminal.rows, ScreenModel::kRows),
                           std::min(terminal.columns, ScreenModel::kColumns)};
  const int row = std::min(screen.cursorRow(), shown.rows);
  const int column = std::min(screen.cursorColumn(), shown.columns);
  const int lowest = lowestDrawnRow(screen, shown);
  if (column == 1 && row > lowest) return {};
  std::string moves(1, '\r');
  moves.append(static_cast<std::size_t>(std::max(1, lowest + 1 - row)), '\n');
  return moves;
}

}  // namespace kroma
