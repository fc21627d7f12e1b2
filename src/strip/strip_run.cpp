#include "strip/strip_run.h"

#include <cstdint>
#include <string_view>

#include "app/banner_texts.h"
#include "core/signals.h"
#include "strip/color_stripper.h"
#include "strip/temporary_file.h"

namespace kroma {
namespace {

constexpr std::string_view kTitle = "Amber Lanterns ANSI Strip Utility \xAE\xAF 1.3";
constexpr int kInputFile = 1;
constexpr int kTemporaryFile = 2;
constexpr int kOutputFile = 3;

void printNamedFile(Console& console, int color, std::string_view label, std::string_view name) {
  console.setColor(color);
  console.printText(label);
  console.printSpaces(1);
  console.printText("");
  console.printLine(name);
}

// The input is the coloured (ANSI) file here and the output the plain (ASCII) one.
void showBanner(const CommandWords& words, Console& console) {
  console.clearScreen();
  console.setColor(15);
  console.printLine(kTitle);
  console.printLine(kNoticeLine);
  for (int blank = 0; blank < 3; ++blank) console.printLine("");
  console.setColor(10);
  for (std::string_view line : kContactLines) console.printLine(line);
  console.printLine("");
  printNamedFile(console, 14, " Ansi File :", words.word(1));
  printNamedFile(console, 11, "Ascii File :", words.word(2));
}

// The line count on row 12 from column 5; the cursor stays behind it.
void showProgress(Console& console, std::int64_t lineNo) {
  console.moveCursor(12, 5);
  console.printText("Line # :");
  console.printNumber(lineNo);
  console.printSpaces(1);
  console.printText("");
}

// Pass 1: every line into the temporary file with a zero byte where each colour sequence stood.
std::int64_t markIntoTemporary(TextFiles& files, Console& console) {
  Text line;
  Text marked;
  std::int64_t lineNo = 0;
  while (!files.atEnd(kInputFile)) {
    throwIfSignalled();
    files.readLine(kInputFile, line);
    console.setColor(15);
    showProgress(console, ++lineNo);
    markColorCodes(line, marked);
    files.writeLine(kTemporaryFile, marked);
  }
  return lineNo;
}

// Pass 2: reading the temporary file back drops the zero bytes, so the markers vanish.
void copyIntoOutput(TextFiles& files, Console& console, std::int64_t lineNo) {
  Text line;
  while (!files.atEnd(kTemporaryFile)) {
    throwIfSignalled();
    files.readLine(kTemporaryFile, line);
    showProgress(console, --lineNo);
    files.writeLine(kOutputFile, line);
  }
}

}  // namespace

void runStrip(const CommandWords& words, TextFiles& files, Console& console) {
  // Created before anything is shown, under a fresh name, so no existing file is ever touched.
  TemporaryFile temporary(files.openTemporary(kTemporaryFile));
  showBanner(words, console);

  std::int64_t lineNo = markIntoTemporary(files, console);
  console.setColor(15);
  files.closeFiles({kInputFile, kTemporaryFile});

  // The input is closed by now, so an output of the same name replaces it with its stripped form.
  files.openInput(temporary.path(), kTemporaryFile, temporary.path());
  files.openOutput(words.word(2), kOutputFile, words.typedWord(2));
  copyIntoOutput(files, console, lineNo);
  files.closeFiles({kTemporaryFile, kOutputFile});

  console.setColor(12);
  console.printLine("Done!");
  temporary.remove();
  console.setColor(7);
}

}  // namespace kroma
