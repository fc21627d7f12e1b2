#include "strip/color_stripper.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "base/byte_scan.h"
#include "base/color_table.h"
#include "strip/escape_blocks.h"
#include "strip/escape_grammar.h"

namespace kroma {
namespace {

// The `size` bytes at p as one word, in memory order (compared only with words loaded alike).
template <std::size_t size>
std::conditional_t<size == 8, std::uint64_t, std::uint32_t> load(const char* p) {
  return byte_scan::loadBytes<std::conditional_t<size == 8, std::uint64_t, std::uint32_t>>(p);
}

// The stripped entries, found by their fixed shapes: the colour pairs "\x1b[B;3F;40m" (B the
// bold digit 0 or 1, F the foreground digit 0 to 7) at an index each, known by their two digits,
// and the few others ("\x1b[0m", "\x1b[40m") at an index each too, known by their third byte,
// which differs from one of them to the next. A text is compared with the one pair its digits
// name, then with the one other its third byte names; none is a prefix of another, so at most
// one of them can match. Each entry is kept as the two words (of four or eight bytes) that begin
// and end it, which overlap for most lengths, so a comparison is two loads and two compares.
class StrippedCodes {
 public:
  StrippedCodes() {
    for (int n = kFirstStrippedCode; n <= kLastStrippedCode; ++n) {
      const std::string_view code = colorCode(n);
      if (code.size() == kPairLength)
        pairs_[pairIndex(code.data())] = Pair{load<8>(code.data()), load<8>(code.data() + 2)};
      else
        others_[otherIndex(code.data())] =
            Other{load<4>(code.data()), load<4>(code.data() + code.size() - 4), code.size()};
    }
  }

  // Length of the stripped entry the `size` bytes at text start with, or 0.
  std::size_t codeAt(const char* text, std::size_t size) const {
    if (size >= kPairLength) {
      const Pair& pair = pairs_[pairIndex(text)];
      if (load<8>(text) == pair.first && load<8>(text + 2) == pair.last) return kPairLength;
    }
    if (size < kShortestOther) return 0;
    const Other& code = others_[otherIndex(text)];
    if (size >= code.size && load<4>(text) == code.first &&
        load<4>(text + code.size - 4) == code.last)
      return code.size;
    return 0;
  }

 private:
  static constexpr std::size_t kPairLength = 10;

  // A pair: its first eight bytes and its last eight (from byte 2). An index without a pair
  // matches no text: the texts looked at begin with ESC, no zero byte.
  struct Pair {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
  };
  // Another entry, of 4 to 8 bytes: its first four bytes and its last four. An index without an
  // entry matches no text: none is that long.
  struct Other {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::size_t size = SIZE_MAX;
  };
  static constexpr std::size_t kShortestOther = 4;

  // The index of the pair the bold and foreground digits of text name.
  static std::size_t pairIndex(const char* text) {
    return static_cast<std::size_t>((text[2] & 1) * 8 + (text[5] & 7));
  }

  // The index of the other entry the third byte of text names.
  static std::size_t otherIndex(const char* text) { return static_cast<unsigned char>(text[2]); }

  std::array<Pair, 16> pairs_{};
  std::array<Other, 256> others_{};
};

// Made from the colour table, which is constant, before the program starts.
const StrippedCodes kStrippedCodes;

const StrippedCodes& strippedCodes() {
  return kStrippedCodes;
}

}  // namespace

// One scan gives what the seventeen passes of replacing one entry at a time give. Entries hold
// ESC only as their first byte and none is a prefix of another, so occurrences in the line never
// overlap, whichever entry they belong to. A pass can never make a new occurrence either: the
// only new byte is the marker, and no entry contains a zero byte, so any occurrence after a pass
// lies in bytes that stood side by side in the line from the start. Every pass therefore removes
// just the original occurrences of its entry, and the order does not matter.
MarkedLine markColorCodesNotingKept(PaddedView line, PaddedRoom room) {
  const StrippedCodes& codes = strippedCodes();
  const char* firstKept = nullptr;
  const std::size_t size =
      escape_blocks::copyInBlocks(line, room, [&](const char* esc, std::size_t left, char*& out) {
        const std::size_t matched = codes.codeAt(esc, left);
        if (matched == 0) [[unlikely]] {
          if (firstKept == nullptr) firstKept = out;
          *out++ = static_cast<char>(kEsc);
          return std::size_t{1};
        }
        *out++ = kColorCodeMarker;
        return matched;
      });
  return {size, firstKept};
}

std::size_t markColorCodes(PaddedView line, PaddedRoom room) {
  return markColorCodesNotingKept(line, room).size;
}

// The ESCs of the marked line are those marking kept, each colour of the table a zero byte: from
// the first one on, each whole sequence that starts at one is counted, and the walk goes on past
// its end (a string's ESC \ end is an ESC too, and no second sequence).
void noteKeptSequences(std::string_view marked, const char* firstKeptEsc, KeptSequences& kept,
                       std::int64_t number) {
  const char* const text = marked.data();
  ByteScan<ByteSet<kEsc>> scan(text, marked.size());
  for (auto at = static_cast<std::size_t>(firstKeptEsc - text); at != marked.size();) {
    const std::size_t left = marked.size() - at;
    const std::size_t length = escape_grammar::sequenceLength<true>(text + at, left);
    if (length != 0 && kept.count++ == 0) {
      kept.firstLine = number;
      kept.firstLength = length;
      std::memcpy(kept.first.data(), text + at, std::min(length, KeptSequences::kShownBytes));
    }
    at = scan.firstFrom(at + std::max<std::size_t>(length, 1));
  }
}

}  // namespace kroma
