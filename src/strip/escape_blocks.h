// The block copy that both strip scans share: a line moved in whole blocks, each block looked at
// once for ESC, and at each ESC a step that decides what of the bytes from there is put out.
#pragma once

#include <bit>
#include <cstddef>
#include <string_view>

#include "base/byte_scan.h"
#include "base/color_table.h"
#include "base/padded_bytes.h"

namespace kroma::escape_blocks {

using Blocks = byte_scan::FastestBlocks;

/// Copies the bytes from `next` to `end` to `out` (room for them, overlapping none of them) in
/// whole blocks within the pads, moving both on. At each ESC not taken by an earlier step,
/// atEsc(esc, end, out) gets the ESC, the line's end and where the output stands; it puts what
/// stays at `out` and returns where the scan goes on (past the bytes it took, at most `end`), or
/// nullptr to stop there with nothing put: the copy then returns false, `next` at the ESC and
/// `out` where its output goes. True once every byte is put.
template <typename AtEsc>
[[gnu::always_inline]] inline bool copyInBlocksFrom(const char*& next, const char* end, char*& out,
                                                    AtEsc&& atEsc) {
  static_assert(Blocks::kSize <= kPad);
  // Each block is put out as it is read; the bytes of it from an ESC on are put again from
  // there, so what a block puts past the bytes it stands for is overwritten or lies past the
  // result. The first block is read even at the end (within the pad): an empty line needs no
  // test of its own. Where the scan stands is tested only after a step, whose end may be the
  // line's; a block without ESC ends the line when the line ends within it.
  for (;;) {
    const auto mask = Blocks::copyAndMaskAt<ByteSet<kEsc>>(next, out);
    if (mask == 0) {
      if (end <= next + Blocks::kSize) break;
      next += Blocks::kSize;
      out += Blocks::kSize;
      continue;
    }
    const char* const esc =
        next + static_cast<std::size_t>(std::countr_zero(mask)) / Blocks::kBitsPerByte;
    if (esc >= end) break;
    out += esc - next;
    next = esc;
    const char* const after = atEsc(esc, end, out);
    if (after == nullptr) return false;
    next = after;
    if (next == end) return true;
  }
  out += end - next;
  next = end;
  return true;
}

/// Copies `line` to `room` (room for line.size() bytes, overlapping no byte of the line) in whole
/// blocks within the pads, with copyInBlocksFrom and a step that takes at least the ESC at each
/// ESC. Returns the length of the output.
template <typename AtEsc>
inline std::size_t copyInBlocks(PaddedView line, PaddedRoom room, AtEsc&& atEsc) {
  const char* next = line.data();
  char* out = room.data();
  copyInBlocksFrom(next, line.data() + line.size(), out, atEsc);
  return static_cast<std::size_t>(out - room.data());
}

}  // namespace kroma::escape_blocks
