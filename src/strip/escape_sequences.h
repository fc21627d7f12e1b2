// Takes every ANSI escape sequence out of a line, not only the colour table's: CSI, OSC and the
// other string sequences (DCS, SOS, PM, APC), and the short escapes (ESC, intermediates, a
// final byte). A sequence broken by a byte outside its grammar, or cut off by the end of the
// line, stays as it is, and the scan goes on right after its ESC. Bytes 0x80-0x9F are text.
// Each sequence taken out leaves the mark a colour sequence taken out leaves (kColorCodeMarker),
// so the strip run's second pass reads the same lines from both (an LF followed by a sequence
// and a CR stays a line end then, as it is when the sequence is a colour).
#pragma once

#include <cstddef>
#include <string_view>

#include "base/padded_bytes.h"
#include "strip/color_stripper.h"
#include "strip/line_shrinker.h"

namespace kroma {

/// Puts `line` at `room` (room for line.size() bytes, overlapping no byte of the line) with each
/// of its escape sequences replaced by one kColorCodeMarker, and returns how many bytes it put. The
/// line is moved in whole blocks within the pads, each block looked at once.
std::size_t removeEscapeSequences(PaddedView line, PaddedRoom room);

/// The strip run's first pass for --all as a transform of the line pump: each line without its
/// escape sequences.
using EscapeSequenceRemover = LineShrinker<removeEscapeSequences>;

}  // namespace kroma
