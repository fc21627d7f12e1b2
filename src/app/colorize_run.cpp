#include "app/colorize_run.h"

#include <cstdint>
#include <string_view>

#include "app/body_sample.h"
#include "app/run_screen.h"
#include "base/color_table.h"
#include "base/signals.h"
#include "colorize/auto_layout.h"
#include "colorize/line_colorizer.h"
#include "files/line_handles.h"

namespace kroma {
namespace {

constexpr std::string_view kTitle = "Amber Lanterns ASCII File Colorizer  \xAE\xAF  1.3";
constexpr int kInputFile = 1;
constexpr int kOutputFile = 2;

// The lines a copy in whole blocks may run past, in and out, lie in buffers with that much room.
static_assert(kBufferSlack >= LineColorizer::kOverrun);

// The output line that measureLine measured as `size` bytes for `line`, composed in `composed`.
std::string_view composedLine(const LineColorizer& colorizer, std::string_view line,
                              std::size_t size, Text& composed) {
  composed.resize(size + LineColorizer::kOverrun);
  composed.resize(colorizer.putLine(line, composed.data()));
  return composed;
}

// The output line for `line`: put straight into the output buffer where it fits the room left
// there (putLine puts the size measured for that room), else composed in `composed` first.
void writeColoredLine(LineColorizer& colorizer, LineOutput& output, std::string_view line,
                      std::int64_t lineNo, Text& composed) {
  const std::size_t size = colorizer.measureLine(line, lineNo);
  if (char* room = output.lineRoom(size); room != nullptr) {
    output.endLineInRoom(colorizer.putLine(line, room));
    return;
  }
  output.writeLine(composedLine(colorizer, line, size, composed));
}

// One line of the run: the line count shown first, then put(lineNo) writes the line the
// colorizer makes of it.
template <typename Put>
[[gnu::always_inline]] inline void colorLine(LineColorizer& colorizer, Console& console,
                                             std::int64_t& lineNo, Put&& put) {
  throwIfSignalled();
  // A bad header colour stops the run before anything is shown for the line.
  colorizer.headerCode();
  console.setColor(15);
  showLineCount(console, lineNo);
  ++lineNo;
  put(lineNo);
}

// Every line left in the input, coloured by the layout of `words`; `linesDone` lines are done.
// Flattened: what this file has of the line's path goes into the loop, whichever run calls it.
[[gnu::flatten]] void colorizeLines(std::span<const Text> words, TextFiles& files, Console& console,
                                    std::int64_t linesDone = 0) {
  LineColorizer colorizer(words);
  std::int64_t lineNo = linesDone;
  LineInput input = files.lineInput(kInputFile);
  LineOutput output = files.lineOutput(kOutputFile);
  Text lineSpace;
  Text composed;
  std::string_view line;
  while (input.readNextLine(lineSpace, line)) {
    colorLine(colorizer, console, lineNo, [&](std::int64_t number) {
      writeColoredLine(colorizer, output, line, number, composed);
    });
  }
}

// One of the lines before the columns are fixed (header and sample lines, a few hundred at
// most): always composed first, so that the line loop keeps the one inline copy of the direct
// put.
[[gnu::noinline]] void writeEarlyLine(LineColorizer& colorizer, std::string_view line,
                                      Console& console, LineOutput& output, std::int64_t& lineNo,
                                      Text& composed) {
  colorLine(colorizer, console, lineNo, [&](std::int64_t number) {
    const std::size_t size = colorizer.measureLine(line, number);
    output.writeLine(composedLine(colorizer, line, size, composed));
  });
}

// ----- columns found in the text -----

// The header count as the colorizer reads it; 0 for a word that raises, which the colorizer then
// raises itself at the first line, as for typed words.
std::int64_t headerLinesOf(std::span<const Text> words) {
  try {
    return headerCountOf(words);
  } catch (const KromaError&) {
    return 0;
  }
}

// The header lines, written as they come (their form does not depend on the columns); the last
// one is given to the finder. Returns the number of lines written.
std::int64_t writeHeaderLines(const CommandWords& words, TextFiles& files, Console& console,
                              ColumnFinder& finder) {
  const std::int64_t headers = headerLinesOf(words.words());
  const std::vector<int> oneColumn{1};
  LineColorizer colorizer(autoLayoutWords(words.words(), oneColumn));
  LineInput input = files.lineInput(kInputFile);
  LineOutput output = files.lineOutput(kOutputFile);
  Text lineSpace;
  Text composed;
  std::int64_t lineNo = 0;
  std::string_view line;
  while (lineNo < headers && input.readNextLine(lineSpace, line)) {
    finder.addHeaderLine(line);
    writeEarlyLine(colorizer, line, console, output, lineNo, composed);
  }
  return lineNo;
}

// The header, then the body lines of the sample, then the rest: the columns are found from the
// sample and fixed for the run. A read error in the sample comes after the lines before it.
void colorizeFoundColumns(const CommandWords& words, TextFiles& files, Console& console) {
  ColumnFinder finder;
  std::int64_t lineNo = writeHeaderLines(words, files, console, finder);
  std::vector<Text> layout;
  {
    BodySample sample;
    LineInput input = files.lineInput(kInputFile);
    sample.read(input, finder);
    layout = autoLayoutWords(words.words(), finder.columnStarts());
    LineColorizer colorizer(layout);
    LineOutput output = files.lineOutput(kOutputFile);
    Text composed;
    for (std::size_t n = 0; n < sample.size(); ++n)
      writeEarlyLine(colorizer, sample.line(n), console, output, lineNo, composed);
    sample.raiseReadError();
  }  // the sample's memory is given back before the rest flows
  colorizeLines(layout, files, console, lineNo);
}

}  // namespace

void runColorize(const CommandWords& words, TextFiles& files, Console& console, RunFiles& runFiles,
                 bool autoColumns) {
  showRunBanner(console, kTitle, {14, "Ascii File :", words.word(1)},
                {11, " Ansi File :", words.word(2)});
  runFiles.name(kOutputFile, FileRole::kOutput, words.typedWord(2));
  files.openOutput(words.word(2), kOutputFile, words.typedWord(2));

  if (autoColumns) {
    colorizeFoundColumns(words, files, console);
  } else {
    colorizeLines(words.words(), files, console);
  }
  files.writeLine(kOutputFile, colorCode(kResetCode));
  runFiles.noteInputLineEnds(files);
  files.closeFiles({kInputFile, kOutputFile});

  console.setColor(12);
  console.printLine("Done!");
  console.setColor(7);
}

}  // namespace kroma
