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
/// atEsc(esc, left, out) gets the ESC, the bytes left from it and where the output stands; it
/// puts what stays at `out` and returns how many bytes it took, or 0 to stop there with nothing
/// put: the copy then returns false, `next` at the ESC and `out` where its output goes. True once
/// every byte is put.
template <typename AtEsc>
[[gnu::always_inline]] inline bool copyInBlocksFrom(const char*& next, const char* end, char*& out,
                                                    AtEsc&& atEsc) {
  static_assert(Blocks::kSize <= kPad);
  // Each block is put out as it is read; the bytes of it from an ESC on are put again from
  // there, so what a block puts past the bytes it stands for is overwritten or lies past the
  // result.
  while (next != end) {
    const auto mask = Blocks::copyAndMaskAt<ByteSet<kEsc>>(next, out);
    const auto left = static_cast<std::size_t>(end - next);
    const std::size_t at =
        mask == 0 ? Blocks::kSize
                  : static_cast<std::size_t>(std::countr_zero(mask)) / Blocks::kBitsPerByte;
    if (at >= left) {
      out += left;
      next = end;
      break;
    }
    out += at;
    next += at;
    if (mask == 0) continue;
    const std::size_t taken = atEsc(next, left - at, out);
    if (taken == 0) return false;
    next += taken;
  }
  return true;
}

/// Copies `line` to `room` (room for line.size() bytes, overlapping no byte of the line) in whole
/// blocks within the pads, with copyInBlocksFrom and a step that takes at least 1 byte at each
/// ESC. Returns the length of the output.
template <typename AtEsc>
inline std::size_t copyInBlocks(PaddedView line, PaddedRoom room, AtEsc&& atEsc) {
  const char* next = line.data();
  char* out = room.data();
  copyInBlocksFrom(next, line.data() + line.size(), out, atEsc);
  return static_cast<std::size_t>(out - room.data());
}

}  // namespace kroma::escape_blocks
