/*
 * Colours a text file line by line: channel 1, which must already be open, is read to its end, and
 * each line goes through one LineColorizer to channel 2, opened here. The banner is drawn first,
 * then a progress count is redrawn in place for each line. A pending signal or an error leaves by
 * exception, skipping the closing steps.
 */
#include "colorize/colorize_run.h"

#include <cstdint>
#include <string_view>

#include "app/banner_texts.h"
#include "colorize/line_colorizer.h"
#include "core/color_table.h"
#include "core/signals.h"

namespace kroma {
namespace {

constexpr std::string_view kTitle = "Amber Lanterns ASCII File Colorizer  \xAE\xAF  1.3";

void printNamedFile(Console& console, int color, std::string_view label, std::string_view name) {
  console.setColor(color);
  console.printText(label);
  console.printSpaces(1);
  console.printText("");
  console.printLine(name);
}

void showBanner(const CommandWords& words, Console& console) {
  console.clearScreen();
  console.setColor(15);
  console.printLine(kTitle);
  console.printLine(kNoticeLine);
  for (int blank = 0; blank < 3; ++blank) console.printLine("");
  console.setColor(10);
  for (std::string_view line : kContactLines) console.printLine(line);
  console.printLine("");
  printNamedFile(console, 14, "Ascii File :", words.word(1));
  // The leading blank makes both labels 12 characters long, so the names line up.
  printNamedFile(console, 11, " Ansi File :", words.word(2));
}

// The count of lines finished so far, on row 12 from column 5; the cursor stays behind it.
void showProgress(Console& console, std::int64_t linesDone) {
  console.setColor(15);
  console.moveCursor(12, 5);
  console.printText("Line # :");
  console.printNumber(linesDone);
  console.printSpaces(1);
  console.printText("");
}

}  // namespace

void runColorize(const CommandWords& words, TextFiles& files, Console& console) {
  showBanner(words, console);
  files.openOutput(words.word(2), 2, words.typedWord(2));

  LineColorizer colorizer(words.words());
  Text line;
  Text outLine;
  std::int64_t lineNo = 0;
  while (!files.atEnd(1)) {
    // Checked before reading, so a signal never splits a line's read and write.
    throwIfSignalled();
    files.readLine(1, line);
    // A bad header colour stops the run before anything is shown for the line.
    colorizer.headerCode();
    // Drawn before the increment: a three-line file shows 0, 1, 2, while colorLine gets 1, 2, 3.
    showProgress(console, lineNo);
    ++lineNo;
    colorizer.colorLine(line, lineNo, outLine);
    files.writeLine(2, outLine);
  }
  // Written after the loop, so even an empty input yields this line.
  files.writeLine(2, colorCode(kResetCode));
  files.closeFiles({1, 2});

  console.setColor(12);
  console.printLine("Done!");
  console.setColor(7);
}

}  // namespace kroma
