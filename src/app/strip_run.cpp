#include "app/strip_run.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/line_progress.h"
#include "app/run_screen.h"
#include "files/line_pump.h"
#include "strip/color_stripper.h"
#include "strip/escape_sequences.h"

namespace kroma {
namespace {

constexpr std::string_view kTitle = "Amber Lanterns ANSI Strip Utility \xAE\xAF 1.3";
constexpr int kInputFile = 1;
constexpr int kTemporaryFile = 2;
constexpr int kOutputFile = kStripOutputFile;

// The progress of pass 1: the count of the lines read so far, this one included.
auto countUp(RunScreen& screen) {
  return LineProgress{
      [count = screen.lineCount()](std::int64_t number) mutable { count.show(number); }};
}

// The progress of pass 2: the count of the lines still to come.
auto countDown(RunScreen& screen, std::int64_t total) {
  return LineProgress{[count = screen.lineCount(), total](std::int64_t number) mutable {
    count.showInColorSet(total - number);
  }};
}

// Pass 1's pumps: every line into the temporary file with a zero byte where each colour sequence
// stood, the other escape sequences kept noted for the run's warning, or with --all
// (`allSequences`) with every escape sequence taken out.
template <typename Progress>
std::int64_t markLines(LineInput& input, LineOutput& temporary, bool allSequences,
                       RunFiles& runFiles, Progress& progress) {
  if (allSequences) {
    EscapeSequenceRemover remover;
    return pumpLines(input, temporary, remover, progress);
  }
  ColorCodeMarker marker;
  const std::int64_t lines = pumpLines(input, temporary, marker, progress);
  runFiles.noteKeptSequences(marker.kept());
  return lines;
}

// Pass 1. A quiet run counts nothing, so its pumps get a progress without a count: their loops
// hold none of the count's code, and the pump's own values keep the registers. Flattened: each
// pump, and what it calls, is inlined here.
[[gnu::flatten]] std::int64_t markIntoTemporary(TextFiles& files, RunScreen& screen,
                                                bool allSequences, RunFiles& runFiles) {
  LineInput input = files.lineInput(kInputFile);
  LineOutput temporary = files.lineOutput(kTemporaryFile);
  if (screen.quiet()) {
    LineProgress signalsOnly{[](std::int64_t) {}};
    return markLines(input, temporary, allSequences, runFiles, signalsOnly);
  }
  auto progress = countUp(screen);
  return markLines(input, temporary, allSequences, runFiles, progress);
}

// Pass 2: reading the temporary file back drops the zero bytes, so the markers vanish. A quiet
// run counts nothing, so its copy gets a progress without a count, as pass 1's pumps do: its loop
// holds none of the count's code, and where the copy stands keeps the registers.
void copyIntoOutput(TextFiles& files, RunScreen& screen, std::int64_t total) {
  LineInput temporary = files.lineInput(kTemporaryFile);
  LineOutput output = files.lineOutput(kOutputFile);
  if (screen.quiet()) {
    LineProgress signalsOnly{[](std::int64_t) {}};
    copyLines(temporary, output, signalsOnly);
    return;
  }
  auto progress = countDown(screen, total);
  copyLines(temporary, output, progress);
}

}  // namespace

void runStrip(const RunRequest& request, TextFiles& files, RunScreen& screen, RunFiles& runFiles) {
  const bool allSequences = request.mode == RunMode::kStripAll;
  runFiles.name(kTemporaryFile, FileRole::kTemporary);
  runFiles.name(kOutputFile, FileRole::kOutput, request.output.typed);
  // Created before anything is shown, without a name, so no existing file is ever touched and
  // no other process can reach it.
  files.openTemporary(kTemporaryFile);
  // The input is the coloured (ANSI) file here and the output the plain (ASCII) one.
  screen.showBanner(kTitle, {14, " Ansi File :", request.input.upper},
                    {11, "Ascii File :", request.output.upper});

  const std::optional<FileStatus> input = files.regularFileIdentity(kInputFile);
  const std::int64_t lines = markIntoTemporary(files, screen, allSequences, runFiles);
  screen.endCounts();
  screen.useCountColor();
  runFiles.noteInputLineEnds(files);
  files.closeFiles({kInputFile});
  files.readBack(kTemporaryFile);

  // An output that is the input itself is written as a new file beside it, which replaces the
  // input only once it is complete: until then, an error or a signal leaves the input as it was.
  files.openOutputReplacing(request.output.upper, kOutputFile, request.output.typed, input);
  copyIntoOutput(files, screen, lines);
  screen.endCounts();
  files.completeOutput(kOutputFile);
  files.closeFiles({kTemporaryFile});

  screen.showDone();
}

}  // namespace kroma
