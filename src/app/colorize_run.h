// The colorize run: banner, then every input line coloured into the output file with a running
// line count on the console, then the reset line and "Done!".
#pragma once

#include "app/run_files.h"
#include "app/run_request.h"
#include "app/run_screen.h"
#include "files/text_files.h"

namespace kroma {

/// The number the colorize run opens its output under.
inline constexpr int kColorizeOutputFile = 2;

/// Colours file 1 (already open) into the request's output, and names file 2 in `runFiles`.
/// Returns when the run is done; errors are raised and left to the trap.
void runColorize(const RunRequest& request, TextFiles& files, RunScreen& screen,
                 RunFiles& runFiles);

}  // namespace kroma
