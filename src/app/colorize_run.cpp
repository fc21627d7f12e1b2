#include "app/colorize_run.h"

#include <cstdint>
#include <string_view>

#include "app/run_screen.h"
#include "base/color_table.h"
#include "base/signals.h"
#include "colorize/line_colorizer.h"
#include "console/line_count.h"
#include "files/line_pump.h"

namespace kroma {
namespace {

constexpr std::string_view kTitle = "Amber Lanterns ASCII File Colorizer  \xAE\xAF  1.3";
constexpr int kInputFile = 1;
constexpr int kOutputFile = 2;

// What the pump does for each line before the colorizer plans it: the signal check point, a bad
// header colour stopping the run before anything is shown for the line, and the count of the
// lines done so far.
struct ColorizeProgress {
  void operator()(std::int64_t number) {
    throwIfSignalled();
    colorizer.requireHeaderColor();
    console.setColor(15);
    count.show(number - 1);
  }
  const LineColorizer& colorizer;
  Console& console;
  LineCount count{console};
};

void colorizeLines(const CommandWords& words, TextFiles& files, Console& console) {
  LineColorizer colorizer(words.words());
  LineInput input = files.lineInput(kInputFile);
  LineOutput output = files.lineOutput(kOutputFile);
  ColorizeProgress progress{colorizer, console};
  pumpLines(input, output, colorizer, progress);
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
