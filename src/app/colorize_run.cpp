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

}  // namespace

void runColorize(const CommandWords& words, TextFiles& files, Console& console) {
  showRunBanner(console, kTitle, {14, "Ascii File :", words.word(1)},
                {11, " Ansi File :", words.word(2)});
  files.openOutput(words.word(2), kColorizeOutputFile, words.typedWord(2));

  LineColorizer colorizer(words.words());
  Text lineSpace;
  std::int64_t lineNo = 0;
  while (!files.atEnd(1)) {
    throwIfSignalled();
    const std::string_view line = files.readLineView(1, lineSpace);
    // A bad header colour stops the run before anything is shown for the line.
    colorizer.headerCode();
    console.setColor(15);
    showLineCount(console, lineNo);
    ++lineNo;
    files.writeLine(kColorizeOutputFile, colorizer.linePieces(line, lineNo));
  }
  files.writeLine(kColorizeOutputFile, colorCode(kResetCode));
  files.closeFiles({1, kColorizeOutputFile});

  console.setColor(12);
  console.printLine("Done!");
  console.setColor(7);
}

}  // namespace kroma
