#include "app/strip_run.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/run_screen.h"
#include "base/signals.h"
#include "files/line_handles.h"
#include "strip/color_stripper.h"
#include "strip/escape_sequences.h"

namespace kroma {
namespace {

constexpr std::string_view kTitle = "Amber Lanterns ANSI Strip Utility \xAE\xAF 1.3";
constexpr int kInputFile = 1;
constexpr int kTemporaryFile = 2;
constexpr int kOutputFile = kStripOutputFile;

// The line read and the room in the temporary file's buffer have the slack the moves in whole
// blocks of the strip scan need.
static_assert(kBufferSlack >= kMarkOverrun && kBufferSlack >= kRemoveOverrun);

// Pass 1: every line into the temporary file with a zero byte where each colour sequence stood,
// or with --all (`allSequences`) with every escape sequence taken out; never longer. Flattened:
// what this file has of the line's path goes into the loop.
[[gnu::flatten]] std::int64_t markIntoTemporary(TextFiles& files, Console& console,
                                                bool allSequences) {
  // Chosen once: one call per line either way.
  std::size_t (*const intoRoom)(std::string_view, char*) =
      allSequences ? removeEscapeSequencesInBlocks : markColorCodesInBlocks;
  void (*const intoText)(std::string_view, Text&) =
      allSequences ? removeEscapeSequences : markColorCodes;
  LineInput input = files.lineInput(kInputFile);
  LineOutput temporary = files.lineOutput(kTemporaryFile);
  Text lineSpace;
  Text marked;
  std::int64_t lineNo = 0;
  std::string_view line;
  while (input.readNextLine(lineSpace, line)) {
    throwIfSignalled();
    console.setColor(15);
    showLineCount(console, ++lineNo);
    // Put straight into the temporary file's buffer where the line fits there as it stands.
    if (char* room = temporary.lineRoom(line.size()); room != nullptr) {
      temporary.endLineInRoom(intoRoom(line, room));
    } else {
      intoText(line, marked);
      temporary.writeLine(marked);
    }
  }
  return lineNo;
}

// What pass 2 does between reading a line and writing it: the count of lines still to come.
class CountDown final : public LineCopyStep {
 public:
  CountDown(Console& console, std::int64_t lineNo) : console_(console), lineNo_(lineNo) {}
  void afterRead() override {
    throwIfSignalled();
    showLineCount(console_, --lineNo_);
  }

 private:
  Console& console_;
  std::int64_t lineNo_;
};

// Pass 2: reading the temporary file back drops the zero bytes, so the markers vanish.
void copyIntoOutput(TextFiles& files, Console& console, std::int64_t lineNo) {
  LineInput temporary = files.lineInput(kTemporaryFile);
  LineOutput output = files.lineOutput(kOutputFile);
  Text lineSpace;
  CountDown countDown(console, lineNo);
  while (temporary.copyNextLine(output, lineSpace, countDown)) {
  }
}

}  // namespace

void runStrip(const CommandWords& words, TextFiles& files, Console& console, RunFiles& runFiles,
              bool allSequences) {
  runFiles.name(kTemporaryFile, FileRole::kTemporary);
  runFiles.name(kOutputFile, FileRole::kOutput, words.typedWord(2));
  // Created before anything is shown, without a name, so no existing file is ever touched and
  // no other process can reach it.
  files.openTemporary(kTemporaryFile);
  // The input is the coloured (ANSI) file here and the output the plain (ASCII) one.
  showRunBanner(console, kTitle, {14, " Ansi File :", words.word(1)},
                {11, "Ascii File :", words.word(2)});

  const std::optional<FileStatus> input = files.regularFileIdentity(kInputFile);
  const std::int64_t lineNo = markIntoTemporary(files, console, allSequences);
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
