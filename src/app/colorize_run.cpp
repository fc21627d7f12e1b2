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

// The lines of a run written one after another: for each, the line count shown, then the line
// the colorizer makes of it.
class ColoredLines {
 public:
  ColoredLines(Console& console, LineOutput output) : console_(console), output_(output) {}

  void write(LineColorizer& colorizer, std::string_view line) {
    throwIfSignalled();
    // A bad header colour stops the run before anything is shown for the line.
    colorizer.headerCode();
    console_.setColor(15);
    showLineCount(console_, lineNo_);
    ++lineNo_;
    writeColoredLine(colorizer, output_, line, lineNo_, composed_);
  }
  std::int64_t linesWritten() const { return lineNo_; }

 private:
  Console& console_;
  LineOutput output_;
  Text composed_;
  std::int64_t lineNo_ = 0;
};

// Every line left in the input, coloured by `colorizer`.
void flowLines(LineInput& input, LineColorizer& colorizer, ColoredLines& out) {
  Text lineSpace;
  std::string_view line;
  while (input.readNextLine(lineSpace, line)) out.write(colorizer, line);
}

void colorizeLines(const CommandWords& words, TextFiles& files, Console& console) {
  LineColorizer colorizer(words.words());
  LineInput input = files.lineInput(kInputFile);
  ColoredLines out(console, files.lineOutput(kOutputFile));
  flowLines(input, colorizer, out);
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
// one is given to the finder.
void writeHeaderLines(const CommandWords& words, LineInput& input, ColumnFinder& finder,
                      ColoredLines& out) {
  const std::int64_t headers = headerLinesOf(words.words());
  const std::vector<int> oneColumn{1};
  LineColorizer colorizer(autoLayoutWords(words.words(), oneColumn));
  Text lineSpace;
  std::string_view line;
  while (out.linesWritten() < headers && input.readNextLine(lineSpace, line)) {
    finder.addHeaderLine(line);
    out.write(colorizer, line);
  }
}

// The header, then the body lines of the sample, then the rest: the columns are found from the
// sample and fixed for the run. A read error in the sample comes after the lines before it.
void colorizeFoundColumns(const CommandWords& words, TextFiles& files, Console& console) {
  LineInput input = files.lineInput(kInputFile);
  ColoredLines out(console, files.lineOutput(kOutputFile));
  ColumnFinder finder;
  writeHeaderLines(words, input, finder, out);
  BodySample sample;
  sample.read(input, finder);
  LineColorizer colorizer(autoLayoutWords(words.words(), finder.columnStarts()));
  for (std::size_t n = 0; n < sample.size(); ++n) out.write(colorizer, sample.line(n));
  sample.raiseReadError();
  flowLines(input, colorizer, out);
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
    colorizeLines(words, files, console);
  }
  files.writeLine(kOutputFile, colorCode(kResetCode));
  runFiles.noteInputLineEnds(files);
  files.closeFiles({kInputFile, kOutputFile});

  console.setColor(12);
  console.printLine("Done!");
  console.setColor(7);
}

}  // namespace kroma
