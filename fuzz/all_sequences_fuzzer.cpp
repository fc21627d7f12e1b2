// The strip run with --all on an arbitrary input, in both line modes, against the plain strip run
// on the same input with each escape sequence written as one of kroma's own colours
// (tests/support/sequences_as_colours.h): the output file, standard output and the status are
// the same, so --all keeps the plain strip's lines and count and only takes out more.
//
// Input: a byte choosing the line mode (bit 0: --lf), then the input file.
#include <cstdint>
#include <string>
#include <vector>

#include "support/byte_reader.h"
#include "support/fuzz_check.h"
#include "support/program_run.h"
#include "tests/support/sequences_as_colours.h"

namespace {

using namespace kroma::fuzzing;

// Lines well below the limit of 32766 bytes: a sequence of two or three bytes is longer as a
// colour, which would move a line across the limit in the model alone.
constexpr std::size_t kLargestInput = 16000;

struct StripResult {
  int status;
  std::string output;
  std::string standardOutput;
};

StripResult strip(const std::string& input, bool lfLines, bool all) {
  std::string directory = freshRunDirectory();
  putBytes(directory + "/IN.TXT", input);
  std::vector<std::string> arguments;
  if (lfLines) arguments.emplace_back("--lf");
  if (all) arguments.emplace_back("--all");
  for (const char* word : {"IN.TXT", "OUT.TXT", "S"}) arguments.emplace_back(word);
  ProgramRun run = runProgramIn(directory, arguments);
  return {run.status, run.entries.count("OUT.TXT") != 0 ? run.file("OUT.TXT") : std::string(),
          run.standardOutput};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader in(data, size);
  const bool lfLines = (in.byte() & 1u) != 0;
  const std::string input(in.rest());
  if (input.size() > kLargestInput) return 0;
  const StripResult all = strip(input, lfLines, true);
  const StripResult model =
      strip(kroma::testing_support::sequencesAsOwnColours(input, lfLines), lfLines, false);
  FUZZ_CHECK(all.status == model.status);
  FUZZ_CHECK(all.output == model.output);
  FUZZ_CHECK(all.standardOutput == model.standardOutput);
  return 0;
}
