// Takes the colour sequences of the colour table out of a line, leaving a zero byte where each
// stood. Reading a text file drops zero bytes, so the markers vanish when the line is read back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/padded_bytes.h"
#include "strip/color_marking.h"

namespace kroma {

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
  // Inline, so that the pump holds the scan.
  std::size_t put(PaddedView line, const Plan& plan, PaddedRoom to) {
    return color_marking::markLine(line, plan.number, to, kept_);
  }
  const KeptSequences& kept() const { return kept_; }

 private:
  KeptSequences kept_;
};

}  // namespace kroma
