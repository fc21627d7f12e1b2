#include "strip/escape_sequences.h"

#include "strip/escape_blocks.h"

namespace kroma {
namespace {

constexpr unsigned char kEsc = 0x1b;
constexpr unsigned char kBel = 0x07;

// One compare each: the byte's distance from the start of its range, taken unsigned.
bool isParameter(unsigned char c) {
  return static_cast<unsigned char>(c - 0x30) <= 0x3f - 0x30;
}
bool isIntermediate(unsigned char c) {
  return static_cast<unsigned char>(c - 0x20) <= 0x2f - 0x20;
}

// The byte after ESC that opens a string: OSC, DCS, SOS, PM, APC.
bool opensString(unsigned char c) {
  return c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_';
}

// From `at`, past every byte before `end` that `belongs` takes.
template <typename Belongs>
const unsigned char* skipWhile(const unsigned char* at, const unsigned char* end, Belongs belongs) {
  while (at != end && belongs(*at)) ++at;
  return at;
}

// ESC [, parameters, intermediates, one final byte 0x40-0x7E.
std::size_t controlSequenceLength(const unsigned char* esc, const unsigned char* end) {
  const unsigned char* at = skipWhile(esc + 2, end, isParameter);
  at = skipWhile(at, end, isIntermediate);
  if (at == end || static_cast<unsigned char>(*at - 0x40) > 0x7e - 0x40) return 0;
  return static_cast<std::size_t>(at + 1 - esc);
}

// ESC and the opening byte, then any bytes up to BEL or ESC \; any other ESC breaks it.
std::size_t stringLength(const unsigned char* esc, const unsigned char* end) {
  const unsigned char* at =
      skipWhile(esc + 2, end, [](unsigned char c) { return c != kBel && c != kEsc; });
  if (at == end) return 0;
  if (*at == kBel) return static_cast<std::size_t>(at + 1 - esc);
  return at + 1 != end && at[1] == '\\' ? static_cast<std::size_t>(at + 2 - esc) : 0;
}

// ESC, intermediates, one final byte 0x30-0x7E.
std::size_t shortEscapeLength(const unsigned char* esc, const unsigned char* end) {
  const unsigned char* at = skipWhile(esc + 1, end, isIntermediate);
  if (at == end || static_cast<unsigned char>(*at - 0x30) > 0x7e - 0x30) return 0;
  return static_cast<std::size_t>(at + 1 - esc);
}

// escapeSequenceLength, put into the scans: most sequences are CSI, told by their second byte.
[[gnu::always_inline]] inline std::size_t sequenceLength(const char* text, std::size_t size) {
  if (size < 2) return 0;
  const auto* esc = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = esc + size;
  if (esc[1] == '[') return controlSequenceLength(esc, end);
  if (opensString(esc[1])) return stringLength(esc, end);
  return shortEscapeLength(esc, end);
}

}  // namespace

std::size_t escapeSequenceLength(std::string_view text) {
  return sequenceLength(text.data(), text.size());
}

std::size_t removeEscapeSequences(PaddedView line, PaddedRoom room) {
  return escape_blocks::copyInBlocks(line, room, [](const char* esc, std::size_t left, char*& out) {
    const std::size_t sequence = sequenceLength(esc, left);
    if (sequence != 0) {
      *out++ = kColorCodeMarker;
      return sequence;
    }
    *out++ = static_cast<char>(kEsc);  // kept: the scan goes on right after its ESC
    return std::size_t{1};
  });
}

}  // namespace kroma
