#include "strip/color_stripper.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "base/byte_scan.h"
#include "base/color_table.h"
#include "strip/escape_blocks.h"
#include "strip/escape_grammar.h"

namespace kroma {
namespace {

// The stripped entries, found by their shapes, which are made from the colour table when the
// program is compiled. The entries of one length agree in most of their bits: a shape is those
// bits (mask) and their value, and a text of that length is an entry when its bytes, masked, are
// the shape's and it is not the one text of the shape that is no entry, if there is one. The
// colour pairs "\x1b[B;3F;40m" (B the bold digit 0 or 1, F the foreground digit 0 to 7) are the
// shape of 10 bytes, bold black ("\x1b[1;30;40m") its one text that is no entry; "\x1b[0m" and
// "\x1b[40m" are the only entries of their lengths. None is a prefix of another (the compiling
// stops if one is), so at most one shape matches the bytes from an ESC. A shape is two loads of
// eight bytes and two compares, and one or two more once it matches; the pairs' first.
class StrippedCodes {
 public:
  // Length of the stripped entry the bytes at text (16 bytes readable) start with, or 0, found
  // in the 16 bytes alone: the caller tests that the entry lies within its text. At most one
  // shape matches, as no entry is a prefix of another, so an entry that the text's end cuts
  // leaves no shorter one to find.
  [[gnu::always_inline]] std::size_t codeAt(const char* text) const {
    for (const Shape& shape : shapes_)
      if (shape.matches(text)) return shape.length;
    return 0;
  }

  // The shapes of the table's entries 1..17. A table they could not find exactly stops the
  // compiling: tableOutOfShape, which is no constant expression, is reached.
  static constexpr StrippedCodes ofTable() {
    StrippedCodes codes;
    std::array<Words, kEntries> entries{};
    for (std::size_t n = 0; n < kEntries; ++n) {
      const std::string_view code = kColorCodes[kFirstStrippedCode + n];
      if (code.size() > kLongest) tableOutOfShape();
      for (std::size_t m = 0; m < n; ++m) {
        const std::string_view before = kColorCodes[kFirstStrippedCode + m];
        if (before != code && (before.starts_with(code) || code.starts_with(before)))
          tableOutOfShape();
      }
      entries[n] = wordsOf(code);
      codes.addEntry(code.size(), entries[n]);
    }
    for (Shape& shape : codes.shapes_)
      if (shape.entries != 0) shape.findTheOneOther(entries);
    // The shape of most entries first; of the one-entry shapes the longer, the background
    // ("\x1b[40m"), which ends each line that the colorize run colours field by field.
    std::sort(codes.shapes_.begin(), codes.shapes_.end(), [](const Shape& a, const Shape& b) {
      return a.entries != b.entries ? a.entries > b.entries : a.length > b.length;
    });
    return codes;
  }

 private:
  static constexpr std::size_t kLongest = 16;
  static constexpr std::size_t kShapes = 3;
  static constexpr std::size_t kEntries = kLastStrippedCode - kFirstStrippedCode + 1;
  using Words = std::array<std::uint64_t, 2>;

  // No constant expression: reached while the shapes are made, it stops the compiling.
  static void tableOutOfShape() {}

  // The first 16 bytes of `text` (zero bytes behind it) as the two words loadBytes gives.
  static constexpr Words wordsOf(std::string_view text) {
    Words words{};
    for (std::size_t at = 0; at < text.size(); ++at) {
      const std::size_t byte = std::endian::native == std::endian::little ? at % 8 : 7 - at % 8;
      words[at / 8] |= std::uint64_t{static_cast<unsigned char>(text[at])} << (8 * byte);
    }
    return words;
  }
  // The words with every bit of the first `length` bytes set.
  static constexpr Words allBitsOf(std::size_t length) {
    constexpr std::string_view kAll =
        "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff";
    return wordsOf(kAll.substr(0, length));
  }

  // The entries of one length: the bits they all share (mask), their value there (pattern), and
  // the one text of that value that is no entry (other; none where its first word is 0, which no
  // text that starts with ESC has). An unused shape matches no text.
  struct Shape {
    Words mask{};
    Words pattern{1, 0};
    Words other{};
    std::size_t length = SIZE_MAX;
    std::size_t entries = 0;

    bool matches(const char* text) const {
      const std::uint64_t first = byte_scan::loadBytes(text);
      const std::uint64_t last = byte_scan::loadBytes(text + 8) & mask[1];
      // The last word first: for the pairs, one compare of two bytes in memory.
      if (last != pattern[1] || (first & mask[0]) != pattern[0]) return false;
      return first != other[0] || last != other[1];
    }

    // Every text that the free bits make (within the length) is an entry, or all but one are:
    // that one is noted. More free bits, or more texts that are no entries, are out of shape.
    constexpr void findTheOneOther(const std::array<Words, kEntries>& all) {
      const Words inCode = allBitsOf(length);
      std::array<std::pair<std::size_t, std::uint64_t>, 8> free{};
      std::size_t freeCount = 0;
      for (std::size_t word = 0; word < 2; ++word) {
        for (std::uint64_t bits = inCode[word] & ~mask[word]; bits != 0; bits &= bits - 1) {
          if (freeCount == free.size()) tableOutOfShape();
          free[freeCount++] = {word, bits & (~bits + 1)};
        }
      }
      std::size_t others = 0;
      for (unsigned combination = 0; combination < (1u << freeCount); ++combination) {
        Words text = pattern;
        for (std::size_t n = 0; n < freeCount; ++n)
          if ((combination >> n) & 1) text[free[n].first] |= free[n].second;
        if (std::find(all.begin(), all.end(), text) != all.end()) continue;
        if (others++ != 0) tableOutOfShape();
        other = text;
      }
    }
  };

  constexpr void addEntry(std::size_t length, const Words& value) {
    Shape* shape = std::find_if(shapes_.begin(), shapes_.end(), [&](const Shape& s) {
      return s.length == length || s.entries == 0;
    });
    if (shape == shapes_.end()) tableOutOfShape();
    const Words inCode = allBitsOf(length);
    for (std::size_t word = 0; word < 2; ++word) {
      // The bits in which this entry differs from those before leave the mask.
      shape->mask[word] = shape->entries == 0
                              ? inCode[word]
                              : shape->mask[word] & ~(value[word] ^ shape->pattern[word]);
      shape->pattern[word] = value[word] & shape->mask[word];
    }
    shape->length = length;
    ++shape->entries;
  }

  std::array<Shape, kShapes> shapes_{};
};

constexpr StrippedCodes kStrippedCodes = StrippedCodes::ofTable();

// Notes the first kept sequence of the run, in line `number`. Out of line: it runs once.
[[gnu::noinline]] void noteFirstKept(KeptSequences& kept, const char* sequence, std::size_t length,
                                     std::int64_t number) {
  kept.firstLine = number;
  kept.firstLength = length;
  std::memcpy(kept.first.data(), sequence, std::min(length, KeptSequences::kShownBytes));
}

// Puts the sequence of `length` bytes at esc, which marking keeps whole, at out (within the pads).
void putKept(const char* esc, std::size_t length, char* out) {
  constexpr std::size_t kBlock = 16;
  if (length <= kBlock) [[likely]]
    std::memcpy(out, esc, kBlock);
  else
    std::memcpy(out, esc, length);
}

// The step of the marking scan at an ESC of the line that ends at `end` (16 bytes readable from
// the ESC), which puts what stays at `out` and returns where the scan goes on, each kept sequence
// counted in `kept`. `kRare`: at any ESC, the run's first kept sequence noted (in line `number`).
// Else for the common ESCs alone, which need no call (an entry, a CSI of parameters and a final
// byte within a block once `kept` holds the run's first, an ESC that starts no sequence), and
// nullptr with nothing put at any other.
template <bool kRare>
[[gnu::always_inline]] inline const char* markAtEsc(const char* esc, const char* end, char*& out,
                                                    KeptSequences& kept, std::int64_t number) {
  if (const char* const codeEnd = esc + kStrippedCodes.codeAt(esc); codeEnd != esc) [[likely]] {
    // An entry within the line. Its end before the line's and at it are two tests, so that the
    // scan's test for the line's end after the step is known from them and not made again.
    if (codeEnd < end) [[likely]] {
      *out++ = kColorCodeMarker;
      return codeEnd;
    }
    if (codeEnd == end) {
      *out++ = kColorCodeMarker;
      return codeEnd;
    }
  }
  const auto left = static_cast<std::size_t>(end - esc);
  std::size_t length;
  if constexpr (kRare) {
    length = escape_grammar::markedSequenceLength(esc, left);
  } else {
    const escape_grammar::Measured csi = escape_grammar::plainControlSequenceLength(esc, left);
    if (!csi.known || (csi.length != 0 && kept.count == 0)) return nullptr;
    length = csi.length;
  }
  if (length == 0) {
    *out++ = static_cast<char>(kEsc);
    return esc + 1;
  }
  if (kept.count++ == 0 && kRare) noteFirstKept(kept, esc, length, number);
  putKept(esc, length, out);
  out += length;
  return esc + length;
}

// The rest of a line from an ESC that the common step left, with every step.
[[gnu::noinline]] std::size_t markRest(const char* next, const char* end, char* out,
                                       const char* start, KeptSequences& kept,
                                       std::int64_t number) {
  escape_blocks::copyInBlocksFrom(next, end, out,
                                  [&](const char* esc, const char* lineEnd, char*& to) {
                                    return markAtEsc<true>(esc, lineEnd, to, kept, number);
                                  });
  return static_cast<std::size_t>(out - start);
}

}  // namespace

// One scan gives what the seventeen passes of replacing one entry at a time give. Entries hold
// ESC only as their first byte and none is a prefix of another, so occurrences in the line never
// overlap, whichever entry they belong to. A pass can never make a new occurrence either: the
// only new byte is the marker, and no entry contains a zero byte, so any occurrence after a pass
// lies in bytes that stood side by side in the line from the start. Every pass therefore removes
// just the original occurrences of its entry, and the order does not matter.
//
// An ESC that starts no entry is read as --all reads it in the line before marking: a whole
// sequence there is counted and put as it is, its bytes passed over (the only ESC a kept
// sequence can hold is a string's ESC \ end, which starts no entry and no second sequence), and
// any other ESC is put alone. Read in the line as it is, a sequence is that of the marked line:
// an entry's ESC breaks every kind of sequence as its zero byte does (the byte after that ESC is
// "[", no end of a string), and a zero byte in the line breaks a string (sequenceLength<true>).
std::size_t markColorCodes(PaddedView line, std::int64_t number, PaddedRoom room,
                           KeptSequences& kept) {
  const char* next = line.data();
  const char* const end = next + line.size();
  char* out = room.data();
  if (!escape_blocks::copyInBlocksFrom(next, end, out,
                                       [&](const char* esc, const char* lineEnd, char*& to) {
                                         return markAtEsc<false>(esc, lineEnd, to, kept, number);
                                       })) [[unlikely]]
    return markRest(next, end, out, room.data(), kept, number);
  return static_cast<std::size_t>(out - room.data());
}

}  // namespace kroma
