// Writing the lines of an output: the bytes of each line as they are, then the line end of the
// file's line mode (CR LF, or LF), gathered in the file's buffer and written out a full block at
// a time (SCRN: and CONS: write each line out as it ends). Every line goes into the
// buffer the same way: straight into the room left in it where the line fits there, else across
// the block edge.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "base/padded_bytes.h"
#include "base/text_primitives.h"
#include "files/line_buffer.h"

namespace kroma {

/// The room kept behind a line for its line end: the longest there is.
inline constexpr std::size_t kLineEndRoom = kCrLf.size();

/// Room in the buffer of `file` for a line of up to `size` bytes and its line end, pad behind;
/// no room when the buffer has less left.
inline PaddedRoom lineRoom(LineBuffer& file, std::size_t size) {
  const std::size_t left = kFileBufferSize - file.position;
  if (left < kLineEndRoom || size > left - kLineEndRoom) return {};
  return file.roomAtPosition(size);
}

/// The room left in the buffer of `file` for a line, room for its line end kept behind it, pad
/// behind; no room when there is less, or for an output that writes each line out as it ends
/// (SCRN:, CONS:).
inline PaddedRoom roomLeft(LineBuffer& file) {
  const std::size_t left = kFileBufferSize - file.position;
  if (left < kLineEndRoom || file.lineEndPath == LineEndPath::kWrittenPerLine) return {};
  return file.roomAtPosition(left - kLineEndRoom);
}

/// Ends the line of the first `count` bytes of lineRoom's room (count at most its size): the same
/// as writeLine of those bytes. Error 5 when lineRoom has no room for them.
void endLineIn(FileBlocks& blocks, LineBuffer& file, std::size_t count);

/// The CR LF line end of the line of `count` bytes at the position of a buffered output, which
/// lineRoom has room for.
inline void endCrLfLineAt(LineBuffer& file, std::size_t count) {
  char* end = file.buffer.get() + file.position + count;
  end[0] = kCrLf[0];
  end[1] = kCrLf[1];
  file.position += count + kCrLf.size();
}

/// The LF line end of the line of `count` bytes at the position of a buffered output, which
/// lineRoom has room for: a zero byte goes first where it must keep a last CR from the line end.
inline void endLfLineAt(LineBuffer& file, std::size_t count) {
  char* end = file.buffer.get() + file.position + count;
  const bool zeroFirst = file.keepsLastCr && count != 0 && end[-1] == kCr;
  end[0] = '\0';
  end[zeroFirst ? 1 : 0] = kLf;
  file.position += count + (zeroFirst ? 2 : 1);
}

/// Ends the line as endLineIn does, for a count that lineRoom is known to have room for: the line
/// ends of buffered outputs (CR LF, or LF) inline, those of SCRN: and CONS: out of line.
inline void endLineInRoom(FileBlocks& blocks, LineBuffer& file, std::size_t count) {
  if (file.lineEndPath == LineEndPath::kCrLf) [[likely]] {
    endCrLfLineAt(file, count);
  } else if (file.lineEndPath == LineEndPath::kLf) {
    endLfLineAt(file, count);
  } else {
    endLineIn(blocks, file, count);
  }
}

/// Writes the pieces one after another, then the line end: the same bytes as the text they make
/// up.
void writeLine(FileBlocks& blocks, LineBuffer& file, std::span<const std::string_view> pieces);

}  // namespace kroma
