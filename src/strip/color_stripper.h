// Takes the colour sequences of the colour table out of a line, leaving a zero byte where each
// stood. Reading a text file drops zero bytes, so the markers vanish when the line is read back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/padded_bytes.h"

namespace kroma {

/// Entries of the colour table that are taken out: 1..17 (entry 0 has the text of entry 8).
inline constexpr int kFirstStrippedCode = 1;
inline constexpr int kLastStrippedCode = 17;
/// What stands in for each sequence taken out.
inline constexpr char kColorCodeMarker = '\0';

/// The escape sequences other than the colour table's entries that marking keeps, each read as
/// --all reads it (escape_grammar::sequenceLength): how many, and the first one with its line.
struct KeptSequences {
  /// The most of the first sequence that is kept for showing.
  static constexpr std::size_t kShownBytes = 40;
  std::uint64_t count = 0;
  std::int64_t firstLine = 0;
  /// The whole length of the first sequence; its first bytes (up to kShownBytes) in `first`.
  std::size_t firstLength = 0;
  std::array<char, kShownBytes> first{};
};

/// Puts `line` at `to` (room for line.size() bytes, overlapping no byte of the line) with every
/// occurrence of entries 1..17 replaced by one kColorCodeMarker, and returns how many bytes it
/// put: what replacing each of those entries in turn gives, in one scan. The line is moved in
/// whole blocks within the pads, each block looked at once. In the same scan it adds to `kept`
/// the other escape sequences it keeps, each read as --all reads it in the line before marking:
/// their count, and the first one's bytes, length and line (`number`) when the count was 0.
std::size_t markColorCodes(PaddedView line, std::int64_t number, PaddedRoom to,
                           KeptSequences& kept);

/// The strip run's first pass as a transform of the line pump: each line marked, and the other
/// escape sequences kept noted.
class ColorCodeMarker {
 public:
  struct Plan {
    std::size_t size;
    std::int64_t number;
  };
  Plan plan(PaddedView line, std::int64_t number) const { return {line.size(), number}; }
  std::size_t put(PaddedView line, const Plan& plan, PaddedRoom to) {
    return markColorCodes(line, plan.number, to, kept_);
  }
  const KeptSequences& kept() const { return kept_; }

 private:
  KeptSequences kept_;
};

}  // namespace kroma
