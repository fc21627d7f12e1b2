#include "strip/color_stripper.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "core/byte_words.h"
#include "core/color_table.h"
#include "strip/replace_all.h"

namespace kroma {
namespace {

constexpr char kEsc = '\x1b';

// The stripped entries by their length, longest first, each length with a small hash table of
// the entries that have it. A text is looked up in each table whose entries it is long enough
// for, with the key its first bytes of that length make. A key is two words that hold those
// bytes exactly for entries up to sixteen bytes long (the first eight and the last eight, which
// overlap), so equal keys are equal bytes; only longer entries compare the bytes in between.
// Each table takes the first of a fixed row of multipliers that gives every entry a slot of its
// own, so a look-up reads one slot; failing that, the one with the shortest probes.
class StrippedCodes {
 public:
  StrippedCodes() {
    const auto& codes = colorCodes();
    for (int n = kFirstStrippedCode; n <= kLastStrippedCode; ++n)
      add(codes[static_cast<std::size_t>(n)]);
    std::sort(lengths_.begin(), lengths_.begin() + static_cast<std::ptrdiff_t>(lengthCount_),
              [](const Length& a, const Length& b) { return a.length > b.length; });
    for (std::size_t i = 0; i < lengthCount_; ++i) lengths_[i].build();
  }

  // Length of the stripped entry the `size` bytes at text start with, or 0. None is a prefix of
  // another, so at most one entry can match.
  std::size_t codeAt(const char* text, std::size_t size) const {
    for (std::size_t i = 0; i < lengthCount_; ++i) {
      const Length& length = lengths_[i];
      if (length.length <= size && length.holds(text)) return length.length;
    }
    return 0;
  }

 private:
  static constexpr std::size_t kSlots = 64;
  static constexpr int kSlotBits = 6;
  static constexpr std::size_t kExactKeyLength = 2 * byte_words::kWordSize;
  static constexpr std::size_t kEntries = kLastStrippedCode - kFirstStrippedCode + 1;

  struct Key {
    byte_words::Word first = 0;
    byte_words::Word last = 0;
    bool operator==(const Key&) const = default;
  };

  static std::uint32_t load32(const char* p) {
    std::uint32_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
  }

  static Key keyOf(const char* text, std::size_t length) {
    using byte_words::kWordSize;
    using byte_words::load;
    if (length >= kWordSize) return {load(text), load(text + length - kWordSize)};
    if (length >= sizeof(std::uint32_t))
      return {load32(text) | static_cast<byte_words::Word>(load32(text + length - 4)) << 32, 0};
    Key key;
    for (std::size_t i = 0; i < length; ++i)
      key.first |= static_cast<byte_words::Word>(static_cast<unsigned char>(text[i])) << (8 * i);
    return key;
  }

  static std::size_t slotOf(const Key& key, byte_words::Word multiplier) {
    return static_cast<std::size_t>(((key.first ^ key.last * 0xC2B2AE3D27D4EB4FULL) * multiplier) >>
                                    (64 - kSlotBits));
  }

  struct Slot {
    Key key;
    const char* code = nullptr;  // null: a free slot
  };

  struct Length {
    std::size_t length = 0;
    std::array<std::string_view, kEntries> codes{};
    std::size_t codeCount = 0;
    byte_words::Word multiplier = 0;
    std::size_t longestProbe = 0;  // every entry lies at most this many slots past its own
    std::array<Slot, kSlots> slots{};

    // `text` starts with ESC, so its key is never the all-zero key of a free slot.
    bool holds(const char* text) const {
      const Key key = keyOf(text, length);
      std::size_t at = slotOf(key, multiplier);
      for (std::size_t probe = 0;; ++probe, at = (at + 1) % kSlots) {
        const Slot& slot = slots[at];
        if (slot.key == key &&
            (length <= kExactKeyLength || std::memcmp(text, slot.code, length) == 0))
          return true;
        if (probe == longestProbe) return false;
      }
    }

    void add(std::string_view code) {
      for (std::size_t i = 0; i < codeCount; ++i)
        if (codes[i] == code) return;
      codes[codeCount++] = code;
    }

    void build() {
      constexpr int kMultipliers = 256;
      std::size_t best = kSlots;
      for (int k = 0; k < kMultipliers && best != 0; ++k) {
        const byte_words::Word tried = 0x9E3779B97F4A7C15ULL + 2 * static_cast<std::uint64_t>(k);
        const std::size_t probe = fill(tried);
        if (probe < best) {
          best = probe;
          multiplier = tried;
        }
      }
      longestProbe = fill(multiplier);
    }

    // Places the entries with this multiplier and returns the longest probe they need.
    std::size_t fill(byte_words::Word tried) {
      slots = {};
      std::size_t longest = 0;
      for (std::size_t i = 0; i < codeCount; ++i) {
        const Key key = keyOf(codes[i].data(), length);
        std::size_t at = slotOf(key, tried);
        std::size_t probe = 0;
        for (; slots[at].code != nullptr; at = (at + 1) % kSlots) ++probe;
        slots[at] = Slot{key, codes[i].data()};
        longest = std::max(longest, probe);
      }
      return longest;
    }
  };

  void add(std::string_view code) {
    std::size_t i = 0;
    while (i < lengthCount_ && lengths_[i].length != code.size()) ++i;
    if (i == lengthCount_) lengths_[lengthCount_++].length = code.size();
    lengths_[i].add(code);
  }

  // Seventeen entries fill at most seventeen lengths and a table a little over a quarter.
  std::array<Length, kEntries> lengths_{};
  std::size_t lengthCount_ = 0;
};

const StrippedCodes& strippedCodes() {
  static const StrippedCodes codes;
  return codes;
}

// The ESC bytes of a line in order, for a scan that asks for the next one again and again: the
// sixteen bytes around the last one found are tested once for all the ESC bytes they hold, and
// the last bytes of a line are tested as the sixteen bytes that end it.
class EscScan {
 public:
  EscScan(const char* begin, const char* end) : begin_(begin), end_(end) {}

  /// The first ESC in [from, end), or end.
  const char* firstFrom(const char* from) {
#if defined(__SSE2__)
    constexpr std::size_t kBlock = sizeof(__m128i);
    if (block_ != nullptr && from >= block_ && from < block_ + kBlock) {
      const unsigned rest = mask_ >> (from - block_);
      if (rest != 0) return from + std::countr_zero(rest);
      from = block_ + kBlock;
    }
    while (static_cast<std::size_t>(end_ - from) >= kBlock) {
      const unsigned mask = escMask(from);
      if (mask != 0) return hitIn(from, mask, from);
      from += kBlock;
    }
    if (from != end_ && static_cast<std::size_t>(end_ - begin_) >= kBlock) {
      const char* last = end_ - kBlock;
      const unsigned mask = escMask(last);
      return (mask >> (from - last)) != 0 ? hitIn(last, mask, from) : end_;
    }
#endif
    const void* found = std::memchr(from, kEsc, static_cast<std::size_t>(end_ - from));
    return found != nullptr ? static_cast<const char*>(found) : end_;
  }

 private:
#if defined(__SSE2__)
  static unsigned escMask(const char* at) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(kEsc))));
  }

  // Keeps the block and gives its first ESC at or after from (there is one).
  const char* hitIn(const char* block, unsigned mask, const char* from) {
    block_ = block;
    mask_ = mask;
    return from + std::countr_zero(mask >> (from - block));
  }

  const char* block_ = nullptr;
  unsigned mask_ = 0;
#endif
  const char* begin_;
  const char* end_;
};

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
std::size_t markColorCodesInto(std::string_view line, char* const to) {
  const StrippedCodes& codes = strippedCodes();
  char* out = to;
  const char* next = line.data();  // the first byte not yet put out
  const char* const end = next + line.size();
  // Moves the bytes up to stop. Where sixteen bytes of the line are left from next, they go in
  // moves of sixteen: the output never runs ahead of the line, so there is room for them too,
  // and bytes moved past stop are overwritten next or lie past the result.
  auto copyUpTo = [&](const char* stop) {
    constexpr std::size_t kMove = 16;
    while (static_cast<std::size_t>(end - next) >= kMove) {
      // The builtin, not the fortified memcpy of hardened builds: the size of the room at out is
      // not known here, so it would check nothing, and its wrapper costs this loop instructions.
      __builtin_memcpy(out, next, kMove);
      const auto left = static_cast<std::size_t>(stop - next);
      if (left <= kMove) {
        out += left;
        next = stop;
        return;
      }
      out += kMove;
      next += kMove;
    }
    const auto count = static_cast<std::size_t>(stop - next);
    if (count != 0) std::memcpy(out, next, count);
    out += count;
    next = stop;
  };
  EscScan scan(next, end);
  for (const char* esc = scan.firstFrom(next); esc != end; esc = scan.firstFrom(next)) {
    copyUpTo(esc);
    const std::size_t matched = codes.codeAt(esc, static_cast<std::size_t>(end - esc));
    *out++ = matched != 0 ? kColorCodeMarker : kEsc;
    next = esc + (matched != 0 ? matched : 1);
  }
  copyUpTo(end);
  return static_cast<std::size_t>(out - to);
}

void markColorCodes(std::string_view line, Text& out) {
  // readLine never gives such a line; for one, the passes may raise error 5 on the way, and
  // taking the same path keeps that behaviour. Shorter lines only shrink, so they raise nothing.
  if (line.size() > static_cast<std::size_t>(kMaxTextLength)) {
    markOneByOne(line, out);
    return;
  }
  // The result is never longer than the line: room for all of it first.
  out.resize(line.size());
  out.resize(markColorCodesInto(line, out.data()));
}

}  // namespace kroma
