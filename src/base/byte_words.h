// Tests on eight bytes at once, for the scans of the hot loops: a scan skips whole words that
// hold no byte of interest and looks byte by byte only inside the word that does. Each test
// answers exactly whether the word holds such a byte; it does not say where.
#pragma once

#include <cstdint>
#include <cstring>

namespace kroma::byte_words {

using Word = std::uint64_t;
inline constexpr std::size_t kWordSize = sizeof(Word);
inline constexpr Word kEveryByte = 0x0101010101010101ULL;
inline constexpr Word kHighBits = 0x8080808080808080ULL;

/// The word whose every byte is b.
constexpr Word repeated(unsigned char b) {
  return kEveryByte * b;
}

/// The eight bytes from p, in memory order.
inline Word load(const char* p) {
  Word word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

/// Whether some byte of the word is below limit (limit at most 128). Subtracting limit from every
/// byte sets the high bit of a byte below it (whose own high bit is clear); a borrow can only
/// spill into the bytes above such a byte, so the answer is exact.
constexpr bool holdsByteBelow(Word word, unsigned char limit) {
  return ((word - repeated(limit)) & ~word & kHighBits) != 0;
}

/// Whether some byte of the word is b.
constexpr bool holdsByte(Word word, unsigned char b) {
  return holdsByteBelow(word ^ repeated(b), 1);
}

}  // namespace kroma::byte_words
