#include "app/strip_run.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/run_screen.h"
#include "core/signals.h"
#include "strip/color_stripper.h"

namespace kroma {
namespace {

constexpr std::string_view kTitle = "Amber Lanterns ANSI Strip Utility \xAE\xAF 1.3";
constexpr int kInputFile = 1;
constexpr int kTemporaryFile = 2;
constexpr int kOutputFile = kStripOutputFile;
// A coloured line has a sequence before each of its fields and one at its end; lines with more
// are taken whole.
constexpr std::size_t kPiecesPerLine = 32;

// Pass 1: every line into the temporary file with a zero byte where each colour sequence stood.
std::int64_t markIntoTemporary(TextFiles& files, Console& console) {
  Text lineSpace;
  Text marked;
  std::int64_t lineNo = 0;
  while (!files.atEnd(kInputFile)) {
    throwIfSignalled();
    const std::string_view line = files.readLineView(kInputFile, lineSpace);
    console.setColor(15);
    showLineCount(console, ++lineNo);
    // Marked straight into the temporary file's buffer where the line fits there as it stands.
    if (char* room = files.lineRoom(kTemporaryFile, line.size()); room != nullptr) {
      files.endLineIn(kTemporaryFile, markColorCodesInto(line, room));
    } else {
      markColorCodes(line, marked);
      files.writeLine(kTemporaryFile, marked);
    }
  }
  return lineNo;
}

// Pass 2: reading the temporary file back drops the zero bytes, so the markers vanish.
void copyIntoOutput(TextFiles& files, Console& console, std::int64_t lineNo) {
  Text lineSpace;
  // A line comes as the spans between its markers, and is written without putting them together.
  std::array<std::string_view, kPiecesPerLine> room;
  while (!files.atEnd(kTemporaryFile)) {
    throwIfSignalled();
    const auto pieces = files.readLine(kTemporaryFile, lineSpace, room);
    showLineCount(console, --lineNo);
    files.writeLine(kOutputFile, pieces);
  }
}

}  // namespace

void runStrip(const CommandWords& words, TextFiles& files, Console& console, RunFiles& runFiles) {
  runFiles.name(kTemporaryFile, FileRole::kTemporary);
  runFiles.name(kOutputFile, FileRole::kOutput, words.typedWord(2));
  // Created before anything is shown, without a name, so no existing file is ever touched and
  // no other process can reach it.
  files.openTemporary(kTemporaryFile);
  // The input is the coloured (ANSI) file here and the output the plain (ASCII) one.
  showRunBanner(console, kTitle, {14, " Ansi File :", words.word(1)},
                {11, "Ascii File :", words.word(2)});

  const std::optional<FileStatus> input = files.regularFileIdentity(kInputFile);
  std::int64_t lineNo = markIntoTemporary(files, console);
  console.setColor(15);
  runFiles.noteInputLineEnds(files);
  files.closeFiles({kInputFile});
  files.readBack(kTemporaryFile);

  // An output that is the input itself is written as a new file beside it, which replaces the
  // input only once it is complete: until then, an error or a signal leaves the input as it was.
  files.openOutputReplacing(words.word(2), kOutputFile, words.typedWord(2), input);
  copyIntoOutput(files, console, lineNo);
  files.completeOutput(kOutputFile);
  files.closeFiles({kTemporaryFile});

  console.setColor(12);
  console.printLine("Done!");
  console.setColor(7);
}

}  // namespace kroma
