// The grammar of ANSI escape sequences as the strip run reads them, written inline so that the
// scans that stop at every ESC compile it into their loops: CSI (ESC [, parameters, intermediates,
// a final byte), the strings (OSC, DCS, SOS, PM, APC up to BEL or ESC \\), and the short escapes
// (ESC, intermediates, a final byte).
#pragma once

#include <cstddef>

#include "base/color_table.h"

namespace kroma::escape_grammar {

inline constexpr unsigned char kBel = 0x07;

// One compare each: the byte's distance from the start of its range, taken unsigned.
inline bool isParameter(unsigned char c) {
  return static_cast<unsigned char>(c - 0x30) <= 0x3f - 0x30;
}
inline bool isIntermediate(unsigned char c) {
  return static_cast<unsigned char>(c - 0x20) <= 0x2f - 0x20;
}

// The byte after ESC that opens a string: OSC, DCS, SOS, PM, APC.
inline bool opensString(unsigned char c) {
  return c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_';
}

// From `at`, past every byte before `end` that `belongs` takes.
template <typename Belongs>
inline const unsigned char* skipWhile(const unsigned char* at, const unsigned char* end,
                                      Belongs belongs) {
  while (at != end && belongs(*at)) ++at;
  return at;
}

// ESC [, parameters, intermediates, one final byte 0x40-0x7E.
inline std::size_t controlSequenceLength(const unsigned char* esc, const unsigned char* end) {
  const unsigned char* at = skipWhile(esc + 2, end, isParameter);
  at = skipWhile(at, end, isIntermediate);
  if (at == end || static_cast<unsigned char>(*at - 0x40) > 0x7e - 0x40) return 0;
  return static_cast<std::size_t>(at + 1 - esc);
}

// ESC and the opening byte, then any bytes up to BEL or ESC \; any other ESC breaks it, and so
// does a zero byte where `zeroBreaks` (a marked line, whose zero bytes stand for colours taken
// out, each begun by an ESC).
template <bool zeroBreaks = false>
inline std::size_t stringLength(const unsigned char* esc, const unsigned char* end) {
  const unsigned char* at = skipWhile(esc + 2, end, [](unsigned char c) {
    return c != kBel && c != kEsc && (!zeroBreaks || c != 0);
  });
  if (at == end || (zeroBreaks && *at == 0)) return 0;
  if (*at == kBel) return static_cast<std::size_t>(at + 1 - esc);
  return at + 1 != end && at[1] == '\\' ? static_cast<std::size_t>(at + 2 - esc) : 0;
}

// ESC, intermediates, one final byte 0x30-0x7E.
inline std::size_t shortEscapeLength(const unsigned char* esc, const unsigned char* end) {
  const unsigned char* at = skipWhile(esc + 1, end, isIntermediate);
  if (at == end || static_cast<unsigned char>(*at - 0x30) > 0x7e - 0x30) return 0;
  return static_cast<std::size_t>(at + 1 - esc);
}

// The length of the whole escape sequence at `text` (its first byte is ESC) within `size` bytes,
// or 0. Always inlined into the scans: most sequences are CSI, told by their second byte. With
// `zeroBreaks`, in a marked line: a zero byte breaks a sequence as the ESC it stands for did (it
// breaks all but a string already, being none of their bytes).
template <bool zeroBreaks = false>
[[gnu::always_inline]] inline std::size_t sequenceLength(const char* text, std::size_t size) {
  if (size < 2) return 0;
  const auto* esc = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = esc + size;
  if (esc[1] == '[') return controlSequenceLength(esc, end);
  if (opensString(esc[1])) return stringLength<zeroBreaks>(esc, end);
  return shortEscapeLength(esc, end);
}

}  // namespace kroma::escape_grammar
