#include "app/colorize_run.h"

#include <cstdint>
#include <string_view>

#include "app/run_screen.h"
#include "base/color_table.h"
#include "base/signals.h"
#include "colorize/line_colorizer.h"
#include "files/line_handles.h"

namespace kroma {
namespace {

constexpr std::string_view kTitle = "Amber Lanterns ASCII File Colorizer  \xAE\xAF  1.3";
constexpr int kInputFile = 1;
constexpr int kOutputFile = 2;

// The lines a copy in whole blocks may run past, in and out, lie in buffers with that much room.
static_assert(kBufferSlack >= LineColorizer::kOverrun);

// The output line for `line`: put straight into the output buffer where it fits the room left
// there (putLine puts the size measured for that room), else composed in `composed` first.
void writeColoredLine(LineColorizer& colorizer, LineOutput& output, std::string_view line,
                      std::int64_t lineNo, Text& composed) {
  const std::size_t size = colorizer.measureLine(line, lineNo);
  if (char* room = output.lineRoom(size); room != nullptr) {
    output.endLineInRoom(colorizer.putLine(line, room));
    return;
  }
  composed.resize(size + LineColorizer::kOverrun);
  composed.resize(colorizer.putLine(line, composed.data()));
  output.writeLine(composed);
}

void colorizeLines(const CommandWords& words, TextFiles& files, Console& console) {
  LineColorizer colorizer(words.words());
  LineInput input = files.lineInput(kInputFile);
  LineOutput output = files.lineOutput(kOutputFile);
  Text lineSpace;
  Text composed;
  std::int64_t lineNo = 0;
  std::string_view line;
  while (input.readNextLine(lineSpace, line)) {
    throwIfSignalled();
    // A bad header colour stops the run before anything is shown for the line.
    colorizer.headerCode();
    console.setColor(15);
    showLineCount(console, lineNo);
    ++lineNo;
    writeColoredLine(colorizer, output, line, lineNo, composed);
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
