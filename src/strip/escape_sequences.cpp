#include "strip/escape_sequences.h"

#include "strip/escape_blocks.h"
#include "strip/escape_grammar.h"

namespace kroma {
namespace {

using escape_grammar::sequenceLength;

}  // namespace

std::size_t removeEscapeSequences(PaddedView line, PaddedRoom room) {
  return escape_blocks::copyInBlocks(line, room, [](const char* esc, std::size_t left, char*& out) {
    const std::size_t sequence = sequenceLength(esc, left);
    if (sequence != 0) {
      *out++ = kColorCodeMarker;
      return sequence;
    }
    *out++ = static_cast<char>(kEsc);  // kept: the scan goes on right after its ESC
    return std::size_t{1};
  });
}

}  // namespace kroma
