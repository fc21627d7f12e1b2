// One open text file: where its bytes come from or go (a descriptor, or one of the console's two
// printing paths) and, in its hot part (files/line_buffer.h), its buffer and how its lines end;
// the descriptor calls it goes through, retried after an interruption; and how the platform's
// error numbers map onto the program's. Seen by the file layer alone.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/signals.h"
#include "files/file_names.h"
#include "files/file_system.h"
#include "files/line_buffer.h"

namespace kroma {

/// Where the bytes of a file go: a descriptor, or one of the console's two printing paths.
enum class Sink { kHandle, kScreen, kConsole };

class FileTable;

/// The whole record of an open file: the hot buffer state the pump works on (LineBuffer), its
/// block edges (FileBlocks, through the table it is open in) and the cold fields only the file
/// layer looks at.
struct OpenFile final : LineBuffer, FileBlocks {
  std::size_t readBlock() override;
  void writeOut() override;
  bool readWouldWait() const override;
  bool readyWithin(std::chrono::milliseconds limit) override;

  /// The table the file is open in, set when it is given its number.
  FileTable* table = nullptr;
  Direction direction = Direction::kInput;
  Sink sink = Sink::kHandle;
  int handle = -1;
  bool ownsHandle = true;  // standard input stays open when the keyboard is closed
  bool isDevice = false;
  Device device = Device::kNone;
  int unit = 0;
  std::string resolvedName;  // empty for devices
  std::optional<FileStatus> identity;
  /// Output: an existing regular file that holds bytes is cut to nothing when its first block
  /// goes out.
  bool emptyPending = false;
  /// A name this file was created under that is not to stay: it is removed when the file
  /// closes (if it still names this file), unless a replacing output takes `replaces` with it.
  std::string createdName;
  /// A replacing output: the path of the file it takes the place of once it is complete.
  std::string replaces;
  /// A replacing output made without a name: it is given a hidden one just before it takes the
  /// place of `replaces`.
  bool unnamed = false;
  /// A replacing output whose bytes go to storage before it takes its target's place (it
  /// replaces the only copy of its own input).
  bool syncsBeforeReplacing = false;
  /// A new output: the name it was created under. The file is removed (while the name still
  /// leads to it) when it is dropped after a failed write or a signal, and kept when it closes.
  std::string newOutputName;
  /// An output that is not a replacing one: what it holds is written out before each read of
  /// the input that would wait, so a reader of the file sees the lines as they come.
  bool writesOutBeforeWaits = false;
};

/// The error number of a failed open.
int openFailure(int error, Direction direction, bool isDevice);
/// The error number of a failed write, cut or close of an output: the bytes did not all arrive.
int writeFailure(int error);

/// open(2) with O_CLOEXEC and O_NOCTTY, retried after EINTR; -1 with errno as open leaves it.
int openHandle(FileAccess& fileSystem, const std::string& path, int flags, mode_t mode);
std::optional<FileStatus> statusOf(FileAccess& fileSystem, const std::string& path);
std::optional<FileStatus> statusOf(FileAccess& fileSystem, int handle);
inline bool isRegular(const std::optional<FileStatus>& status) {
  return status && status->kind == FileKind::kRegular;
}
/// Both are regular files, and the same one (device and inode).
bool sameRegularFile(const std::optional<FileStatus>& a, const std::optional<FileStatus>& b);

/// Whether opening a file of this kind may wait: a FIFO waits for its other end, a device may
/// wait for its line; a regular file, a directory or a missing file never does.
bool openMayWait(const std::optional<FileStatus>& status);
/// Whether reading the next block of `input` would wait now: false for a regular file, which is
/// never asked (it costs nothing), else true when nothing is ready to be read.
bool readWouldWait(FileAccess& fileSystem, const OpenFile& input);

/// Waits up to `limit` for `input` to have something to read; true when it has (a regular file
/// at once), false when the time ran out with nothing. Throws SignalExit when a terminating
/// signal has arrived before the wait or arrives during it.
bool inputReadyWithin(FileAccess& fileSystem, const OpenFile& input,
                      std::chrono::milliseconds limit);

/// read(2) of one block through callUnlessSignalled: a terminating signal cannot find it waiting.
ssize_t readWaitingUnlessSignalled(FileAccess& fileSystem, int handle, char* buffer);
/// The error of a failed read of `file` with errno `error`.
[[noreturn]] void raiseReadFailure(const OpenFile& file, int error);

/// Reads the next block of an input into its buffer from the start, retried after EINTR: the
/// number of bytes read, 0 at the end of the data. Throws SignalExit when a terminating signal
/// has arrived before the read or arrives while it waits. Inline, so that the caller's own look
/// at whether the file is regular serves both.
inline std::size_t readBlock(FileAccess& fileSystem, OpenFile& file) {
  // Looked at for every block, since a line need never end (a run of zero bytes). A regular
  // file never waits: its read is made as it stands.
  throwIfSignalled();
  const bool mayWait = !isRegular(file.identity);
  for (;;) {
    ssize_t count = mayWait ? readWaitingUnlessSignalled(fileSystem, file.handle, file.buffer.get())
                            : fileSystem.read(file.handle, file.buffer.get(), kFileBufferSize);
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) raiseReadFailure(file, errno);
    throwIfSignalled();
  }
}

/// write(2) through callUnlessSignalled: a terminating signal cannot find it waiting.
ssize_t writeWaitingUnlessSignalled(FileAccess& fileSystem, int handle, std::string_view bytes);

/// One write(2) of `bytes` to the descriptor of `file` that a terminating signal cannot find
/// waiting: -1 with errno EINTR when one comes before it or while it waits. A regular file never
/// waits: its write is made as it stands, and the signal is looked at after it.
inline ssize_t writeUnlessSignalled(FileAccess& fileSystem, const OpenFile& file,
                                    std::string_view bytes) {
  if (isRegular(file.identity)) return fileSystem.write(file.handle, bytes.data(), bytes.size());
  return writeWaitingUnlessSignalled(fileSystem, file.handle, bytes);
}

}  // namespace kroma
