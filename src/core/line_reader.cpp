#include "core/line_reader.h"

#include <cstring>
#include <new>

#include "core/byte_scan.h"
#include "core/error.h"

namespace kroma {
namespace {

constexpr char kLf = 10;
constexpr char kCr = 13;

// Every byte that the reading of a line stops at; any other is data as it stands.
using LineControls = ByteSet<0, kLf, kCr, kEndOfData>;

// The pieces of a line that lies in the buffer: views kept in the places of `room`. When there
// are more pieces than places, the bytes of each further piece are moved up to the end of the
// last place, over the zero bytes before them (bytes taken already, never read again).
class PiecesInRoom {
 public:
  explicit PiecesInRoom(std::span<std::string_view> room) : room_(room) {}

  void add(OpenFile& file, std::size_t from, std::size_t to) {
    if (from == to) return;
    char* data = file.buffer.get();
    if (used_ < room_.size()) {
      room_[used_++] = std::string_view(data + from, to - from);
      lastEnd_ = to;
    } else {
      std::string_view& last = room_[used_ - 1];
      std::memmove(data + lastEnd_, data + from, to - from);
      last = std::string_view(last.data(), last.size() + (to - from));
      lastEnd_ += to - from;
    }
  }

  std::span<const std::string_view> pieces() const { return room_.first(used_); }

 private:
  std::span<std::string_view> room_;
  std::size_t used_ = 0;
  std::size_t lastEnd_ = 0;  // where the bytes of the last place end in the buffer
};

// The bytes of a line that runs on past the end of its block, gathered in scratch.
class PiecesInScratch {
 public:
  PiecesInScratch(Text& scratch, std::span<const std::string_view> pieces) : scratch_(scratch) {
    scratch_.clear();
    for (std::string_view piece : pieces) scratch_.append(piece);
  }

  void add(OpenFile& file, std::size_t from, std::size_t to) {
    const std::size_t room = static_cast<std::size_t>(kMaxTextLength) - 1 - scratch_.size();
    if (to - from > room) {
      file.position = from + room + 1;  // the bytes taken so far are lost with the line
      raiseError(errors::kIllegalFunctionCall);
    }
    scratch_.append(file.buffer.get() + from, to - from);
  }

 private:
  Text& scratch_;
};

enum class BlockEnd {
  kNone,          // the line ends inside the block; the position is past it
  kAfterCr,       // the line ended at the last byte, a CR; an LF may follow in the next block
  kInLine,        // the line goes on in the next block
  kInLineAfterLf  // the same, and a CR that starts the next block is data
};

// Takes the line through the current block. `at` is where the piece being read starts (the
// bytes from there on are not given to `parts` yet), `from` where the scan for the next line
// control goes on: past the LFs of the piece and a CR right after them.
template <typename Parts>
BlockEnd readInBlock(OpenFile& file, Parts& parts, std::size_t& at, std::size_t from) {
  const char* data = file.buffer.get();
  ByteScan<LineControls> scan(data, file.fill);
  for (std::size_t stop; (stop = scan.firstFrom(from)) != file.fill;) {
    const char control = data[stop];
    if (control == 0) {
      parts.add(file, at, stop);
      at = from = stop + 1;
      continue;
    }
    if (control == kLf) {
      from = stop + 1;
      if (from == file.fill) return BlockEnd::kInLineAfterLf;
      if (data[from] == kCr) ++from;
      continue;
    }
    parts.add(file, at, stop);
    file.position = stop;
    if (control == kEndOfData) return BlockEnd::kNone;  // lineAvailable ends the data there
    ++file.position;
    if (file.position == file.fill) return BlockEnd::kAfterCr;
    if (data[file.position] == kLf) ++file.position;
    return BlockEnd::kNone;
  }
  return BlockEnd::kInLine;
}

// The rest of a line whose block ended as `end` says, gathered in scratch after its pieces so
// far: the next block replaces the bytes they show.
void gatherPastBlocks(FileSystem& fileSystem, OpenFile& file, Text& scratch,
                      std::span<const std::string_view> pieces, std::size_t at, BlockEnd end) {
  PiecesInScratch gathered(scratch, pieces);
  while (end != BlockEnd::kNone) {
    if (end == BlockEnd::kAfterCr) {
      if (lineAvailable(fileSystem, file) && file.buffer[file.position] == kLf) ++file.position;
      return;
    }
    gathered.add(file, at, file.fill);
    file.position = file.fill;
    if (!lineAvailable(fileSystem, file)) return;
    at = file.position;
    const bool crIsData = end == BlockEnd::kInLineAfterLf && file.buffer[at] == kCr;
    end = readInBlock(file, gathered, at, at + (crIsData ? 1 : 0));
  }
}

}  // namespace

bool settleLineAvailable(FileSystem& fileSystem, OpenFile& file) {
  if (!file.moreData) return false;
  if (file.position == file.fill) {
    std::size_t count = readBlock(fileSystem, file);
    if (count == 0) {
      file.moreData = false;
      return false;
    }
    file.fill = count;
    file.position = 0;
  }
  if (file.buffer[file.position] == kEndOfData) {
    file.moreData = false;
    return false;
  }
  return true;
}

std::span<const std::string_view> readLinePieces(FileSystem& fileSystem, OpenFile& file,
                                                 Text& scratch, std::span<std::string_view> room) {
  if (!lineAvailable(fileSystem, file)) raiseError(errors::kInputPastEndOfFile);
  PiecesInRoom inRoom(room);
  std::size_t at = file.position;
  const BlockEnd end = readInBlock(file, inRoom, at, at);
  if (end == BlockEnd::kNone) return inRoom.pieces();
  try {
    gatherPastBlocks(fileSystem, file, scratch, inRoom.pieces(), at, end);
  } catch (const std::bad_alloc&) {
    raiseError(errors::kOutOfStringSpace);
  }
  room[0] = scratch;
  return room.first(1);
}

}  // namespace kroma
