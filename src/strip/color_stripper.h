// Takes the colour sequences of the colour table out of a line, leaving a zero byte where each
// stood. Reading a text file drops zero bytes, so the markers vanish when the line is read back.
#pragma once

#include <cstddef>

#include "base/padded_bytes.h"
#include "strip/line_shrinker.h"

namespace kroma {

/// Entries of the colour table that are taken out: 1..17 (entry 0 has the text of entry 8).
inline constexpr int kFirstStrippedCode = 1;
inline constexpr int kLastStrippedCode = 17;
/// What stands in for each sequence taken out.
inline constexpr char kColorCodeMarker = '\0';

/// Puts `line` at `to` (room for line.size() bytes, overlapping no byte of the line) with every
/// occurrence of entries 1..17 replaced by one kColorCodeMarker, and returns how many bytes it
/// put: what replacing each of those entries in turn gives, in one scan. The line is moved in
/// whole blocks within the pads, each block looked at once.
std::size_t markColorCodes(PaddedView line, PaddedRoom to);

/// The strip run's first pass as a transform of the line pump: each line marked.
using ColorCodeMarker = LineShrinker<markColorCodes>;

}  // namespace kroma
