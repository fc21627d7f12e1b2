// The screen that the terminal test draws: once in a real terminal through the demo program,
// once in memory to know what the terminal must show. Several frames, a scroll, an invalidate.
#pragma once

#include <string>

#include "console/console.h"

namespace kroma::testing {

inline void drawDemoScreen(Console& console) {
  console.setColor(7, 1);
  console.clearScreen();
  console.setColor(14);
  console.printText("\xC9" + std::string(78, '\xCD') + "\xBB");  // a full first row
  console.setColor(15, 4);
  console.printLine("Esc \x1b Face \x01 Tab\tEnd \xB0\xB1\xB2 \x7F \xE1 \xFF|");
  console.setColor(20, 2);
  console.printText("blink");
  console.setColor(8, 12);
  console.printText(" grey on red ");
  // Distinct cells near the right and bottom edges show up when a small terminal gets cells
  // it cannot hold.
  console.moveCursor(5, 1);
  for (int i = 0; i < 80; ++i) console.printText(std::string(1, static_cast<char>('a' + i % 26)));
  console.moveCursor(23, 1);
  console.printText("row 23 at the left");
  console.moveCursor(25, 1);
  console.printText("25");
  console.moveCursor(25, 70);
  console.setColor(10, 0);
  console.printText("row 25 ok");
  console.flush();

  console.setColor(7, 1);
  for (int i = 0; i < 300; ++i) {
    console.moveCursor(12, 5);
    console.printText("Line # :");
    console.printNumber(i * 7919);
    console.printSpaces(1);
  }
  console.flush();

  console.moveCursor(24, 1);
  console.setColor(0, 7);
  console.printLine("bottom line, then a scroll");
  console.invalidate();
  console.setColor(11, 5);
  console.moveCursor(20, 70);
  console.printText("wide text runs on\a");
  console.moveCursor(18, 33);
}

}  // namespace kroma::testing
