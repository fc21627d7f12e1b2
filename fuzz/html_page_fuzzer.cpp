// The --html page transform on arbitrary layouts and lines, against the colorizer and a byte by
// byte reference: it plans every line as the colorizer does (the same error at the same line),
// puts no more than its plan's bound into a room of exactly that size, and each page line is
// the one that tests/support/page_reference.h builds from the ANSI line of the same line, the
// fixed-field lines taken the quick way included.
//
// Input: a byte with the header count (bits 0-1) and the field count less one (bits 2-4), the
// header colour byte, then for each field a start byte, a length byte (255: 32767) and a colour
// byte (the last field's 255: no colour word), then the lines, split at LF (ESC becomes 0x1C, so
// that the ANSI line is read back without doubt).
#include <cstdint>
#include <string>
#include <vector>

#include "app/run_request.h"
#include "colorize/html_colorizer.h"
#include "colorize/line_colorizer.h"
#include "console/cp437.h"
#include "support/byte_reader.h"
#include "support/fuzz_check.h"
#include "tests/support/padded_lines.h"
#include "tests/support/page_reference.h"

namespace {

using namespace kroma;
using kroma::fuzzing::ByteReader;
using kroma::testing_support::PaddedLine;
using kroma::testing_support::PaddedOutput;

std::vector<Text> layoutWords(ByteReader& in) {
  const unsigned flags = in.byte();
  std::vector<Text> words{"IN", "OUT", std::to_string(flags % 4), std::to_string(in.byte() % 18)};
  const unsigned fields = 1 + (flags >> 2) % 8;
  for (unsigned k = 0; k < fields; ++k) {
    words.push_back(std::to_string(1 + in.byte() % 48));
    const unsigned length = in.byte();
    words.push_back(length == 255 ? "32767" : std::to_string(length % 48));
    const unsigned color = in.byte();
    if (k + 1 < fields || color != 255) words.push_back(std::to_string(color % 18));
  }
  return words;
}

// The number of the error that planning raises, 0 for none.
template <typename Transform>
int planError(Transform& transform, const PaddedLine& line, std::int64_t number,
              typename Transform::Plan& plan) {
  try {
    plan = transform.plan(line.view(), number);
    return 0;
  } catch (const KromaError& error) {
    return error.number();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader in(data, size);
  const std::vector<Text> words = layoutWords(in);
  std::string text(in.rest());
  for (char& c : text)
    if (c == '\x1b') c = '\x1c';

  LineColorizer ansi(typedLayoutOf(words));
  LineColorizer planned(typedLayoutOf(words));
  HtmlColorizer page(cp437Glyph);
  page.follow(planned);
  int standing = 16;
  std::int64_t number = 0;
  for (std::size_t from = 0; from <= text.size() && number < 64;) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    const PaddedLine line(std::string_view(text).substr(from, end - from));
    from = end + 1;
    ++number;

    LineColorizer::Plan ansiPlan{};
    HtmlColorizer::Plan pagePlan{};
    const int ansiError = planError(ansi, line, number, ansiPlan);
    FUZZ_CHECK(planError(page, line, number, pagePlan) == ansiError);
    if (ansiError != 0) break;

    PaddedOutput ansiRoom(ansiPlan.size);
    const std::size_t ansiSize = ansi.put(line.view(), ansiPlan, ansiRoom.room());
    PaddedOutput pageRoom(pagePlan.size);
    const std::size_t pageSize = page.put(line.view(), pagePlan, pageRoom.room());
    FUZZ_CHECK(pageSize <= pagePlan.size);
    const std::string want =
        testing_support::pageLineOf(ansiRoom.first(ansiSize), standing, cp437Glyph);
    FUZZ_CHECK(std::string(pageRoom.first(pageSize)) == want);
  }
  return 0;
}
