// The whole program on an arbitrary input file and arbitrary command words (colorize and strip
// runs alike, and every error on the way): the run ends with status 0 or 1, the input file is
// untouched (unless a strip run names it as its output, which replaces it), the output file (when
// there is one) is empty or ends its last line with CR LF, the run directory holds nothing but the
// input and the output, and standard output pairs every CR with an LF.
//
// Input: a byte choosing the output name (bit 5: the input's name spelled as on disk) and whether
// word 3 is forced to a strip word, a count of further words, each word as a length byte and its
// bytes, then the input file.
#include <cstdint>
#include <string>
#include <vector>

#include "app/command_words.h"
#include "support/byte_reader.h"
#include "support/fuzz_check.h"
#include "support/program_run.h"

namespace {

using namespace kroma::fuzzing;

// Output names: an ordinary one, the input's name in other letter case (refused while the input
// is open; in a strip run, which closes its input before, a new file of its own), a device that
// cannot take output lines as a file would (refused), and the ordinary one through "..".
const char* const kOutputNames[] = {"OUT.ANS", "in.txt", "KYBD:", "SUB/../OUT.ANS"};
constexpr unsigned kNamesTheInput = 1;
const char* const kStripWords[] = {"S", "strip", "Strip", "s"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader in(data, size);
  unsigned choice = in.byte();
  const bool namesInput = choice % 4 == kNamesTheInput;
  const bool spelledAsOnDisk = namesInput && (choice & 32u) != 0;
  std::vector<std::string> words{"IN.TXT", spelledAsOnDisk ? "IN.TXT" : kOutputNames[choice % 4]};
  if ((choice & 4u) != 0) words.emplace_back(kStripWords[(choice >> 3) % 4]);
  for (unsigned count = in.byte() % 32; count > 0; --count)
    words.emplace_back(in.text(in.byte() % 24));  // a NUL byte ends the word, as in argv
  // The words themselves may choose the strip run too (word 3 as the split sees it), and the
  // strip run closes its input before it opens its output, so it may replace its input.
  std::vector<const char*> arguments;
  for (const std::string& word : words) arguments.push_back(word.c_str());
  bool strip = kroma::choosesStrip(kroma::CommandWords::fromArguments(arguments));
  bool replacesInput = strip && spelledAsOnDisk;
  bool makesOtherCaseFile = strip && namesInput && !spelledAsOnDisk;
  std::string input(in.rest());

  std::string directory = freshRunDirectory();
  std::filesystem::create_directory(directory + "/SUB");
  putBytes(directory + "/IN.TXT", input);
  ProgramRun run = runProgramIn(directory, words);

  FUZZ_CHECK(run.status == 0 || run.status == 1);
  if (replacesInput) {
    std::string replaced = run.file("IN.TXT");
    FUZZ_CHECK(replaced.empty() || endsWithLineEnd(replaced));
  } else {
    FUZZ_CHECK(run.file("IN.TXT") == input);
  }
  for (const std::string& entry : run.entries)
    FUZZ_CHECK(entry == "IN.TXT" || entry == "OUT.ANS" || entry == "SUB" ||
               (makesOtherCaseFile && entry == "in.txt"));
  const std::string outputName = makesOtherCaseFile ? "in.txt" : "OUT.ANS";
  if (run.entries.count(outputName) != 0) {
    std::string output = run.file(outputName);
    FUZZ_CHECK(output.empty() || endsWithLineEnd(output));
  }
  if (run.status == 0 && !replacesInput) FUZZ_CHECK(run.entries.count(outputName) == 1);
  FUZZ_CHECK(lineEndsArePairs(run.standardOutput));
  FUZZ_CHECK(endsWithLineEnd(run.standardOutput));
  return 0;
}
