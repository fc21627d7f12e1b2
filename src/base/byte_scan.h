// Finding the bytes of a small fixed set in a run of bytes, for the hot scans: the line reader
// looks for the line controls, the strip scan for ESC. Whole blocks without such a byte are
// skipped: sixteen bytes at once with SSE2, eight at once in portable code (which every build
// compiles, so the tests check that both give the same answers on any machine).
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kroma {

/// The bytes a scan looks for.
template <unsigned char... Bytes>
struct ByteSet {
  static constexpr bool holds(unsigned char c) { return ((c == Bytes) || ...); }
  static constexpr unsigned char kHighest = std::max({Bytes...});
};

namespace byte_scan {

/// The sizeof(Word) bytes from p as one word, in memory order: the one load of the scans.
template <typename Word = std::uint64_t>
inline Word loadBytes(const char* p) {
  Word word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

/// Whether some byte of the eight-byte word is below `limit` (at most 128), exactly: subtracting
/// limit from every byte sets the high bit of a byte below it (whose own high bit is clear); a
/// borrow can only spill into the bytes above such a byte. For short texts, whose bytes are
/// tested a word at a time without a scan.
constexpr bool holdsByteBelow(std::uint64_t word, unsigned char limit) {
  constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  return ((word - kEveryByte * limit) & ~word & kHighBits) != 0;
}

/// Eight bytes as one 64-bit word: the mask has bit 8i+7 set when byte i is in the set.
struct WordBlocks {
  using Mask = std::uint64_t;
  static constexpr std::size_t kSize = 8;
  static constexpr unsigned kBitsPerByte = 8;

  template <typename Set>
  static Mask maskAt(const char* at) {
    return maskOf(load(at), static_cast<Set*>(nullptr));
  }

  /// Gives what maskAt gives and copies the block to `to` on the way.
  template <typename Set>
  static Mask copyAndMaskAt(const char* at, char* to) {
    std::memcpy(to, at, kSize);
    return maskAt<Set>(at);
  }

  /// The bytes a low-byte scan looks at in one test.
  static constexpr std::size_t kLowScanSize = kSize;
  /// A mask whose lowest bit marks the first byte of the block no higher than `highest` (below
  /// 128): that bit is exact, the bits above it may also mark higher bytes (a borrow spills
  /// upward only); 0 when there is none.
  template <unsigned char highest>
  static Mask lowBytesAt(const char* at) {
    const Mask word = load(at);
    return (word - kEveryByte * (highest + 1)) & ~word & ~kLowBits;
  }
  /// Gives what lowBytesAt gives for the one block at `at`, which marks every byte no higher
  /// than `highest` (a borrow takes no mark away), and copies the block to `to` on the way.
  template <unsigned char highest>
  static Mask copyAndLowBytesAt(const char* at, char* to) {
    std::memcpy(to, at, kSize);
    return lowBytesAt<highest>(at);
  }

 private:
  static constexpr Mask kEveryByte = 0x0101010101010101ULL;
  static constexpr Mask kLowBits = 0x7F7F7F7F7F7F7F7FULL;

  // Byte i of the text is byte i of the word, whatever the machine's byte order.
  static Mask load(const char* at) {
    Mask word = loadBytes<Mask>(at);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
  }

  // The high bit of each byte that is zero, exactly: adding 0x7F to the low seven bits of a byte
  // carries into its high bit unless they are all clear, and never into the next byte.
  static constexpr Mask zeroBytes(Mask word) {
    return ~(((word & kLowBits) + kLowBits) | word | kLowBits);
  }

  template <unsigned char... Bytes>
  static Mask maskOf(Mask word, ByteSet<Bytes...>*) {
    return (zeroBytes(word ^ (kEveryByte * Bytes)) | ...);
  }
};

#if defined(__SSE2__)
/// Sixteen bytes in an SSE2 register: the mask has bit i set when byte i is in the set.
struct Sse2Blocks {
  using Mask = unsigned;
  static constexpr std::size_t kSize = 16;
  static constexpr unsigned kBitsPerByte = 1;

  template <typename Set>
  static Mask maskAt(const char* at) {
    return maskOf(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)),
                  static_cast<Set*>(nullptr));
  }

  /// Gives what maskAt gives and copies the block to `to` on the way: one load for both.
  template <typename Set>
  static Mask copyAndMaskAt(const char* at, char* to) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), block);
    return maskOf(block, static_cast<Set*>(nullptr));
  }

  /// The bytes a low-byte scan looks at in one test: two blocks, whose bits fit one mask.
  static constexpr std::size_t kLowScanSize = 2 * kSize;
  /// The bits of the bytes no higher than `highest` (below 128) in the two blocks at `at`,
  /// exactly: a saturating add lifts every higher byte, and only those, to 128 or more. One add
  /// and one mask a block, and one test for both.
  template <unsigned char highest>
  static Mask lowBytesAt(const char* at) {
    static_assert(highest < 128);
    const __m128i lift = _mm_set1_epi8(static_cast<char>(127 - highest));
    const auto highOf = [lift](const char* block) {
      return static_cast<Mask>(_mm_movemask_epi8(
          _mm_adds_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block)), lift)));
    };
    return ~(highOf(at) | (highOf(at + kSize) << kSize));
  }
  /// The bits of the bytes no higher than `highest` (below 128) in the one block at `at`,
  /// exactly, as lowBytesAt finds them; the block is copied to `to` on the way.
  template <unsigned char highest>
  static Mask copyAndLowBytesAt(const char* at, char* to) {
    static_assert(highest < 128);
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), block);
    const __m128i lift = _mm_set1_epi8(static_cast<char>(127 - highest));
    return ~static_cast<Mask>(_mm_movemask_epi8(_mm_adds_epu8(block, lift))) & 0xFFFFu;
  }

 private:
  template <unsigned char... Bytes>
  static Mask maskOf(__m128i block, ByteSet<Bytes...>*) {
    if constexpr (sizeof...(Bytes) > 1) {
      // Most blocks hold no byte as low as the highest of the set: one test passes them over.
      const __m128i highest = _mm_set1_epi8(static_cast<char>(ByteSet<Bytes...>::kHighest));
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(block, highest), block)) == 0) return 0;
    }
    __m128i hits = _mm_setzero_si128();
    ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(Bytes))))),
     ...);
    return static_cast<Mask>(_mm_movemask_epi8(hits));
  }
};
using FastestBlocks = Sse2Blocks;
#else
using FastestBlocks = WordBlocks;
#endif

}  // namespace byte_scan

/// The scans of one line at a time, which start where the line starts and go on in whole blocks:
/// they may read up to a block past `end`, where the caller keeps bytes readable (of any value).

/// Index of the first byte at or after `from` that is no higher than the highest byte of Set:
/// the one byte that may be in the set, for the caller to check. It has no end: such a byte must
/// stand at or after `from` (a stop byte that the buffer keeps behind its data), and the scan
/// reads whole tests of Blocks::kLowScanSize bytes up to the one that contains it, so up to that
/// many bytes less one behind it must be readable.
template <typename Set, typename Blocks = byte_scan::FastestBlocks>
inline std::size_t firstLowByteFrom(const char* data, std::size_t from) {
  for (;; from += Blocks::kLowScanSize) {
    const typename Blocks::Mask low = Blocks::template lowBytesAt<Set::kHighest>(data + from);
    // The count as unsigned: no sign to extend.
    if (low != 0) return from + static_cast<unsigned>(std::countr_zero(low)) / Blocks::kBitsPerByte;
  }
}

/// The bytes of Set in data[0, end) in order, for a scan that asks for the next one again and
/// again: the block around the last one found is tested once for all the bytes it holds, and the
/// bytes after the last whole block are tested as the block that ends at `end`. The bytes must
/// not change while the scan is used.
template <typename Set, typename Blocks = byte_scan::FastestBlocks>
class ByteScan {
 public:
  ByteScan(const char* data, std::size_t end)
      : data_(data), end_(end), wholeBlocksEnd_(end >= kSize ? end - kSize + 1 : 0) {}

  /// Index of the first byte of Set in data[from, end), or end (from at most end).
  std::size_t firstFrom(std::size_t from) {
    if (from >= block_ && from - block_ < kSize) {
      const Mask rest = mask_ >> ((from - block_) * kBitsPerByte);
      if (rest != 0) return from + position(rest);
      from = block_ + kSize;
    }
    for (; from < wholeBlocksEnd_; from += kSize) {
      const Mask mask = Blocks::template maskAt<Set>(data_ + from);
      if (mask != 0) return hitIn(from, mask, from);
    }
    if (from == end_) return end_;
    if (end_ >= kSize) {
      const std::size_t last = end_ - kSize;
      const Mask mask = Blocks::template maskAt<Set>(data_ + last);
      return (mask >> ((from - last) * kBitsPerByte)) != 0 ? hitIn(last, mask, from) : end_;
    }
    while (from != end_ && !Set::holds(static_cast<unsigned char>(data_[from]))) ++from;
    return from;
  }

 private:
  using Mask = typename Blocks::Mask;
  static constexpr std::size_t kSize = Blocks::kSize;
  static constexpr unsigned kBitsPerByte = Blocks::kBitsPerByte;

  static std::size_t position(Mask mask) {
    return static_cast<std::size_t>(std::countr_zero(mask)) / kBitsPerByte;
  }

  // Keeps the block and gives its first byte of the set at or after from (there is one).
  std::size_t hitIn(std::size_t block, Mask mask, std::size_t from) {
    block_ = block;
    mask_ = mask;
    return from + position(mask >> ((from - block) * kBitsPerByte));
  }

  const char* data_;
  std::size_t end_;
  std::size_t wholeBlocksEnd_;    // a block that starts before this ends at `end` or before
  std::size_t block_ = SIZE_MAX;  // where the kept block starts; none yet
  Mask mask_ = 0;
};

}  // namespace kroma
