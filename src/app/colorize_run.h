// The colorize run: banner, then every input line coloured into the output file with a running
// line count on the console, then the reset line and "Done!".
#pragma once

#include "app/command_words.h"
#include "app/run_files.h"
#include "console/console.h"
#include "files/text_files.h"

namespace kroma {

/// The number the colorize run opens its output under.
inline constexpr int kColorizeOutputFile = 2;

/// What the options make of the colorize run.
struct ColorizeForm {
  /// The columns are found in the first lines (the words are IN OUT HEADERS HEADERCOLOR
  /// COLOR...).
  bool autoColumns = false;
  /// The output is a web page instead of ANSI text.
  bool htmlPage = false;
};

/// Colours file 1 (already open) into the file named by word 2, and names file 2 in `runFiles`.
/// Returns when the run is done; errors are raised and left to the trap.
void runColorize(const CommandWords& words, TextFiles& files, Console& console, RunFiles& runFiles,
                 ColorizeForm form = {});

}  // namespace kroma
