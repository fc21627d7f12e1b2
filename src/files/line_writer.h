// Writing the lines of an output: the bytes of each line as they are, then the line end of the
// file's line mode (CR LF, or LF), gathered in the file's buffer and written out a full block at
// a time (SCRN: and CONS: write each line out as it ends). Every line goes into the
// buffer the same way: straight into the room left in it where the line fits there, else across
// the block edge.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

/// The bytes of CR LF at `end`, in one store of a value (not loaded from a constant first).
inline void putCrLfAt(char* end) {
  constexpr auto kFirst = static_cast<std::uint16_t>(static_cast<unsigned char>(kCrLf[0]));
  constexpr auto kSecond = static_cast<std::uint16_t>(static_cast<unsigned char>(kCrLf[1]));
  constexpr std::uint16_t kBytes = std::endian::native == std::endian::little
                                       ? static_cast<std::uint16_t>(kFirst | kSecond << 8)
                                       : static_cast<std::uint16_t>(kFirst << 8 | kSecond);
  static_assert(kCrLf.size() == sizeof kBytes);
  std::memcpy(end, &kBytes, sizeof kBytes);
}

/// The CR LF line end of the line of `count` bytes at the position of a buffered output, which
/// lineRoom has room for.
inline void endCrLfLineAt(LineBuffer& file, std::size_t count) {
  putCrLfAt(file.buffer.get() + file.position + count);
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

/// Puts a line of up to `size` bytes straight into the buffer of `file` when it has room for the
/// line and its line end, as lineRoom gives it: put(room) puts the bytes there and returns their
/// count, and the line is ended where it lies. False, with nothing put, when the room is short.
template <typename Put>
inline bool putLineInRoom(FileBlocks& blocks, LineBuffer& file, std::size_t size, Put&& put) {
  const std::size_t at = file.position;  // at most kFileBufferSize
  if (size + kLineEndRoom > kFileBufferSize - at) [[unlikely]]
    return false;
  // Taken before the line's bytes are stored, which could change the file's fields as far as the
  // compiler knows: so neither is loaded again behind them.
  const LineEndPath path = file.lineEndPath;
  char* const to = file.buffer.get() + at;
  const std::size_t count = put(file.roomAt(to, size));
  if (path == LineEndPath::kCrLf) [[likely]] {
    putCrLfAt(to + count);
    file.position = at + count + kCrLf.size();
  } else if (path == LineEndPath::kLf && !file.keepsLastCr) {
    to[count] = kLf;
    file.position = at + count + 1;
  } else {
    endLineInRoom(blocks, file, count);
  }
  return true;
}

/// Writes the pieces one after another, then the line end: the same bytes as the text they make
/// up.
void writeLine(FileBlocks& blocks, LineBuffer& file, std::span<const std::string_view> pieces);

}  // namespace kroma
