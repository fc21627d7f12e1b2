// The whole run of kroma: start-up, the choice between the colorize and the strip run, the
// trap that turns the first error into the usage screen, and the end of the run.
#pragma once

#include <span>

namespace kroma {

/// Runs kroma on the process arguments (without the program name) with the process's standard
/// input and output. Returns the exit status; never exits itself.
int runProgram(std::span<const char* const> arguments);

}  // namespace kroma
