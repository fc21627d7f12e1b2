// Takes the colour sequences of the colour table out of a line, leaving a zero byte where each
// stood. Reading a text file drops zero bytes, so the markers vanish when the line is read back.
#pragma once

#include <string_view>

#include "base/text_primitives.h"

namespace kroma {

/// Entries of the colour table that are taken out: 1..17 (entry 0 has the text of entry 8).
inline constexpr int kFirstStrippedCode = 1;
inline constexpr int kLastStrippedCode = 17;
/// What stands in for each sequence taken out.
inline constexpr char kColorCodeMarker = '\0';

/// Fills `out` with `line`, every occurrence of entries 1..17 replaced by one kColorCodeMarker:
/// the same result as replaceAll with each of those entries in turn, in one scan. `line` must not
/// view the bytes of `out`. No allocation once `out` has room for the line.
void markColorCodes(std::string_view line, Text& out);

/// Puts what markColorCodes gives for `line` (at most kMaxTextLength bytes) at `to`, which has
/// room for line.size() bytes and overlaps no byte of the line, and returns how many it put.
std::size_t markColorCodesInto(std::string_view line, char* to);

/// The bytes markColorCodesInBlocks may read past the end of the line and put past the end of
/// what it returns.
inline constexpr std::size_t kMarkOverrun = 16;

/// markColorCodesInto, the line moved in whole blocks and each block looked at once: `line` is
/// followed by kMarkOverrun readable bytes (of any value), and `to` has room for line.size() +
/// kMarkOverrun bytes.
std::size_t markColorCodesInBlocks(std::string_view line, char* to);

}  // namespace kroma
