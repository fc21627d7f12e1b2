// What the marking of the strip run's first pass takes out, and what it notes of the rest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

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

}  // namespace kroma
