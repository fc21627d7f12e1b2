#include "files/line_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <source_location>
#include <type_traits>

#include "base/byte_scan.h"
#include "base/error.h"
#include "files/internal/file_table.h"

namespace kroma {
namespace {

using line_reading::LineControls;

// Error 5, marked as a line too long to read.
[[noreturn]] void raiseLineTooLong(std::source_location where = std::source_location::current()) {
  raiseError(errors::kIllegalFunctionCall, ErrorContext{.lineTooLong = true}, where);
}

// Error 5 for a line whose bytes so far, `length`, and the next `to - from` of them would make it
// longer than a line may be: the position is left behind the first byte too many, as the line's
// bytes are lost with it.
void checkLineLength(LineBuffer& file, std::size_t length, std::size_t from, std::size_t to) {
  const std::size_t left = line_reading::kLongestLine - length;
  if (to - from > left) [[unlikely]] {
    file.position = from + left + 1;
    raiseLineTooLong();
  }
}

// The pieces of a line that lies in the buffer: views kept in `slots`. When there
// are more pieces than slots, the bytes of each further piece are moved up to the end of the
// last slot, over the zero bytes before them (bytes taken already, never read again).
class PiecesInSlots {
 public:
  explicit PiecesInSlots(std::span<std::string_view> slots) : slots_(slots) {}

  void add(LineBuffer& file, std::size_t from, std::size_t to) {
    if (from == to) return;
    checkLineLength(file, length_, from, to);
    length_ += to - from;
    char* data = file.buffer.get();
    if (used_ < slots_.size()) {
      slots_[used_++] = std::string_view(data + from, to - from);
      lastEnd_ = to;
    } else {
      std::string_view& last = slots_[used_ - 1];
      std::memmove(data + lastEnd_, data + from, to - from);
      last = std::string_view(last.data(), last.size() + (to - from));
      lastEnd_ += to - from;
    }
  }

  std::span<const std::string_view> pieces() const { return slots_.first(used_); }

 private:
  std::span<std::string_view> slots_;
  std::size_t used_ = 0;
  std::size_t lastEnd_ = 0;  // where the bytes of the last slot end in the buffer
  std::size_t length_ = 0;   // the bytes of every piece so far
};

// The bytes of a line that runs on past the end of its block, gathered in scratch.
class PiecesInScratch {
 public:
  PiecesInScratch(Text& scratch, std::span<const std::string_view> pieces) : scratch_(scratch) {
    scratch_.clear();
    for (std::string_view piece : pieces) scratch_.append(piece);
  }

  void add(LineBuffer& file, std::size_t from, std::size_t to) {
    checkLineLength(file, scratch_.size(), from, to);
    scratch_.append(file.buffer.get() + from, to - from);
  }

  void addByte(char byte) {
    if (scratch_.size() == line_reading::kLongestLine) raiseLineTooLong();
    scratch_.push_back(byte);
  }

 private:
  Text& scratch_;
};

enum class BlockEnd {
  kNone,          // the line ends inside the block or at its last byte; the position is past it
  kInLine,        // the line goes on in the next block
  kInLineAfterLf  // the same, and a CR that starts the next block is data
};

// Takes the line through the current block. `at` is where the piece being read starts (the
// bytes from there on are not given to `parts` yet), `from` where the scan for the next line
// control goes on: in the CR mode past the LFs of the piece and a CR right after them. The LF
// mode ends the line inside the block or lets it go on (kNone or kInLine).
template <LineMode mode, typename Parts>
BlockEnd readInBlock(LineBuffer& file, Parts& parts, std::size_t& at, std::size_t from) {
  const char* data = file.buffer.get();
  ByteScan<LineControls<mode>> scan(data, file.fill);
  for (std::size_t stop; (stop = scan.firstFrom(from)) != file.fill;) {
    const char control = data[stop];
    if (control == 0) {
      parts.add(file, at, stop);
      at = from = stop + 1;
      continue;
    }
    std::size_t end = stop;
    if constexpr (mode == LineMode::kCr) {
      if (control == kLf) {
        file.heldLf = true;
        from = stop + 1;
        if (from == file.fill) return BlockEnd::kInLineAfterLf;
        if (data[from] == kCr) ++from;
        continue;
      }
    } else if (control == kLf && stop != at && data[stop - 1] == kCr) {
      // The CR belongs to the line end. A CR right before `at` cannot be: the byte there is a
      // dropped zero, the previous line's LF, or in the block before (see gatherLfPastBlocks).
      --end;
    }
    parts.add(file, at, end);
    file.position = stop;
    if (control == kEndOfData) {  // lineAvailable ends the data there
      if constexpr (mode == LineMode::kCr) file.lineEndedWithoutCr = true;
      return BlockEnd::kNone;
    }
    ++file.position;
    if constexpr (mode == LineMode::kCr) {
      // A CR at the end of the block ends the line now: the next read, which may wait, takes
      // an LF after it (refillOrEndData).
      if (file.position == file.fill) {
        file.lfMayFollow = true;
      } else if (data[file.position] == kLf) {
        ++file.position;
      }
    }
    return BlockEnd::kNone;
  }
  return BlockEnd::kInLine;
}

// The rest of a line (CR mode) whose block ended as `end` says, gathered in scratch after its
// pieces so far: the next block replaces the bytes they show.
void gatherCrPastBlocks(FileBlocks& blocks, LineBuffer& file, Text& scratch,
                        std::span<const std::string_view> pieces, std::size_t at, BlockEnd end) {
  PiecesInScratch gathered(scratch, pieces);
  while (end != BlockEnd::kNone) {
    gathered.add(file, at, file.fill);
    file.position = file.fill;
    if (!lineAvailable(blocks, file, ReadStage::kInLine)) {
      file.lineEndedWithoutCr = true;
      return;
    }
    at = file.position;
    const bool crIsData = end == BlockEnd::kInLineAfterLf && file.buffer[at] == kCr;
    end = readInBlock<LineMode::kCr>(file, gathered, at, at + (crIsData ? 1 : 0));
  }
}

// The rest of a line (LF mode) that runs on past its block, gathered in scratch after its pieces
// so far. A CR that ends a block waits for the next one: an LF there makes it the line end.
void gatherLfPastBlocks(FileBlocks& blocks, LineBuffer& file, Text& scratch,
                        std::span<const std::string_view> pieces, std::size_t at) {
  PiecesInScratch gathered(scratch, pieces);
  for (;;) {
    const bool crAtEdge = at != file.fill && file.buffer[file.fill - 1] == kCr;
    gathered.add(file, at, file.fill - (crAtEdge ? 1 : 0));
    file.position = file.fill;
    const bool more = lineAvailable(blocks, file, ReadStage::kInLine);
    if (crAtEdge) {
      if (more && file.buffer[file.position] == kLf) {
        ++file.position;
        return;
      }
      gathered.addByte(kCr);
    }
    if (!more) return;
    at = file.position;
    if (readInBlock<LineMode::kLf>(file, gathered, at, at) == BlockEnd::kNone) return;
  }
}

template <LineMode mode>
std::span<const std::string_view> readLineIn(FileBlocks& blocks, LineBuffer& file, Text& scratch,
                                             std::span<std::string_view> slots) {
  if (!lineAvailable(blocks, file))
    raiseReadError(errors::kInputPastEndOfFile, file, file.linesBegun + 1);
  ++file.linesBegun;
  PiecesInSlots inSlots(slots);
  std::size_t at = file.position;
  try {
    const BlockEnd end = readInBlock<mode>(file, inSlots, at, at);
    if (end == BlockEnd::kNone) return inSlots.pieces();
    if constexpr (mode == LineMode::kCr) {
      gatherCrPastBlocks(blocks, file, scratch, inSlots.pieces(), at, end);
    } else {
      gatherLfPastBlocks(blocks, file, scratch, inSlots.pieces(), at);
    }
  } catch (KromaError& error) {
    file.lineEndedWithoutCr = true;
    claimReadError(error, file, file.linesBegun);
    throw;
  } catch (const std::bad_alloc&) {
    file.lineEndedWithoutCr = true;
    raiseReadError(errors::kOutOfStringSpace, file, file.linesBegun);
  }
  slots[0] = scratch;
  return slots.first(1);
}

}  // namespace

bool readOtherLine(FileBlocks& blocks, LineBuffer& file, PaddedText& scratch, PaddedView& line) {
  if (!lineAvailable(blocks, file)) return false;
  std::string_view slot;
  Text& gathered = scratch.gather();
  const auto pieces = readLinePieces(blocks, file, gathered, std::span<std::string_view>(&slot, 1));
  if (pieces.empty()) {
    line = PaddedView();
  } else if (pieces[0].data() == gathered.data()) {
    line = scratch.padGathered();  // gathered across blocks
  } else {
    line = file.viewAt(static_cast<std::size_t>(pieces[0].data() - file.buffer.get()),
                       pieces[0].size());
  }
  return true;
}

bool refillOrEndData(FileBlocks& blocks, LineBuffer& file, ReadStage stage) {
  if (!file.moreData) return false;
  while (file.position == file.fill) {
    std::size_t count;
    try {
      count = blocks.readBlock();
    } catch (KromaError& error) {
      claimReadError(error, file,
                     stage == ReadStage::kInLine ? file.linesBegun : file.linesBegun + 1);
      throw;
    }
    if (count == 0) {
      file.moreData = false;
      return false;
    }
    file.fill = count;
    file.buffer[count] = kStopByte;
    file.position = 0;
    if (file.lfMayFollow) {  // the LF of a line end that came before the wait
      file.lfMayFollow = false;
      if (file.buffer[0] == kLf) file.position = 1;
    }
  }
  if (file.buffer[file.position] == kEndOfData) {
    file.moreData = false;
    return false;
  }
  return true;
}

std::span<const std::string_view> readLinePieces(FileBlocks& blocks, LineBuffer& file,
                                                 Text& scratch, std::span<std::string_view> slots) {
  return file.lineMode == LineMode::kCr ? readLineIn<LineMode::kCr>(blocks, file, scratch, slots)
                                        : readLineIn<LineMode::kLf>(blocks, file, scratch, slots);
}

}  // namespace kroma
