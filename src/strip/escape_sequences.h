// Takes every ANSI escape sequence out of a line, not only the colour table's: CSI, OSC and the
// other string sequences (DCS, SOS, PM, APC), and the short escapes (ESC, intermediates, a
// final byte). A sequence broken by a byte outside its grammar, or cut off by the end of the
// line, stays as it is, and the scan goes on right after its ESC. Bytes 0x80-0x9F are text.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/text_primitives.h"

namespace kroma {

/// The length of the whole escape sequence that `text` starts with (its first byte is ESC), or
/// 0 when what follows the ESC is no complete sequence.
std::size_t escapeSequenceLength(std::string_view text);

/// Puts `line` without its escape sequences at `to`, which has room for line.size() bytes and
/// overlaps no byte of the line, and returns how many bytes it put.
std::size_t removeEscapeSequencesInto(std::string_view line, char* to);

/// The bytes removeEscapeSequencesInBlocks may read past the end of the line and put past the end
/// of what it returns.
inline constexpr std::size_t kRemoveOverrun = 16;

/// removeEscapeSequencesInto, the line moved in whole blocks and each block looked at once:
/// `line` is followed by kRemoveOverrun readable bytes (of any value), and `to` has room for
/// line.size() + kRemoveOverrun bytes.
std::size_t removeEscapeSequencesInBlocks(std::string_view line, char* to);

/// Fills `out` with `line` without its escape sequences. `line` must not view the bytes of
/// `out`.
void removeEscapeSequences(std::string_view line, Text& out);

}  // namespace kroma
