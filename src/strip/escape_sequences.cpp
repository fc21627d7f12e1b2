#include "strip/escape_sequences.h"

#include "strip/escape_blocks.h"
#include "strip/escape_grammar.h"

namespace kroma {
namespace {

using escape_grammar::sequenceLength;

}  // namespace

std::size_t removeEscapeSequences(PaddedView line, PaddedRoom room) {
  return escape_blocks::copyInBlocks(line, room, [](const char* esc, const char* end, char*& out) {
    const std::size_t sequence = sequenceLength(esc, static_cast<std::size_t>(end - esc));
    if (sequence != 0) {
      *out++ = kColorCodeMarker;
      return esc + sequence;
    }
    *out++ = static_cast<char>(kEsc);  // kept: the scan goes on right after its ESC
    return esc + 1;
  });
}

}  // namespace kroma
