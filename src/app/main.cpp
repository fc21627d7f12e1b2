// The program's entry point: runs kroma on the arguments and ends with its status, or by the
// signal that ended the run.
#include <cstddef>
#include <span>

#include "app/program.h"
#include "base/signals.h"

int main(int argc, char** argv) {
  const kroma::ProgramEnd end = kroma::runProgram(
      std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)));
  // Everything the run made is gone by now: the process ends by the signal, as its caller
  // expects of a program that a signal stopped.
  if (end.signal != 0) kroma::endProcessBySignal(end.signal);
  return end.status;
}
