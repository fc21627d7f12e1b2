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

/// Copies `line` to `room` (room for line.size() bytes, overlapping no byte of the line) in whole
/// blocks within the pads. At each ESC not taken by an earlier step, atEsc(esc, left, out) gets
/// the ESC, the bytes left from it and where the output stands; it puts what stays at `out` and
/// returns how many bytes of the line it took (at least 1). Returns the length of the output.
template <typename AtEsc>
inline std::size_t copyInBlocks(PaddedView line, PaddedRoom room, AtEsc&& atEsc) {
  static_assert(Blocks::kSize <= kPad);
  char* const to = room.data();
  char* out = to;
  const char* next = line.data();  // the first byte not yet put out
  const char* const end = next + line.size();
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
      break;
    }
    out += at;
    next += at;
    if (mask == 0) continue;
    next += atEsc(next, left - at, out);
  }
  return static_cast<std::size_t>(out - to);
}

}  // namespace kroma::escape_blocks
