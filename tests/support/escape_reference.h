// The reference of the strip run's --all transform, byte by byte and without blocks: a line with
// each escape sequence replaced by the mark a colour sequence leaves, for the tests that hold the
// block form to it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "strip/color_stripper.h"
#include "strip/escape_grammar.h"

namespace kroma::testing_support {

/// `line` with each of its escape sequences (escape_grammar::sequenceLength) replaced by one
/// kColorCodeMarker; an ESC that starts no complete sequence stays, and the look goes on right
/// after it.
inline std::string withoutEscapeSequences(std::string_view line) {
  std::string result;
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t sequence =
        line[at] == '\x1b' ? escape_grammar::sequenceLength(line.data() + at, line.size() - at) : 0;
    if (sequence == 0) {
      result += line[at++];
    } else {
      result += kColorCodeMarker;
      at += sequence;
    }
  }
  return result;
}

}  // namespace kroma::testing_support
