#include "strip/color_stripper.h"

#include <algorithm>
#include <cstring>

#include "strip/color_code_marker.h"
#include "strip/escape_blocks.h"

namespace kroma {
namespace marking {

void noteFirstKept(KeptSequences& kept, const char* sequence, std::size_t length) {
  kept.firstLength = length;
  std::memcpy(kept.first.data(), sequence, std::min(length, KeptSequences::kShownBytes));
}

}  // namespace marking

// One scan gives what the seventeen passes of replacing one entry at a time give. Entries hold
// ESC only as their first byte and none is a prefix of another, so occurrences in the line never
// overlap, whichever entry they belong to. A pass can never make a new occurrence either: the
// only new byte is the marker, and no entry contains a zero byte, so any occurrence after a pass
// lies in bytes that stood side by side in the line from the start. Every pass therefore removes
// just the original occurrences of its entry, and the order does not matter.
//
// An ESC that starts no entry is read as --all reads it in the line before marking: a whole
// sequence there is counted and put as it is, its bytes passed over (the only ESC a kept
// sequence can hold is a string's ESC \ end, which starts no entry and no second sequence), and
// any other ESC is put alone. Read in the line as it is, a sequence is that of the marked line:
// an entry's ESC breaks every kind of sequence as its zero byte does (the byte after that ESC is
// "[", no end of a string), and a zero byte in the line breaks a string (sequenceLength<true>).
namespace {

// The rest of a line from an ESC that the common step left, with every step.
[[gnu::noinline]] std::size_t markRest(const char* next, const char* end, char* out,
                                       const char* start, KeptSequences& kept) {
  escape_blocks::copyInBlocksFrom(
      next, end, out, [&](const char* esc, std::size_t left, char*& to) {
        return marking::markAtEsc<true>(esc, left, to, kept, kept.count);
      });
  return static_cast<std::size_t>(out - start);
}

}  // namespace

std::size_t markColorCodes(PaddedView line, PaddedRoom room, KeptSequences& kept) {
  const char* next = line.data();
  const char* const end = next + line.size();
  char* out = room.data();
  if (!escape_blocks::copyInBlocksFrom(
          next, end, out, [&](const char* esc, std::size_t left, char*& to) {
            return marking::markAtEsc<false>(esc, left, to, kept, kept.count);
          })) [[unlikely]]
    return markRest(next, end, out, room.data(), kept);
  return static_cast<std::size_t>(out - room.data());
}

std::size_t markColorCodes(PaddedView line, PaddedRoom room) {
  KeptSequences kept;
  return markColorCodes(line, room, kept);
}

}  // namespace kroma
