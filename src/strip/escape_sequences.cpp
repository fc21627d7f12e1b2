#include "strip/escape_sequences.h"

#include <cstring>

#include "base/byte_scan.h"
#include "strip/escape_blocks.h"

namespace kroma {
namespace {

constexpr unsigned char kEsc = 0x1b;
constexpr unsigned char kBel = 0x07;

bool isParameter(unsigned char c) {
  return c >= 0x30 && c <= 0x3f;
}
bool isIntermediate(unsigned char c) {
  return c >= 0x20 && c <= 0x2f;
}

// The byte after ESC that opens a string: OSC, DCS, SOS, PM, APC.
bool opensString(unsigned char c) {
  return c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_';
}

unsigned char byteAt(std::string_view text, std::size_t at) {
  return static_cast<unsigned char>(text[at]);
}

// From `at`, past every byte that `belongs` takes.
template <typename Belongs>
std::size_t skipWhile(std::string_view text, std::size_t at, Belongs belongs) {
  while (at < text.size() && belongs(byteAt(text, at))) ++at;
  return at;
}

// ESC [, parameters, intermediates, one final byte 0x40-0x7E.
std::size_t controlSequenceLength(std::string_view text) {
  std::size_t at = skipWhile(text, 2, isParameter);
  at = skipWhile(text, at, isIntermediate);
  if (at == text.size()) return 0;
  const unsigned char last = byteAt(text, at);
  return last >= 0x40 && last <= 0x7e ? at + 1 : 0;
}

// ESC and the opening byte, then any bytes up to BEL or ESC \; any other ESC breaks it.
std::size_t stringLength(std::string_view text) {
  const std::size_t at = skipWhile(text, 2, [](unsigned char c) { return c != kBel && c != kEsc; });
  if (at == text.size()) return 0;
  if (byteAt(text, at) == kBel) return at + 1;
  return at + 1 < text.size() && text[at + 1] == '\\' ? at + 2 : 0;
}

// ESC, intermediates, one final byte 0x30-0x7E.
std::size_t shortEscapeLength(std::string_view text) {
  const std::size_t at = skipWhile(text, 1, isIntermediate);
  if (at == text.size()) return 0;
  const unsigned char last = byteAt(text, at);
  return last >= 0x30 && last <= 0x7e ? at + 1 : 0;
}

}  // namespace

std::size_t escapeSequenceLength(std::string_view text) {
  if (text.size() < 2) return 0;
  const unsigned char kind = byteAt(text, 1);
  if (kind == '[') return controlSequenceLength(text);
  if (opensString(kind)) return stringLength(text);
  return shortEscapeLength(text);
}

// One scan of the line for ESC; the bytes between sequences are moved as they stand.
std::size_t removeEscapeSequencesInto(std::string_view line, char* const to) {
  char* out = to;
  std::size_t next = 0;  // the first byte not yet put out or dropped
  auto copyUpTo = [&](std::size_t stop) {
    if (stop != next) std::memcpy(out, line.data() + next, stop - next);
    out += stop - next;
    next = stop;
  };
  ByteScan<ByteSet<kEsc>> scan(line.data(), line.size());
  for (std::size_t esc = scan.firstFrom(0); esc != line.size(); esc = scan.firstFrom(next)) {
    copyUpTo(esc);
    const std::size_t sequence = escapeSequenceLength(line.substr(esc));
    if (sequence == 0) {
      copyUpTo(esc + 1);  // kept: the scan goes on right after its ESC
    } else {
      next = esc + sequence;
    }
  }
  copyUpTo(line.size());
  return static_cast<std::size_t>(out - to);
}

std::size_t removeEscapeSequencesInBlocks(std::string_view line, char* const to) {
  static_assert(escape_blocks::Blocks::kSize <= kRemoveOverrun);
  return escape_blocks::copyInBlocks(line, to, [](const char* esc, std::size_t left, char*& out) {
    const std::size_t sequence = escapeSequenceLength({esc, left});
    if (sequence != 0) return sequence;
    *out++ = static_cast<char>(kEsc);  // kept: the scan goes on right after its ESC
    return std::size_t{1};
  });
}

void removeEscapeSequences(std::string_view line, Text& out) {
  // The result is never longer than the line: room for all of it first.
  out.resize(line.size());
  out.resize(removeEscapeSequencesInto(line, out.data()));
}

}  // namespace kroma
