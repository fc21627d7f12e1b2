// One open text file: where its bytes come from or go (a descriptor, or one of the console's two
// printing paths), how its lines end, its 8192-byte buffer and how far reading or writing has got
// in it; the descriptor calls it goes through, retried after an interruption; and how the
// platform's error numbers map onto the program's.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "files/file_names.h"
#include "files/file_system.h"

namespace kroma {

inline constexpr std::size_t kFileBufferSize = 8192;
/// Bytes after the kFileBufferSize of every file buffer that are never data: the line loops move
/// whole blocks of sixteen bytes, which may run past the last byte they use, in and out.
inline constexpr std::size_t kBufferSlack = 32;

enum class Direction { kInput, kOutput };
/// How lines end: CR (one LF after it belongs to the line end) and written as CR LF, or LF (a CR
/// right before it belongs to the line end) and written as LF.
enum class LineMode { kCr, kLf };
/// Where the bytes of a file go: a descriptor, or one of the console's two printing paths.
enum class Sink { kHandle, kScreen, kConsole };
/// How an output's lines end, as the writer tells them apart with one test in the usual case:
/// CR LF or LF into the buffer of a descriptor, or either through the screen or the console,
/// which show each line as it is written.
enum class LineEndPath { kCrLf, kLf, kShownAtOnce };

struct OpenFile {
  int number = 0;
  Direction direction = Direction::kInput;
  Sink sink = Sink::kHandle;
  int handle = -1;
  bool ownsHandle = true;  // standard input stays open when the keyboard is closed
  bool isDevice = false;
  Device device = Device::kNone;
  int unit = 0;
  LineMode lineMode = LineMode::kCr;
  std::string resolvedName;  // empty for devices
  std::optional<FileStatus> identity;
  std::unique_ptr<char[]> buffer;
  /// Input: the bytes of the buffer that were read. Output: unused.
  std::size_t fill = 0;
  /// Input: the next byte to take. Output: the bytes waiting to be written.
  std::size_t position = 0;
  /// Input: false for good once the end of the data is reached.
  bool moreData = true;
  /// Output: an existing regular file that holds bytes is cut to nothing when its first block
  /// goes out.
  bool emptyPending = false;
  LineEndPath lineEndPath = LineEndPath::kCrLf;
  /// Output in the LF mode that the program reads back itself (the strip run's temporary file):
  /// a line ending in CR gets a zero byte before its LF, which reading drops, so the CR stays
  /// data instead of joining the line end.
  bool keepsLastCr = false;
  /// Input: the lines whose reading has begun, the one being read included.
  std::int64_t linesBegun = 0;
  /// Input in the CR mode: an LF was met inside a line; a line ended otherwise than at a CR
  /// (where the data ends, at its end or at a byte 26, or cut off by an error), which only the
  /// last line begun can.
  bool heldLf = false;
  bool lineEndedWithoutCr = false;
  /// A name this file was created under that is not to stay: it is removed when the file
  /// closes (if it still names this file), unless a replacing output takes `replaces` with it.
  std::string createdName;
  /// A replacing output: the path of the file it takes the place of once it is complete.
  std::string replaces;
};

/// The error number of a failed open.
int openFailure(int error, Direction direction, bool isDevice);
/// The error number of a failed write, cut or close of an output: the bytes did not all arrive.
int writeFailure(int error);

/// open(2) with O_CLOEXEC and O_NOCTTY, retried after EINTR; -1 with errno as open leaves it.
int openHandle(FileSystem& fileSystem, const std::string& path, int flags, mode_t mode);
std::optional<FileStatus> statusOf(FileSystem& fileSystem, const std::string& path);
std::optional<FileStatus> statusOf(FileSystem& fileSystem, int handle);
inline bool isRegular(const std::optional<FileStatus>& status) {
  return status && status->kind == FileKind::kRegular;
}
/// Both are regular files, and the same one (device and inode).
bool sameRegularFile(const std::optional<FileStatus>& a, const std::optional<FileStatus>& b);

/// What the file layer tells right before a read or an open that may wait for its data or its
/// other end (a pipe, a FIFO, a terminal, a device's line): the program can bring its display up
/// to date then, so that what the run has done is seen while it waits.
class WaitNotice {
 public:
  virtual void beforeWaiting() = 0;

 protected:
  ~WaitNotice() = default;
};

/// Whether opening a file of this kind may wait: a FIFO waits for its other end, a device may
/// wait for its line; a regular file, a directory or a missing file never does.
bool openMayWait(const std::optional<FileStatus>& status);
/// Whether reading the next block of `input` would wait now: false for a regular file, which is
/// never asked (it costs nothing), else true when nothing is ready to be read.
bool readWouldWait(FileSystem& fileSystem, const OpenFile& input);

/// Reads the next block of an input into its buffer from the start, retried after EINTR: the
/// number of bytes read, 0 at the end of the data. Throws SignalExit first when a terminating
/// signal has arrived.
std::size_t readBlock(FileSystem& fileSystem, OpenFile& file);

}  // namespace kroma
