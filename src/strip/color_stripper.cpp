#include "strip/color_stripper.h"

#include <cstring>

#include "core/color_table.h"
#include "strip/replace_all.h"

namespace kroma {
namespace {

constexpr char kEsc = '\x1b';

// Length of the stripped entry `text` starts with, or 0. Every entry starts with ESC and none is
// a prefix of another, so at most one distinct entry can match.
std::size_t strippedCodeAt(std::string_view text) {
  const auto& codes = colorCodes();
  for (int n = kFirstStrippedCode; n <= kLastStrippedCode; ++n) {
    std::string_view code = codes[static_cast<std::size_t>(n)];
    if (text.starts_with(code)) return code.size();
  }
  return 0;
}

void markOneByOne(std::string_view line, Text& out) {
  Text work(line);
  const Text marker(1, kColorCodeMarker);
  for (int n = kFirstStrippedCode; n <= kLastStrippedCode; ++n)
    work = replaceAll(work, colorCode(n), marker);
  out = std::move(work);
}

}  // namespace

// One scan gives what the seventeen passes give. Entries hold ESC only as their first byte and
// none is a prefix of another, so occurrences in the line never overlap, whichever entry they
// belong to. A pass can never make a new occurrence either: the only new byte is the marker, and
// no entry contains a zero byte, so any occurrence after a pass lies in bytes that stood side by
// side in the line from the start. Every pass therefore removes just the original occurrences of
// its entry, and the order does not matter.
void markColorCodes(std::string_view line, Text& out) {
  // readLine never gives such a line; for one, the passes may raise error 5 on the way, and
  // taking the same path keeps that behaviour. Shorter lines only shrink, so they raise nothing.
  if (line.size() > static_cast<std::size_t>(kMaxTextLength)) {
    markOneByOne(line, out);
    return;
  }
  out.clear();
  const char* next = line.data();
  const char* const end = next + line.size();
  while (next != end) {
    const char* esc =
        static_cast<const char*>(std::memchr(next, kEsc, static_cast<std::size_t>(end - next)));
    if (esc == nullptr) break;
    out.append(next, esc);
    std::size_t matched =
        strippedCodeAt(std::string_view(esc, static_cast<std::size_t>(end - esc)));
    out.push_back(matched != 0 ? kColorCodeMarker : kEsc);
    next = esc + (matched != 0 ? matched : 1);
  }
  out.append(next, end);
}

}  // namespace kroma
