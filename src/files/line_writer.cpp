#include "files/line_writer.h"

#include <algorithm>
#include <cstring>

#include "base/error.h"
#include "files/internal/file_table.h"

namespace kroma {
namespace {

constexpr std::string_view kLfAlone = "\n";
// The LF mode's end of a line whose last CR must stay data when the program reads it back.
constexpr std::string_view kZeroLf = std::string_view("\0\n", 2);

// The line end after a line whose last byte is `last` (0 for an empty line).
std::string_view lineEndAfter(const LineBuffer& file, char last) {
  if (file.lineMode == LineMode::kCr) return kCrLf;
  return file.keepsLastCr && last == kCr ? kZeroLf : kLfAlone;
}

// The last byte of the line the pieces make up, 0 for an empty one.
char lastByteOf(std::span<const std::string_view> pieces) {
  for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece)
    if (!piece->empty()) return piece->back();
  return 0;
}

// Two moves of `size` bytes, one from the start and one up to the end, which overlap when count
// is below 2 * size: count bytes from `from` to `to` for count from size to 2 * size.
template <std::size_t size>
void copyInTwoMoves(char* to, const char* from, std::size_t count) {
  std::memcpy(to, from, size);
  std::memcpy(to + count - size, from + count - size, size);
}

// memcpy, with the short counts of line pieces moved inline.
inline void copyBytes(char* to, const char* from, std::size_t count) {
  if (count > 32) {
    std::memcpy(to, from, count);
  } else if (count >= 16) {
    copyInTwoMoves<16>(to, from, count);
  } else if (count >= 8) {
    copyInTwoMoves<8>(to, from, count);
  } else if (count >= 4) {
    copyInTwoMoves<4>(to, from, count);
  } else {
    for (std::size_t i = 0; i < count; ++i) to[i] = from[i];
  }
}

// Copies bytes into the buffer across its edge: a full buffer is written out only when the next
// byte comes, so a line that fills the block exactly leaves it in the buffer, as lineRoom does.
void putAcrossBlocks(FileBlocks& blocks, LineBuffer& file, std::string_view bytes) {
  while (!bytes.empty()) {
    if (file.position == kFileBufferSize) blocks.writeOut();
    std::size_t count = std::min(bytes.size(), kFileBufferSize - file.position);
    std::memcpy(file.buffer.get() + file.position, bytes.data(), count);
    file.position += count;
    bytes.remove_prefix(count);
  }
}

// endLineAt for the outputs whose lines do not end in CR LF into a buffer: LF into a buffer, and
// SCRN: and CONS:, which show each line as it is written.
[[gnu::noinline]] void endOtherLine(FileBlocks& blocks, LineBuffer& file, std::size_t count) {
  if (file.lineEndPath == LineEndPath::kLf) {
    endLfLineAt(file, count);  // kZeroLf or kLfAlone
    return;
  }
  char* end = file.buffer.get() + file.position + count;
  const std::string_view lineEnd = lineEndAfter(file, count != 0 ? end[-1] : '\0');
  std::memcpy(end, lineEnd.data(), lineEnd.size());
  file.position += count + lineEnd.size();
  blocks.writeOut();
}

// Ends the line of `count` bytes at the position, which lineRoom has room for, with its line
// end. A CR LF output into its buffer takes one test per line.
void endLineAt(FileBlocks& blocks, LineBuffer& file, std::size_t count) {
  if (file.lineEndPath != LineEndPath::kCrLf) [[unlikely]] {
    endOtherLine(blocks, file, count);
    return;
  }
  endCrLfLineAt(file, count);
}

}  // namespace

void endLineIn(FileBlocks& blocks, LineBuffer& file, std::size_t count) {
  if (!lineRoom(file, count))
    raiseFileError(errors::kIllegalFunctionCall, file.number, FileStep::kWrite);
  endLineAt(blocks, file, count);
}

void writeLine(FileBlocks& blocks, LineBuffer& file, std::span<const std::string_view> pieces) {
  // Straight into the room left where the line fits there (lineRoom's rule, taken piece by
  // piece). Where it does not, the pieces go across the block edge from the start of the line
  // again, over the same bytes at the same positions, since nothing of the line counts as written
  // before its end.
  char* const start = file.buffer.get() + file.position;
  char* to = start;
  const auto room = static_cast<std::size_t>(kFileBufferSize - file.position);
  std::size_t left = room < kLineEndRoom ? 0 : room - kLineEndRoom;
  bool fits = room >= kLineEndRoom;
  for (std::string_view piece : pieces) {
    if (piece.size() > left) {
      fits = false;
      break;
    }
    copyBytes(to, piece.data(), piece.size());
    to += piece.size();
    left -= piece.size();
  }
  if (fits) {
    endLineAt(blocks, file, static_cast<std::size_t>(to - start));
    return;
  }
  for (std::string_view piece : pieces) putAcrossBlocks(blocks, file, piece);
  putAcrossBlocks(blocks, file, lineEndAfter(file, lastByteOf(pieces)));
  if (file.lineEndPath == LineEndPath::kWrittenPerLine) blocks.writeOut();
}

}  // namespace kroma
