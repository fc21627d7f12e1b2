// The open files by their numbers 1..255, and the steps of opening and closing them: a name is
// a device or a disk file found from the current directory, an output is never a file that is
// open already, and closing writes out every buffered byte first. The blocks of an output are
// written out here too, since a failed write closes the file and frees its number. An output
// that replaces a file is a new file beside it that takes its place only when complete, and a
// new output is removed when it is dropped incomplete. An error on a file is given the file's
// number and the step it struck (ErrorContext) on its way out.
#pragma once

#include <array>
#include <initializer_list>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "base/error.h"
#include "files/internal/devices.h"
#include "files/internal/open_file.h"
#include "files/text_files.h"

namespace kroma {

/// Names the file and the step in an error that no deeper step has named already.
void claimError(KromaError& error, int number, FileStep step);
/// Claims `error` for a read of `input`, naming line `lineNumber` too.
void claimReadError(KromaError& error, const LineBuffer& input, std::int64_t lineNumber);
/// Raises `error`, naming file `number` and the step.
[[noreturn]] void raiseFileError(int error, int number, FileStep step,
                                 std::source_location where = std::source_location::current());
/// Raises `error`, naming the input, the read and line `lineNumber`.
[[noreturn]] void raiseReadError(int error, const LineBuffer& input, std::int64_t lineNumber,
                                 std::source_location where = std::source_location::current());

/// Does `work` on file `number`, naming the file and the step in the error it may raise. For the
/// steps that are not done for every line: a try block costs the hot paths a few instructions.
template <typename Work>
decltype(auto) onFile(int number, FileStep step, Work&& work) {
  try {
    return work();
  } catch (KromaError& error) {
    claimError(error, number, step);
    throw;
  }
}

class FileTable {
 public:
  FileTable(ConsoleDevice* console, FileSystem& fileSystem);
  /// Closes what is still open, dropping errors.
  ~FileTable();
  FileTable(const FileTable&) = delete;
  FileTable& operator=(const FileTable&) = delete;

  FileSystem& fileSystem() const { return fileSystem_; }
  /// The open file of that number, or null.
  OpenFile* find(int number) const {
    return number >= 1 && number <= kHighestNumber ? table_[number].get() : nullptr;
  }
  /// The input `number`: error 52 when nothing is open under it, `errorForOutput` for an output.
  OpenFile& input(int number, int errorForOutput) const {
    return opened(number, Direction::kInput, errorForOutput);
  }
  /// The output `number`: error 52 when nothing is open under it, 54 for an input.
  OpenFile& output(int number) const {
    return opened(number, Direction::kOutput, errors::kBadFileMode);
  }

  /// The line mode of the files opened from now on.
  void setLineMode(LineMode mode) { lineMode_ = mode; }
  /// The notice given before each read or open that may wait; null for none.
  void setWaitNotice(WaitNotice* notice) { waitNotice_ = notice; }

  /// Opens a file or a device under the free number `number`; see TextFiles.
  void open(std::string_view name, std::string_view typedName, int number, Direction direction);
  /// Opens an output that replaces `replaced` when it names that file; see TextFiles.
  void openReplacing(std::string_view name, std::string_view typedName, int number,
                     const std::optional<FileStatus>& replaced);
  /// Creates a new private file without a name in the current directory and opens it for
  /// output; see TextFiles.
  void openTemporary(int number);
  /// Turns the output `number` into an input read from its start; see TextFiles.
  void readBack(int number);
  /// Closes the output `number`, putting a replacing output in its target's place.
  void complete(int number);
  /// Closes the listed numbers, last listed first, or every open file for an empty list.
  void closeFiles(std::initializer_list<int> numbers);
  /// Closes every open file without writing out its buffer: output not yet written is lost.
  void abandonFiles();
  /// What became of output `number` when it was last dropped; see TextFiles.
  OutputFate outputFate(int number) const {
    return number >= 1 && number <= kHighestNumber ? fates_[number] : OutputFate::kNone;
  }
  /// The identity of the existing regular file that `name` would open (links followed); none
  /// for a device, a missing file or a name that cannot be resolved.
  std::optional<FileStatus> existingFile(std::string_view name, std::string_view typedName) const;

  /// Writes the bytes waiting in the buffer of an output out to its file or device. A closed
  /// pipe on standard output ("-") ends the run as SIGPIPE would: SignalExit.
  void writeOut(OpenFile& file);
  /// Called before a block of `input` is read: when that read would wait for its data (an input
  /// that is not a regular file, with nothing ready), what standard output ("-") holds goes out
  /// and the wait notice is given first, so a pipe shows each line as it comes and the display
  /// what is done. A regular file costs one test.
  void beforeBlockRead(const OpenFile& input) {
    if (!isRegular(input.identity)) beforeReadThatMayWait(input);
  }
  /// Waits up to `limit` for `input` to have something to read, after what beforeBlockRead does
  /// when it would wait; true when it has.
  bool inputReadyWithin(const OpenFile& input, std::chrono::milliseconds limit) {
    beforeBlockRead(input);
    return kroma::inputReadyWithin(fileSystem_, input, limit);
  }

 private:
  static constexpr int kHighestNumber = 255;

  OpenFile& opened(int number, Direction direction, int errorForOther) const {
    OpenFile* file = find(number);
    if (file == nullptr || file->direction != direction) refuse(number, direction, errorForOther);
    return *file;
  }
  // Looks the file up again itself: the callers, on the hot paths, keep nothing for it but the
  // number, which the error names.
  [[noreturn]] void refuse(int number, Direction direction, int errorForOther) const;
  void requireFreeNumber(int number) const;
  bool isOpenFile(std::string_view path, const std::optional<FileStatus>& identity) const;
  bool isOpenSerialPort(int unit) const;
  ResolvedName resolveDiskName(std::string_view name, std::string_view typedName,
                               Direction direction) const;
  OpenFile* openStandardOutput() const;
  void refuseOpenFileAsOutput(std::string_view name, std::string_view typedName,
                              const ResolvedName& resolved,
                              const std::optional<FileStatus>& existing) const;
  std::optional<FileStatus> inputStatus(const ResolvedName& resolved) const;
  std::unique_ptr<OpenFile> openDiskInput(const ResolvedName& resolved);
  std::unique_ptr<OpenFile> openDiskOutput(const std::string& path);
  std::unique_ptr<OpenFile> outputRecord(const std::string& path, int handle);
  std::unique_ptr<OpenFile> openedExistingOutput(const std::string& path, int handle);
  std::unique_ptr<OpenFile> openedNewOutput(const std::string& created, int handle);
  std::optional<std::string> danglingLinkTarget(const std::string& path) const;
  void beforeReadThatMayWait(const OpenFile& input);
  bool holdsBytesToWriteOut() const;
  void beforeWaiting();
  std::optional<std::string> replacedTarget(const ResolvedName& resolved,
                                            const FileStatus& replaced);
  std::unique_ptr<OpenFile> replacementOf(const std::string& path, const FileStatus& existing,
                                          int handle);
  bool mayReplace(const FileStatus& existing, const FileStatus& directory, int handle);
  std::unique_ptr<OpenFile> createReplacement(const std::string& target, const FileStatus& replaced,
                                              bool inPlaceStrip);
  int createReplacementHandle(const std::string& directory, OpenFile& file);
  void forgetReplacement(OpenFile& file);
  int createTemporary(const std::string& directory, std::string& name);
  int openUnnamedFile(const std::string& directory);
  int createNamedFile(const std::string& directory, std::string& name);
  void install(std::unique_ptr<OpenFile> file, int number);
  void close(OpenFile& file);
  void closeHandle(const OpenFile& file);
  void removeCreatedName(OpenFile& file);
  bool removeNewOutput(const OpenFile& file);
  bool stillNames(const std::string& name, const OpenFile& file);
  void finishOutput(OpenFile& file);
  void putInPlace(OpenFile& file);
  void giveHiddenName(OpenFile& file);
  void writeOutBlock(OpenFile& file);
  std::size_t writeBlock(OpenFile& file, std::string_view block);
  void forget(OpenFile& file);
  [[noreturn]] void failOutput(OpenFile& file, int error);
  [[noreturn]] void endAtClosedPipe(OpenFile& file);

  ConsoleDevice* console_;
  FileSystem& fileSystem_;
  std::array<std::unique_ptr<OpenFile>, kHighestNumber + 1> table_;
  LineMode lineMode_ = LineMode::kCr;
  /// The number standard output ("-") was last opened under; 0 for none.
  int standardOutputNumber_ = 0;
  WaitNotice* waitNotice_ = nullptr;
  std::array<OutputFate, kHighestNumber + 1> fates_{};
};

}  // namespace kroma
