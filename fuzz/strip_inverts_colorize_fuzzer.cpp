// Colorize an arbitrary file with a whole-line layout, then strip the result, both as whole
// program runs. Each output is held against a plain model: the coloured file line for line
// (header form, body form, a blank for an empty line, the reset line), and the stripped file as
// the two passes give it (the seventeen sequences replaced by a zero byte, the temporary file
// read back without them). For plain text, the strip run gives back exactly the lines it was
// given, with " " for each empty one and an empty last line for the reset line.
//
// Input: a byte with the header count (bits 0-1), the plain-text switch (bit 2), then the
// header colour byte and the body colour byte (each taken as 1..15), then the input file.
#include <cstdint>
#include <string>
#include <vector>

#include "base/color_table.h"
#include "support/byte_reader.h"
#include "support/fuzz_check.h"
#include "support/program_run.h"
#include "tests/support/reference_reader.h"

namespace {

using namespace kroma::fuzzing;
using kroma::testing_support::ReferenceReader;

/// The lines as the line format reads them; false when a line is too long to be read.
bool linesOf(std::string_view bytes, std::vector<std::string>& lines) {
  ReferenceReader reader(bytes);
  std::string line;
  while (!reader.atEnd()) {
    if (reader.readLine(line) != 0) return false;
    lines.push_back(line);
  }
  return true;
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes.append(line).append("\r\n");
  return bytes;
}

std::string replaced(std::string_view text, std::string_view find, std::string_view by) {
  std::string result;
  std::size_t from = 0;
  for (std::size_t at = text.find(find); at != std::string_view::npos; at = text.find(find, from)) {
    result.append(text.substr(from, at - from)).append(by);
    from = at + find.size();
  }
  return result.append(text.substr(from));
}

std::string coloured(const std::vector<std::string>& lines, int headerCount, int header, int body) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty())
      out.emplace_back(" ");
    else if (static_cast<int>(i) < headerCount)
      out.push_back(std::string(kroma::colorCode(header)) + line);
    else
      out.push_back(std::string(kroma::colorCode(body)) + line +
                    std::string(kroma::colorCode(kroma::kBackgroundCode)));
  }
  out.emplace_back(kroma::colorCode(kroma::kResetCode));
  return joinLines(out);
}

std::string stripped(std::string_view colouredFile) {
  std::vector<std::string> lines;
  FUZZ_CHECK(linesOf(colouredFile, lines));
  for (std::string& line : lines)
    for (int n = 1; n < kroma::kColorCodeCount; ++n)
      line = replaced(line, kroma::colorCode(n), std::string(1, '\0'));
  std::vector<std::string> again;
  FUZZ_CHECK(linesOf(joinLines(lines), again));
  return joinLines(again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader in(data, size);
  unsigned flags = in.byte();
  int headerCount = static_cast<int>(flags % 4);
  bool plain = (flags & 4u) != 0;
  int header = 1 + in.byte() % 15;
  int body = 1 + in.byte() % 15;
  std::string input(in.rest());
  if (plain) {
    for (char& c : input) {
      if (c == '\0' || c == '\n' || c == '\x1a' || c == '\x1b') c = '.';
    }
  }
  std::vector<std::string> lines;
  if (!linesOf(input, lines)) return 0;

  std::string directory = freshRunDirectory();
  putBytes(directory + "/IN.TXT", input);
  ProgramRun colorize =
      runProgramIn(directory, {"IN.TXT", "MID.ANS", std::to_string(headerCount),
                               std::to_string(header), "1", "32767", std::to_string(body)});
  FUZZ_CHECK(colorize.status == 0);
  std::string colouredFile = colorize.file("MID.ANS");
  FUZZ_CHECK(colouredFile == coloured(lines, headerCount, header, body));

  ProgramRun strip = runProgramIn(directory, {"MID.ANS", "OUT.TXT", "S"});
  FUZZ_CHECK(strip.status == 0);
  FUZZ_CHECK((strip.entries == std::set<std::string>{"IN.TXT", "MID.ANS", "OUT.TXT"}));
  FUZZ_CHECK(strip.file("MID.ANS") == colouredFile);
  std::string plainFile = strip.file("OUT.TXT");
  FUZZ_CHECK(plainFile == stripped(colouredFile));
  if (plain) {
    for (std::string& line : lines)
      if (line.empty()) line = " ";
    lines.emplace_back();
    FUZZ_CHECK(plainFile == joinLines(lines));
  }
  return 0;
}
