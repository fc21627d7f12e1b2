#include "files/internal/file_table.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <new>
#include <optional>

#include "base/error.h"
#include "base/signals.h"

namespace kroma {
namespace {

bool sameFile(const FileStatus& a, const FileStatus& b) {
  return a.device == b.device && a.inode == b.inode;
}

}  // namespace

void claimError(KromaError& error, int number, FileStep step) {
  ErrorContext& context = error.context();
  if (context.step != FileStep::kNone) return;
  context.fileNumber = number;
  context.step = step;
}

void claimReadError(KromaError& error, const OpenFile& input, std::int64_t lineNumber) {
  if (error.context().step == FileStep::kNone) error.context().lineNumber = lineNumber;
  claimError(error, input.number, FileStep::kRead);
}

void raiseFileError(int error, int number, FileStep step, std::source_location where) {
  raiseError(error, ErrorContext{.fileNumber = number, .step = step}, where);
}

void raiseReadError(int error, const OpenFile& input, std::int64_t lineNumber,
                    std::source_location where) {
  raiseError(
      error,
      ErrorContext{.fileNumber = input.number, .step = FileStep::kRead, .lineNumber = lineNumber},
      where);
}

FileTable::FileTable(ConsoleDevice* console, FileSystem& fileSystem)
    : console_(console), fileSystem_(fileSystem) {}

FileTable::~FileTable() {
  for (int number = kHighestNumber; number >= 1; --number) {
    OpenFile* file = find(number);
    if (file == nullptr) continue;
    try {
      close(*file);
    } catch (...) {
      // An error here has nowhere to go; the descriptor is released below all the same.
    }
    if (OpenFile* left = find(number)) forget(*left);
  }
}

void FileTable::refuse(int number, Direction direction, int errorForOther) const {
  raiseFileError(find(number) == nullptr ? errors::kBadFileNameOrNumber : errorForOther, number,
                 direction == Direction::kInput ? FileStep::kRead : FileStep::kWrite);
}

void FileTable::requireFreeNumber(int number) const {
  if (number < 1 || number > kHighestNumber) raiseError(errors::kBadFileNameOrNumber);
  if (table_[number]) raiseError(errors::kFileAlreadyOpen);
}

// True when an open file has this path, or is this regular file under another name.
bool FileTable::isOpenFile(std::string_view path, const std::optional<FileStatus>& identity) const {
  for (const auto& file : table_) {
    if (!file) continue;
    if (!file->resolvedName.empty() && file->resolvedName == path) return true;
    if (isRegular(identity) && isRegular(file->identity) && sameFile(*identity, *file->identity))
      return true;
  }
  return false;
}

bool FileTable::isOpenSerialPort(int unit) const {
  for (const auto& file : table_)
    if (file && file->device == Device::kSerial && file->unit == unit) return true;
  return false;
}

OpenFile* FileTable::openStandardOutput() const {
  OpenFile* file = find(standardOutputNumber_);
  return file != nullptr && file->device == Device::kStandardStream ? file : nullptr;
}

// An output must never be a file that is open: not under its own name, nor through a symbolic
// or hard link, or the input would be truncated under the reader. Nor may it be the open file
// that its name finds without regard to letter case: that names the input, even where the
// spelling as typed makes a new file.
void FileTable::refuseOpenFileAsOutput(std::string_view name, std::string_view typedName,
                                       const ResolvedName& resolved,
                                       const std::optional<FileStatus>& existing) const {
  if (isOpenFile(resolved.path, existing)) raiseError(errors::kFileAlreadyOpen);
  const std::string anyCase = resolveName(name, typedName, fileSystem_).path;
  if (anyCase != resolved.path && isOpenFile(anyCase, statusOf(fileSystem_, anyCase)))
    raiseError(errors::kFileAlreadyOpen);
}

// ----- opening -----

void FileTable::open(std::string_view name, std::string_view typedName, int number,
                     Direction direction) {
  if (name.empty()) raiseError(errors::kBadFileNameOrNumber);
  const bool output = direction == Direction::kOutput;
  DeviceName device = deviceOf(name);
  ResolvedName resolved;
  std::optional<FileStatus> existing;  // what an output's name leads to, links followed
  if (device.device == Device::kNone) {
    resolved = resolveDiskName(name, typedName, direction);
    if (output) existing = statusOf(fileSystem_, resolved.path);
  }
  requireFreeNumber(number);
  if (device.device == Device::kSerial && isOpenSerialPort(device.unit))
    raiseError(errors::kFileAlreadyOpen);
  const bool standardOutput = output && device.device == Device::kStandardStream;
  if (standardOutput && openStandardOutput() != nullptr) raiseError(errors::kFileAlreadyOpen);
  if (output && device.device == Device::kNone)
    refuseOpenFileAsOutput(name, typedName, resolved, existing);
  // A FIFO waits for its other end, a device file (the serial ports and the printers among
  // them) may wait for its line.
  const bool mayWait = device.device == Device::kNone
                           ? openMayWait(output ? existing : inputStatus(resolved))
                           : device.device == Device::kSerial || device.device == Device::kPrinter;
  if (mayWait) beforeWaiting();
  std::unique_ptr<OpenFile> file =
      device.device == Device::kNone
          ? openDiskFile(resolved, direction)
          : openDevice(device, direction, fileSystem_, console_ != nullptr);
  // Standard output redirected to the input file would grow it under the reader.
  if (standardOutput && isOpenFile({}, file->identity)) raiseError(errors::kFileAlreadyOpen);
  install(std::move(file), number);
  if (standardOutput) standardOutputNumber_ = number;
}

// A disk file's name as opening it and the checks before that see it: resolved from the current
// directory, error 64 for a wildcard in its last component. The output file itself is the entry
// spelled as typed, or a new one: on Linux an entry that differs only in case is another file,
// which must not lose its bytes.
ResolvedName FileTable::resolveDiskName(std::string_view name, std::string_view typedName,
                                        Direction direction) const {
  ResolvedName resolved = resolveName(
      name, typedName, fileSystem_,
      direction == Direction::kOutput ? LastComponent::kAsSpelled : LastComponent::kAnyCase);
  if (hasWildcard(resolved.lastComponent())) raiseError(errors::kBadFileName);
  return resolved;
}

std::optional<FileStatus> FileTable::existingFile(std::string_view name,
                                                  std::string_view typedName) const {
  if (name.empty() || deviceOf(name).device != Device::kNone) return std::nullopt;
  try {
    const ResolvedName resolved = resolveDiskName(name, typedName, Direction::kOutput);
    std::optional<FileStatus> status = statusOf(fileSystem_, resolved.path);
    if (isRegular(status)) return status;
  } catch (const KromaError&) {
    // A name that cannot be resolved names no file; opening it raises the error in its turn.
  }
  return std::nullopt;
}

// What an input's name leads to, as far as whether opening it may wait: a regular file or a
// directory that the look-up found as spelled is not asked about again.
std::optional<FileStatus> FileTable::inputStatus(const ResolvedName& resolved) const {
  if (resolved.lastKind == FileKind::kRegular || resolved.lastKind == FileKind::kDirectory)
    return FileStatus{.kind = *resolved.lastKind};
  return statusOf(fileSystem_, resolved.path);
}

std::unique_ptr<OpenFile> FileTable::openDiskFile(const ResolvedName& resolved,
                                                  Direction direction) {
  const std::string& path = resolved.path;
  bool output = direction == Direction::kOutput;
  int handle = output ? openHandle(fileSystem_, path, O_WRONLY | O_CREAT, 0666)
                      : openHandle(fileSystem_, path, O_RDONLY, 0);
  if (handle < 0) {
    int error = errno;
    if (error == ENOENT && !output) {
      std::optional<FileStatus> parent = statusOf(fileSystem_, std::string(resolved.directory()));
      if (!parent || parent->kind != FileKind::kDirectory) raiseError(errors::kPathNotFound);
    }
    raiseError(openFailure(error, direction, false));
  }
  auto file = std::make_unique<OpenFile>();
  file->direction = direction;
  file->handle = handle;
  file->resolvedName = path;
  file->identity = statusOf(fileSystem_, handle);
  if (file->identity && file->identity->kind == FileKind::kDirectory) {
    closeHandle(*file);
    raiseError(errors::kPathFileAccessError);
  }
  if (output && isOpenFile({}, file->identity)) {  // linked in since the check above
    closeHandle(*file);
    raiseError(errors::kFileAlreadyOpen);
  }
  // An empty file has nothing to lose, and cutting it would only cost time: on some file systems
  // a file cut to nothing has its new blocks written back as soon as it is closed.
  file->emptyPending = output && isRegular(file->identity) && file->identity->size != 0;
  return file;
}

void FileTable::openReplacing(std::string_view name, std::string_view typedName, int number,
                              const std::optional<FileStatus>& replaced) {
  if (isRegular(replaced) && !name.empty() && deviceOf(name).device == Device::kNone) {
    ResolvedName resolved = resolveDiskName(name, typedName, Direction::kOutput);
    if (std::optional<std::string> target = replacedTarget(resolved, *replaced)) {
      requireFreeNumber(number);
      std::unique_ptr<OpenFile> file = createReplacement(*target, *replaced);
      file->resolvedName = resolved.path;
      install(std::move(file), number);
      return;
    }
  }
  open(name, typedName, number, Direction::kOutput);
}

// The final target of `resolved` (every symbolic link followed) when it is the file `replaced`.
std::optional<std::string> FileTable::replacedTarget(const ResolvedName& resolved,
                                                     const FileStatus& replaced) {
  std::optional<FileStatus> named = statusOf(fileSystem_, resolved.path);
  if (!isRegular(named) || !sameFile(*named, replaced)) return std::nullopt;
  std::string target;
  if (!fileSystem_.finalTarget(resolved.path.c_str(), target))
    raiseError(openFailure(errno, Direction::kOutput, false));
  return target;
}

// A new file beside `target`, created exclusively in its directory, with the mode and (where the
// system allows) the owner and group of the file it replaces.
std::unique_ptr<OpenFile> FileTable::createReplacement(const std::string& target,
                                                       const FileStatus& replaced) {
  const std::string directory = target.substr(0, std::max<std::size_t>(target.rfind('/'), 1));
  auto file = std::make_unique<OpenFile>();
  file->direction = Direction::kOutput;
  file->handle = createNamedFile(directory, file->createdName);
  file->identity = statusOf(fileSystem_, file->handle);
  file->replaces = target;
  // Refused unless the run may give the file away: it then stays the user's own.
  fileSystem_.changeOwner(file->handle, replaced.owner, replaced.group);
  // After the owner, which clears the set-user-ID and set-group-ID bits.
  if (fileSystem_.changeMode(file->handle, replaced.permissions) != 0) {
    const int error = openFailure(errno, Direction::kOutput, false);
    closeHandle(*file);
    removeCreatedName(*file);
    raiseError(error);
  }
  return file;
}

void FileTable::openTemporary(int number) {
  requireFreeNumber(number);
  std::string directory;
  if (!fileSystem_.currentDirectory(directory)) raiseError(errors::kDeviceUnavailable);
  auto file = std::make_unique<OpenFile>();
  file->direction = Direction::kOutput;
  file->handle = createTemporary(directory, file->createdName);
  file->identity = statusOf(fileSystem_, file->handle);
  file->keepsLastCr = lineMode_ == LineMode::kLf;  // it is read back as it was written
  // A name the file had to be given goes at once: nobody can open the file by it, and not even a
  // killed run leaves it behind. Should that fail, the name goes when the file closes.
  removeCreatedName(*file);
  install(std::move(file), number);
}

// The temporary file's descriptor: a file without a name where the file system makes them, else
// one created exclusively under a new name, which is left in `name`.
int FileTable::createTemporary(const std::string& directory, std::string& name) {
  int handle;
  while ((handle = fileSystem_.openUnnamedFile(directory)) < 0 && errno == EINTR)
    throwIfSignalled();
  return handle >= 0 ? handle : createNamedFile(directory, name);
}

int FileTable::createNamedFile(const std::string& directory, std::string& name) {
  int handle;
  while ((handle = fileSystem_.createNewFile(directory, name)) < 0) {
    if (errno != EINTR) raiseError(openFailure(errno, Direction::kOutput, false));
    throwIfSignalled();
  }
  return handle;
}

void FileTable::readBack(int number) {
  OpenFile& file = output(number);
  if (file.sink != Sink::kHandle || !isRegular(file.identity)) raiseError(errors::kBadFileMode);
  writeOut(file);
  if (fileSystem_.seekToStart(file.handle) != 0) raiseError(errors::kDeviceIoError);
  file.direction = Direction::kInput;
  file.fill = 0;
  file.position = 0;
  file.moreData = true;
}

// Gives the file its buffer and its number; error 7, with the file closed, when there is no
// memory for the buffer.
void FileTable::install(std::unique_ptr<OpenFile> file, int number) {
  file->buffer.reset(new (std::nothrow) char[kFileBufferSize + kPad]());
  if (!file->buffer) {
    closeHandle(*file);
    removeCreatedName(*file);
    raiseError(errors::kOutOfMemory);
  }
  file->number = number;
  file->lineMode = lineMode_;
  file->lineEndPath = file->sink != Sink::kHandle  ? LineEndPath::kWrittenPerLine
                      : lineMode_ == LineMode::kCr ? LineEndPath::kCrLf
                                                   : LineEndPath::kLf;
  table_[number] = std::move(file);
}

// ----- writing out -----

void FileTable::writeOut(OpenFile& file) {
  onFile(file.number, FileStep::kWrite, [&] { writeOutBlock(file); });
}

void FileTable::beforeReadThatMayWait(const OpenFile& input) {
  const OpenFile* output = openStandardOutput();
  if ((output == nullptr || output->position == 0) && waitNotice_ == nullptr) return;
  if (readWouldWait(fileSystem_, input)) beforeWaiting();
}

// Before a read or an open that may wait: what standard output ("-") holds goes out, and the
// wait notice is given.
void FileTable::beforeWaiting() {
  if (OpenFile* output = openStandardOutput(); output != nullptr && output->position != 0)
    writeOut(*output);
  if (waitNotice_ != nullptr) waitNotice_->beforeWaiting();
}

void FileTable::writeOutBlock(OpenFile& file) {
  if (file.emptyPending) {
    file.emptyPending = false;
    if (fileSystem_.truncateToEmpty(file.handle) != 0) failOutput(file, writeFailure(errno));
  }
  std::size_t count = file.position;
  if (count == 0) return;
  std::string_view block(file.buffer.get(), count);
  if (file.sink == Sink::kScreen) {
    file.position = 0;
    console_->showOnScreen(block);
  } else if (file.sink == Sink::kConsole) {
    file.position = 0;
    if (!console_->writeRawOutput(block)) {
      // Standard output as CONS: is an output file; with no reader left, the run ends quietly.
      const int error = errno;
      if (error == EPIPE) endAtClosedPipe(file);
      failOutput(file, writeFailure(error));
    }
  } else {
    std::size_t written = writeBlock(file, block);
    if (written < count) failOutput(file, errors::kDiskFull);
    file.position = 0;
  }
}

std::size_t FileTable::writeBlock(OpenFile& file, std::string_view block) {
  for (;;) {
    ssize_t count = writeUnlessSignalled(fileSystem_, file, block);
    if (count >= 0) return static_cast<std::size_t>(count);
    int error = errno;
    if (error == EPIPE && file.device == Device::kStandardStream) endAtClosedPipe(file);
    if (error != EINTR) failOutput(file, writeFailure(error));
    throwIfSignalled();
  }
}

// Closes the file without writing out its buffer, removes the name it was created under and
// frees its number.
void FileTable::forget(OpenFile& file) {
  closeHandle(file);
  removeCreatedName(file);
  table_[file.number].reset();
}

// After a failed write; what the file accepted stays.
void FileTable::failOutput(OpenFile& file, int error) {
  forget(file);
  throwIfSignalled();
  raiseError(error);
}

// Nobody reads standard output any more: the run ends quietly, as SIGPIPE would end it.
void FileTable::endAtClosedPipe(OpenFile& file) {
  forget(file);
  throwIfSignalled();
  throw SignalExit{SIGPIPE};
}

// ----- closing -----

void FileTable::closeFiles(std::initializer_list<int> numbers) {
  // Every file is closed even when one fails, so no buffered line is left behind; the first
  // error is raised once all are done.
  std::optional<KromaError> firstError;
  auto closeOne = [&](int number) {
    OpenFile* file = find(number);
    if (file == nullptr) return;
    try {
      onFile(number, FileStep::kClose, [&] { close(*file); });
    } catch (const KromaError& error) {
      if (!firstError) firstError = error;
    }
  };
  if (numbers.size() == 0) {
    for (int number = kHighestNumber; number >= 1; --number) closeOne(number);
  } else {
    for (auto it = std::rbegin(numbers); it != std::rend(numbers); ++it) closeOne(*it);
  }
  if (firstError) throw *firstError;
}

void FileTable::abandonFiles() {
  // forget() also removes a name the run created, such as the new file of an in-place strip.
  for (auto& file : table_)
    if (file) forget(*file);
}

void FileTable::close(OpenFile& file) {
  // Only complete() puts a replacing output in place: closed any other way (on an error's way to
  // the trap, on a signal, at the end of the table) it goes, and the file it replaces stays.
  if (!file.replaces.empty()) return forget(file);
  if (file.direction == Direction::kOutput) writeOut(file);  // a failure closes it already
  int handle = file.handle;
  bool owned = file.ownsHandle && handle >= 0;
  removeCreatedName(file);
  table_[file.number].reset();
  if (owned && fileSystem_.close(handle) != 0) {
    int error = errno;
    if (error != EINTR) raiseError(writeFailure(error));  // after EINTR Linux has closed it
  }
}

void FileTable::complete(int number) {
  OpenFile& file = output(number);
  if (file.replaces.empty()) return closeFiles({number});
  writeOut(file);  // a failure removes the new file
  if (fileSystem_.sync(file.handle) != 0) failOutput(file, writeFailure(errno));
  putInPlace(file);
}

// Closes the complete new file and renames it over its target. The rename is the run's point of
// no return: a signal that has arrived before it ends the run with the target as it was; one
// that comes with it or after it is held back until the rename is done and the run is marked as
// past that point, so it can no longer end the run as if the target were untouched.
void FileTable::putInPlace(OpenFile& file) {
  const int handle = file.handle;
  file.handle = -1;  // closed here, however it goes
  if (fileSystem_.close(handle) != 0 && errno != EINTR) {
    const int error = writeFailure(errno);
    forget(file);
    raiseError(error);
  }
  const HeldSignals held;
  if (pendingSignal() != 0) {
    forget(file);
    throwIfSignalled();
  }
  if (fileSystem_.rename(file.createdName.c_str(), file.replaces.c_str()) != 0) {
    const int error = openFailure(errno, Direction::kOutput, false);
    forget(file);
    raiseError(error);
  }
  passPointOfNoReturn();
  table_[file.number].reset();
}

void FileTable::closeHandle(const OpenFile& file) {
  if (file.ownsHandle && file.handle >= 0) fileSystem_.close(file.handle);
}

// Removes the name the file was created under while it still leads to this file: another process
// may have put a file of its own there since, and that is not this run's to remove. A name that
// cannot be removed now is kept for another try when the file closes.
void FileTable::removeCreatedName(OpenFile& file) {
  if (file.createdName.empty()) return;
  FileStatus named;
  const bool stillThisFile = file.identity &&
                             fileSystem_.status(file.createdName.c_str(), named, false) == 0 &&
                             sameFile(named, *file.identity);
  if (stillThisFile && fileSystem_.unlink(file.createdName.c_str()) != 0) return;
  file.createdName.clear();
}

}  // namespace kroma
