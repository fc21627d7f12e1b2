// The whole run of kroma: start-up, the choice between the colorize and the strip run, the
// trap that turns the first error into the usage screen, and the end of the run.
#pragma once

#include <span>

namespace kroma {

/// How a run ended: with an exit status, or by a terminating signal, which the caller raises
/// again once the run has cleaned up (the status then means nothing).
struct ProgramEnd {
  int status = 0;
  /// The signal to end the process by; 0 for none.
  int signal = 0;
};

/// Runs kroma on the process arguments (without the program name) with the process's standard
/// input and output. Never exits itself.
ProgramEnd runProgram(std::span<const char* const> arguments);

}  // namespace kroma
