// Text line files by number (1..255): opened by name for input or output, read line by line
// and written as the bytes of each line followed by its line end, through one-block buffers. In
// the CR line mode a line ends at CR (one LF after it belongs to the line end) and is written
// with CR LF; in the LF mode it ends at LF (a CR right before it belongs to the line end) and is
// written with LF. In both, byte 0 is dropped and byte 26 ends the data. An error raised about a
// file names its number and the step (open, read, write, close) in its ErrorContext, and a read
// error the line being read. The parts behind it: file_table (numbers, opening, closing),
// devices, file_names, line_reader, line_writer, and file_system (the platform calls).
#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "base/text_primitives.h"
#include "files/console_device.h"
#include "files/file_system.h"
#include "files/line_buffer.h"

namespace kroma {

class FileSystem;
class FileTable;

/// What became of an output that a run dropped before it was complete.
enum class OutputFate {
  /// Nothing to say: never dropped, or an output written in place that keeps what reached it.
  kNone,
  /// It replaced an existing file, which is left byte for byte as it was.
  kLeftAsItWas,
  /// It was a new file, and was removed: after a failed write it would have ended mid-line.
  kNotKept,
};
class LineInput;
class LineOutput;

class TextFiles {
 public:
  /// Makes the file table; `fileSystem` is where files and devices are reached (null: the real
  /// system).
  explicit TextFiles(ConsoleDevice* console = nullptr, FileSystem* fileSystem = nullptr);
  /// Closes what is still open, dropping errors; endRun closes files properly first.
  ~TextFiles();
  TextFiles(const TextFiles&) = delete;
  TextFiles& operator=(const TextFiles&) = delete;

  /// Opens an existing file or an input device ("-" is standard input, as KYBD:). `typedName` is
  /// the same name in the letter case the user typed (empty: same as name); it is preferred when
  /// several entries match.
  void openInput(std::string_view name, int number, std::string_view typedName = {});
  /// Opens or creates a file, or an output device. The file is the entry spelled as typed (its
  /// directories found in any case) or a new one in that spelling (created exclusively), never
  /// an entry that differs only in case. An existing regular file with one link, the run's to
  /// replace (its owner and group kept, no other extended attributes than a new file gets, no
  /// mount point, not someone else's in a sticky directory), gets its new contents in a new file
  /// beside its final target, which takes its place only through completeOutput: closed any
  /// other way, the existing file stays as it was. Any other existing output is written in place
  /// and keeps its bytes until the first block is written. A new output is removed when it is
  /// dropped after a failed write or a signal. A file that is open under any number, or that the
  /// name finds in any case, is refused with error 55. "-" is standard output: written in blocks
  /// like a file, never closed. Outputs that are not replacing ones are written out before a
  /// read of an input that would wait; a closed pipe there throws SignalExit{SIGPIPE}.
  void openOutput(std::string_view name, int number, std::string_view typedName = {});
  /// Opens an output as openOutput does, except when `name` leads to the regular file `replaced`
  /// (by device and inode: under any name, through a symbolic or a hard link): the output is then
  /// always a new file in the directory of that file's final target (symbolic links followed),
  /// without a name where it can be linked later, else under a hidden unique name, with its mode
  /// and, where the system allows, its owner. It takes the target's place only through
  /// completeOutput, flushed to storage first; closed any other way it is removed and the target
  /// stays as it was. Error 75 (or another open error) when the new file cannot be created. No
  /// `replaced`: openOutput.
  void openOutputReplacing(std::string_view name, int number, std::string_view typedName,
                           const std::optional<FileStatus>& replaced);
  /// Closes output `number` as the run's last step that counts: its point of no return. A
  /// replacing output is written out (flushed to storage where it replaces its own input),
  /// closed and renamed over its target; if any of that fails, or a terminating signal has
  /// arrived, the new file is removed and the target is left as it was. Any other output is
  /// written out and closed; a signal that has arrived before drops it as abandonFiles does.
  /// Once it is done, a terminating signal no longer ends the run as a failure.
  void completeOutput(int number);
  /// Creates a new private file (mode 0600) in the current directory and opens it for output:
  /// without a name where the file system allows (O_TMPFILE), else exclusively under a new
  /// unique name that is removed at once (should that fail, when the file closes). Nobody else
  /// can open it, and it is gone once closed.
  void openTemporary(int number);
  /// Makes output `number`, a regular file such as the temporary file, an input read from its
  /// first byte: what is buffered is written out, and it is read back through the same open
  /// file, never by name. Error 54 for an output that is not a regular file.
  void readBack(int number);
  /// The identity (device and inode) of the file open under `number` when that is a regular
  /// file, standard input included; none otherwise.
  std::optional<FileStatus> regularFileIdentity(int number) const;
  /// Error 55 when standard output is a regular file that is the input `inputNumber` or the
  /// existing file that the output name would open: each byte on standard output would grow the
  /// input while it is read, or mix into the output. The error's context names the file
  /// (fileNumber `inputNumber` or `outputNumber`) with standardOutput set. A run calls this
  /// before it writes anything to standard output.
  void requireStandardOutputApart(int inputNumber, std::string_view outputName, int outputNumber,
                                  std::string_view typedOutputName = {});
  /// Sets `notice`, which is told right before every read or open that may wait (a pipe, a FIFO or
  /// a terminal with nothing ready, a FIFO or device opened); null for none. A regular file is
  /// never waited for, and its reads cost no more.
  void setWaitNotice(WaitNotice* notice);
  /// The line mode of every file opened from now on, the temporary file included; kCr until set.
  /// A temporary file opened in the LF mode keeps a CR that ends one of its lines when it is read
  /// back (a zero byte goes between them), so its lines come back as they were written.
  void setLineMode(LineMode mode);
  /// True when input `number`, read in the CR mode, has held an LF byte but no line has ended in
  /// a CR so far: a Unix text file read as one line.
  bool readLfWithoutCrLineEnd(int number) const;
  /// Writes the bytes of `text`, then the line end (CR LF, or LF in the LF mode).
  void writeLine(int number, std::string_view text) {
    writeLine(number, std::span<const std::string_view>(&text, 1));
  }
  /// Writes the pieces one after another, then the line end: the same bytes as writeLine of the
  /// text they make up together, without putting that text together first.
  void writeLine(int number, std::span<const std::string_view> pieces);
  /// The pump's handle on input `number` (files/line_pump.h): error 52 when nothing is open
  /// under it, 54 for an output; its reads raise 5 for a line of 32767 bytes or more.
  LineInput lineInput(int number);
  /// The pump's handle on output `number` (files/line_pump.h): error 52 or 54 as for writeLine.
  LineOutput lineOutput(int number);
  /// Closes the listed numbers, last listed first; an empty list closes every open file.
  /// Numbers that are not open are passed over. Outputs are written out first, but an output
  /// that replaces a file is dropped, the file left as it was: only completeOutput puts it in
  /// place.
  void closeFiles(std::initializer_list<int> numbers);
  /// Closes every open file and drops what its buffer holds, as an interrupted run does: an
  /// output that replaces a file is removed and the file stays as it was, a new output is
  /// removed, one written in place keeps what reached it.
  void abandonFiles();
  /// What became of output `number` when it was last dropped before it was complete.
  OutputFate outputFate(int number) const;
  /// Where the files are reached, for the calls on them that go by name.
  FileSystem& fileSystem() const;

 private:
  std::unique_ptr<FileTable> table_;
};

}  // namespace kroma
