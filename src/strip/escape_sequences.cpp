#include "strip/escape_sequences.h"

#include <cstring>

#include "base/byte_scan.h"
#include "strip/escape_blocks.h"
#include "strip/escape_grammar.h"

namespace kroma {
namespace {

constexpr unsigned char kEsc = 0x1b;

using escape_grammar::sequenceLength;

}  // namespace

std::size_t escapeSequenceLength(std::string_view text) {
  return sequenceLength(text.data(), text.size());
}

// One scan of the line for ESC; the bytes between sequences are moved as they stand, and each
// sequence leaves its mark.
std::size_t removeEscapeSequencesInto(std::string_view line, char* const to) {
  char* out = to;
  std::size_t next = 0;  // the first byte not yet put out or dropped
  auto copyUpTo = [&](std::size_t stop) {
    if (stop != next) std::memcpy(out, line.data() + next, stop - next);
    out += stop - next;
    next = stop;
  };
  ByteScan<ByteSet<kEsc>> scan(line.data(), line.size());
  for (std::size_t esc = scan.firstFrom(0); esc != line.size(); esc = scan.firstFrom(next)) {
    copyUpTo(esc);
    const std::size_t sequence = sequenceLength(line.data() + esc, line.size() - esc);
    if (sequence == 0) {
      copyUpTo(esc + 1);  // kept: the scan goes on right after its ESC
    } else {
      *out++ = kColorCodeMarker;
      next = esc + sequence;
    }
  }
  copyUpTo(line.size());
  return static_cast<std::size_t>(out - to);
}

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
