#include "core/line_writer.h"

#include <algorithm>
#include <cstring>

#include "core/error.h"

namespace kroma {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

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
void putAcrossBlocks(FileTable& files, OpenFile& file, std::string_view bytes) {
  while (!bytes.empty()) {
    if (file.position == kFileBufferSize) files.writeOut(file);
    std::size_t count = std::min(bytes.size(), kFileBufferSize - file.position);
    std::memcpy(file.buffer.get() + file.position, bytes.data(), count);
    file.position += count;
    bytes.remove_prefix(count);
  }
}

// Ends the line of `count` bytes at the position, which lineRoom has room for, with CR LF. The
// screen and the console show each line as it is written.
void endLineAt(FileTable& files, OpenFile& file, std::size_t count) {
  char* end = file.buffer.get() + file.position + count;
  end[0] = kLineEnd[0];
  end[1] = kLineEnd[1];
  file.position += count + kLineEnd.size();
  if (file.sink != Sink::kHandle) files.writeOut(file);
}

}  // namespace

void endLineIn(FileTable& files, OpenFile& file, std::size_t count) {
  if (lineRoom(file, count) == nullptr) raiseError(errors::kIllegalFunctionCall);
  endLineAt(files, file, count);
}

void writeLine(FileTable& files, OpenFile& file, std::span<const std::string_view> pieces) {
  // Straight into the room left where the line fits there (lineRoom's rule, taken piece by
  // piece). Where it does not, the pieces go across the block edge from the start of the line
  // again, over the same bytes in the same places, since nothing of the line counts as written
  // before its end.
  char* const start = file.buffer.get() + file.position;
  char* to = start;
  const auto room = static_cast<std::size_t>(kFileBufferSize - file.position);
  std::size_t left = room < kLineEnd.size() ? 0 : room - kLineEnd.size();
  bool fits = room >= kLineEnd.size();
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
    endLineAt(files, file, static_cast<std::size_t>(to - start));
    return;
  }
  for (std::string_view piece : pieces) putAcrossBlocks(files, file, piece);
  putAcrossBlocks(files, file, kLineEnd);
  if (file.sink != Sink::kHandle) files.writeOut(file);
}

}  // namespace kroma
