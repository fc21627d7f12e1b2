// The strip run: every colour sequence of the table taken out of a coloured file, in two passes
// through a private temporary file, with a line count running up and back down.
#pragma once

#include "app/run_files.h"
#include "app/run_request.h"
#include "app/run_screen.h"
#include "files/text_files.h"

namespace kroma {

/// The number the strip run opens its output under.
inline constexpr int kStripOutputFile = 3;

/// Strips file 1 (already open) into the request's output, and names files 2 and 3 in `runFiles`.
/// Returns when the run is done; errors are raised and left to the trap. The temporary file is
/// gone however the run ends; an output that is the input replaces it only when complete. In
/// RunMode::kStripAll every ANSI escape sequence is taken out, not only the colour table's.
void runStrip(const RunRequest& request, TextFiles& files, RunScreen& screen, RunFiles& runFiles);

}  // namespace kroma
