// The hot part of an open file, apart from its cold fields (names, descriptor, identity): its
// buffer of one block with the pad behind it, how far reading or writing has got in it, and how its
// lines end; and the narrow interface through which the reading and writing of lines reach the
// rest of the file layer at a block edge (FileBlocks). The line pump (files/line_pump.h) works on
// these two alone; everything else about a file stays inside the file layer.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/padded_bytes.h"

namespace kroma {

/// The block of every read and write and the size of each file's buffer: 64 KiB, since each read
/// or write is a system call. A build may set KROMA_BLOCK_SIZE to another size, so that the tests
/// can show that nothing else depends on it (they run at 8192 bytes too).
#ifdef KROMA_BLOCK_SIZE
inline constexpr std::size_t kFileBufferSize = KROMA_BLOCK_SIZE;
#else
inline constexpr std::size_t kFileBufferSize = 65536;
#endif

/// The byte an input keeps behind the bytes read: a line control, so a scan for the end of a
/// line needs no test of where the bytes end.
inline constexpr char kStopByte = '\0';

enum class Direction { kInput, kOutput };
/// How lines end: CR (one LF after it belongs to the line end) and written as CR LF, or LF (a CR
/// right before it belongs to the line end) and written as LF.
enum class LineMode { kCr, kLf };
/// How an output's lines end, as the writer tells them apart with one test for the common case:
/// CR LF or LF into the buffer of a descriptor, or either through SCRN: or CONS:,
/// which write each line out as soon as it ends.
enum class LineEndPath { kCrLf, kLf, kWrittenPerLine };

struct LineBuffer : private PaddedBuffer {
  /// kFileBufferSize bytes, then kPad bytes that are never data.
  std::unique_ptr<char[]> buffer;
  /// Input: the bytes of the buffer that were read, with kStopByte at index `fill` behind them
  /// (in the pad when the block is full), where every line scan stops. Output: unused.
  std::size_t fill = 0;
  /// Input: the next byte to take. Output: the bytes waiting to be written.
  std::size_t position = 0;
  /// Input: false for good once the end of the data is reached.
  bool moreData = true;
  LineMode lineMode = LineMode::kCr;
  LineEndPath lineEndPath = LineEndPath::kCrLf;
  /// Output in the LF mode that the program reads back itself (the strip run's temporary file):
  /// a line ending in CR gets a zero byte before its LF, which reading drops, so the CR stays
  /// data instead of joining the line end.
  bool keepsLastCr = false;
  /// Input: the lines whose reading has begun, the one being read included.
  std::int64_t linesBegun = 0;
  /// The file's number, which the errors raised about it name.
  int number = 0;
  /// Input in the CR mode: an LF was met inside a line; a line ended otherwise than at a CR
  /// (where the data ends, at its end or at a byte 26, or cut off by an error), which only the
  /// last line begun can.
  bool heldLf = false;
  bool lineEndedWithoutCr = false;
  /// Input in the CR mode: the last line ended at the last byte of the block, a CR; an LF that
  /// starts the next block belongs to its line end. The line is taken without waiting for it.
  bool lfMayFollow = false;

  /// The `size` bytes of the buffer from index `from` (within kFileBufferSize), pad behind.
  PaddedView viewAt(std::size_t from, std::size_t size) const {
    return viewOf(buffer.get() + from, size);
  }
  /// Room for `size` bytes at the position (within kFileBufferSize), pad behind.
  PaddedRoom roomAtPosition(std::size_t size) { return roomOf(buffer.get() + position, size); }
  /// Room for `size` bytes at `to`, a place in the buffer that has room for them.
  PaddedRoom roomAt(char* to, std::size_t size) { return roomOf(to, size); }
};

/// The block edges of an open file: what the reading and writing of its lines ask of the file
/// layer when the buffer is used up or full. Called once a block, never once a line.
class FileBlocks {
 public:
  /// Reads the next block of an input into its buffer from the start, outputs that a reader may
  /// watch written out first when the read may wait: the bytes read, 0 at the end of the data.
  virtual std::size_t readBlock() = 0;
  /// Writes out what the buffer of an output holds.
  virtual void writeOut() = 0;
  /// Whether a read of the next block started now would wait: never for a regular file, else
  /// when nothing is ready to be read (a pipe, a terminal).
  virtual bool readWouldWait() const = 0;
  /// Waits up to `limit` for the next block to be ready to read, after what readBlock does first
  /// when it may wait; true when it is (a regular file at once).
  virtual bool readyWithin(std::chrono::milliseconds limit) = 0;

 protected:
  ~FileBlocks() = default;
};

}  // namespace kroma
