#include "app/colorize_run.h"

#include <cstdint>
#include <string_view>

#include "app/run_screen.h"
#include "colorize/line_colorizer.h"
#include "core/color_table.h"
#include "core/signals.h"

namespace kroma {
namespace {

constexpr std::string_view kTitle = "Amber Lanterns ASCII File Colorizer  \xAE\xAF  1.3";
constexpr int kInputFile = 1;
constexpr int kOutputFile = 2;

void colorizeLines(const CommandWords& words, TextFiles& files, Console& console) {
  LineColorizer colorizer(words.words());
  Text lineSpace;
  std::int64_t lineNo = 0;
  while (!files.atEnd(kInputFile)) {
    throwIfSignalled();
    const std::string_view line = files.readLineView(kInputFile, lineSpace);
    // A bad header colour stops the run before anything is shown for the line.
    colorizer.headerCode();
    console.setColor(15);
    showLineCount(console, lineNo);
    ++lineNo;
    files.writeLine(kOutputFile, colorizer.linePieces(line, lineNo));
  }
}

}  // namespace

void runColorize(const CommandWords& words, TextFiles& files, Console& console,
                 RunFiles& runFiles) {
  showRunBanner(console, kTitle, {14, "Ascii File :", words.word(1)},
                {11, " Ansi File :", words.word(2)});
  runFiles.name(kOutputFile, FileRole::kOutput, words.typedWord(2));
  files.openOutput(words.word(2), kOutputFile, words.typedWord(2));

  colorizeLines(words, files, console);
  files.writeLine(kOutputFile, colorCode(kResetCode));
  runFiles.noteInputLineEnds(files);
  files.closeFiles({kInputFile, kOutputFile});

  console.setColor(12);
  console.printLine("Done!");
  console.setColor(7);
}

}  // namespace kroma
