// The grammar of ANSI escape sequences as the strip run reads them, written inline so that the
// scans that stop at every ESC compile it into their loops: CSI (ESC [, parameters, intermediates,
// a final byte), the strings (OSC, DCS, SOS, PM, APC up to BEL or ESC \\), and the short escapes
// (ESC, intermediates, a final byte).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/byte_scan.h"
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
inline bool isFinal(unsigned char c) {
  return static_cast<unsigned char>(c - 0x40) <= 0x7e - 0x40;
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
  if (at == end || !isFinal(*at)) return 0;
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

// The run of parameter bytes that follows ESC [, found in one look at a block of bytes: the
// index of the first byte from byte 2 on of the block at `esc` that is no parameter byte, or the
// block's size when bytes 2 on all are. Eight bytes as one word, in portable code (which every
// build compiles, so the tests check that both give the same answers on any machine).
struct WordParameterRun {
  static constexpr std::size_t kSize = 8;
  static std::size_t end(const char* esc) {
    constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
    constexpr std::uint64_t kLowBits = kEveryByte * 0x7f;
    std::uint64_t word = byte_scan::loadBytes(esc);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    // A parameter byte (0x30-0x3F) becomes zero, any other byte not; then the high bit of each
    // byte that is not zero, exactly (adding 0x7F to the low seven bits of a byte carries into
    // its high bit unless they are all clear, and never into the next byte).
    const std::uint64_t other = (word & kEveryByte * 0xf0) ^ kEveryByte * 0x30;
    const std::uint64_t stops = (((other & kLowBits) + kLowBits) | other) & ~kLowBits & ~0xffffULL;
    return stops == 0 ? kSize : static_cast<std::size_t>(std::countr_zero(stops)) / 8;
  }
};

#if defined(__SSE2__)
// Sixteen bytes in an SSE2 register.
struct Sse2ParameterRun {
  static constexpr std::size_t kSize = 16;
  static std::size_t end(const char* esc) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(esc));
    const __m128i high = _mm_and_si128(block, _mm_set1_epi8(static_cast<char>(0xf0)));
    const auto parameters =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, _mm_set1_epi8(0x30))));
    const unsigned stops = ~parameters & 0xfffcu;
    return stops == 0 ? kSize : static_cast<std::size_t>(std::countr_zero(stops));
  }
};
using FastestParameterRun = Sse2ParameterRun;
#else
using FastestParameterRun = WordParameterRun;
#endif

// A length found in one look, or the word that the look cannot tell it.
struct Measured {
  bool known;
  std::size_t length;
};

// The length of the CSI of parameters and a final byte within one block of `Run` at `text` (read
// from its ESC within the pads), 0 when `text` starts no sequence of any kind, and not known for
// any other text (intermediates, a CSI longer than the block, a string, a short escape): what
// sequenceLength gives, for the lengths it knows. A byte after the ESC that is a control or above
// 0x7E starts none (no line end is part of a sequence, so none needs to be looked for).
template <typename Run = FastestParameterRun>
[[gnu::always_inline]] inline Measured plainControlSequenceLength(const char* text,
                                                                  std::size_t size) {
  if (const auto second = static_cast<unsigned char>(text[1]); second != '[') [[unlikely]]
    return {size < 2 || static_cast<unsigned char>(second - 0x20) > 0x7e - 0x20, 0};
  const std::size_t at = Run::end(text);
  if (at == Run::kSize) return {false, 0};
  if (at >= size) return {true, 0};  // cut off by the line end
  const auto stop = static_cast<unsigned char>(text[at]);
  if (isFinal(stop)) return {true, at + 1};
  return {!isIntermediate(stop), 0};
}

// sequenceLength<true> of the sequences plainControlSequenceLength cannot tell: out of line,
// since they are rare.
[[gnu::noinline]] inline std::size_t otherMarkedSequenceLength(const char* text, std::size_t size) {
  return sequenceLength<true>(text, size);
}

// sequenceLength<true>, for a text with a block of `Run` readable from its ESC (within the pads).
template <typename Run = FastestParameterRun>
[[gnu::always_inline]] inline std::size_t markedSequenceLength(const char* text, std::size_t size) {
  const Measured csi = plainControlSequenceLength<Run>(text, size);
  return csi.known ? csi.length : otherMarkedSequenceLength(text, size);
}

}  // namespace kroma::escape_grammar
