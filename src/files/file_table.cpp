#include "files/internal/file_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/signals.h"

namespace kroma {
namespace {

bool sameFile(const FileStatus& a, const FileStatus& b) {
  return a.device == b.device && a.inode == b.inode;
}

std::string directoryOf(const std::string& path) {
  return path.substr(0, std::max<std::size_t>(path.rfind('/'), 1));
}

// The errors with which a system refuses to make a file or to give it a mode or an owner: the
// output is then written in place, as it always could be.
bool isRefusal(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == EOPNOTSUPP;
}

// Whether this process may give a file of its own this owner and group.
bool mayKeepOwner(const FileStatus& file) {
  const uid_t self = geteuid();
  if (self == 0) return true;
  if (file.owner != self) return false;
  if (file.group == getegid()) return true;
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(getgroups(0, nullptr), 0)));
  groups.resize(static_cast<std::size_t>(
      std::max(getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
  return std::find(groups.begin(), groups.end(), file.group) != groups.end();
}

}  // namespace

void claimError(KromaError& error, int number, FileStep step) {
  ErrorContext& context = error.context();
  if (context.step != FileStep::kNone) return;
  context.fileNumber = number;
  context.step = step;
}

void claimReadError(KromaError& error, const LineBuffer& input, std::int64_t lineNumber) {
  if (error.context().step == FileStep::kNone) error.context().lineNumber = lineNumber;
  claimError(error, input.number, FileStep::kRead);
}

void raiseFileError(int error, int number, FileStep step, std::source_location where) {
  raiseError(error, ErrorContext{.fileNumber = number, .step = step}, where);
}

void raiseReadError(int error, const LineBuffer& input, std::int64_t lineNumber,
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
      device.device != Device::kNone
          ? openDevice(device, direction, fileSystem_, console_ != nullptr)
          : (output ? openDiskOutput(resolved.path) : openDiskInput(resolved));
  // Standard output redirected to the input file would grow it under the reader.
  if (standardOutput && isOpenFile({}, file->identity)) raiseError(errors::kFileAlreadyOpen);
  file->writesOutBeforeWaits = output && file->replaces.empty();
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

std::unique_ptr<OpenFile> FileTable::openDiskInput(const ResolvedName& resolved) {
  const int handle = openHandle(fileSystem_, resolved.path, O_RDONLY, 0);
  if (handle < 0) {
    const int error = errno;
    if (error == ENOENT) {
      std::optional<FileStatus> parent = statusOf(fileSystem_, std::string(resolved.directory()));
      if (!parent || parent->kind != FileKind::kDirectory) raiseError(errors::kPathNotFound);
    }
    raiseError(openFailure(error, Direction::kInput, false));
  }
  auto file = std::make_unique<OpenFile>();
  file->handle = handle;
  file->resolvedName = resolved.path;
  file->identity = statusOf(fileSystem_, handle);
  if (file->identity && file->identity->kind == FileKind::kDirectory) {
    closeHandle(*file);
    raiseError(errors::kPathFileAccessError);
  }
  return file;
}

// An output's name: the existing file opened without creating it, or else a new file created
// exclusively, so the run knows which of the two it has. Another process that makes or removes
// the file between those two steps sends the open back to the first (three tries at most).
std::unique_ptr<OpenFile> FileTable::openDiskOutput(const std::string& path) {
  constexpr int kTries = 3;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    int handle = openHandle(fileSystem_, path, O_WRONLY, 0);
    if (handle >= 0) return openedExistingOutput(path, handle);
    if (errno != ENOENT) raiseError(openFailure(errno, Direction::kOutput, false));
    // A symbolic link to no file creates its final target, as opening it to create would.
    const std::string created = danglingLinkTarget(path).value_or(path);
    handle = openHandle(fileSystem_, created, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (handle >= 0) return openedNewOutput(created, handle);
    if (errno != EEXIST) raiseError(openFailure(errno, Direction::kOutput, false));
  }
  raiseError(errors::kTooManyFiles);
}

// The file an output name that is a symbolic link to no file leads to, each link followed in
// turn; none when the name is no such link.
std::optional<std::string> FileTable::danglingLinkTarget(const std::string& path) const {
  constexpr int kMostLinks = 40;  // as many as the kernel follows
  std::string at = path;
  for (int link = 0; link < kMostLinks; ++link) {
    FileStatus status;
    if (fileSystem_.status(at.c_str(), status, false) != 0)
      return link == 0 ? std::nullopt : std::optional(at);
    std::string text;
    if (status.kind != FileKind::kOther || !fileSystem_.linkText(at.c_str(), text))
      return std::nullopt;
    at = text.starts_with('/') ? text : childPath(at.substr(0, at.rfind('/') + 1), text);
  }
  return std::nullopt;
}

// The record of an output opened under `path`.
std::unique_ptr<OpenFile> FileTable::outputRecord(const std::string& path, int handle) {
  auto file = std::make_unique<OpenFile>();
  file->direction = Direction::kOutput;
  file->handle = handle;
  file->resolvedName = path;
  file->identity = statusOf(fileSystem_, handle);
  return file;
}

std::unique_ptr<OpenFile> FileTable::openedExistingOutput(const std::string& path, int handle) {
  std::unique_ptr<OpenFile> file = outputRecord(path, handle);
  if (file->identity && file->identity->kind == FileKind::kDirectory) {
    closeHandle(*file);
    raiseError(errors::kPathFileAccessError);
  }
  if (isOpenFile({}, file->identity)) {  // linked in since the check before the open
    closeHandle(*file);
    raiseError(errors::kFileAlreadyOpen);
  }
  if (!isRegular(file->identity)) return file;
  std::unique_ptr<OpenFile> replacement;
  try {
    replacement = replacementOf(path, *file->identity, handle);
  } catch (...) {
    closeHandle(*file);
    throw;
  }
  if (replacement) {
    closeHandle(*file);
    replacement->resolvedName = path;
    return replacement;
  }
  // Written in place. An empty file has nothing to lose, and cutting it would only cost time:
  // on some file systems a file cut to nothing has its new blocks written back as soon as it is
  // closed.
  file->emptyPending = file->identity->size != 0;
  return file;
}

std::unique_ptr<OpenFile> FileTable::openedNewOutput(const std::string& created, int handle) {
  std::unique_ptr<OpenFile> file = outputRecord(created, handle);
  file->newOutputName = created;
  return file;
}

void FileTable::openReplacing(std::string_view name, std::string_view typedName, int number,
                              const std::optional<FileStatus>& replaced) {
  if (isRegular(replaced) && !name.empty() && deviceOf(name).device == Device::kNone) {
    ResolvedName resolved = resolveDiskName(name, typedName, Direction::kOutput);
    if (std::optional<std::string> target = replacedTarget(resolved, *replaced)) {
      requireFreeNumber(number);
      std::unique_ptr<OpenFile> file = createReplacement(*target, *replaced, true);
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

// The new file that takes the place of the existing output `path` once the run ends well; none
// when the output is to be written in place: a file kroma cannot replace without changing what
// it is (another name of it, a mount, an owner or attributes a new file would not have, someone
// else's file in a sticky directory) or beside which no file can be made.
std::unique_ptr<OpenFile> FileTable::replacementOf(const std::string& path,
                                                   const FileStatus& existing, int handle) {
  std::string target;
  if (existing.links != 1 || !fileSystem_.finalTarget(path.c_str(), target)) return nullptr;
  const std::optional<FileStatus> directory = statusOf(fileSystem_, directoryOf(target));
  if (!directory || !mayReplace(existing, *directory, handle)) return nullptr;
  std::unique_ptr<OpenFile> file = createReplacement(target, existing, false);
  if (!file) return nullptr;
  std::string before;
  std::string after;
  if (!fileSystem_.extendedAttributes(handle, before) ||
      !fileSystem_.extendedAttributes(file->handle, after) || before != after) {
    forgetReplacement(*file);
    return nullptr;
  }
  return file;
}

bool FileTable::mayReplace(const FileStatus& existing, const FileStatus& directory, int handle) {
  if (existing.device != directory.device || fileSystem_.isMountRoot(handle)) return false;
  if (!mayKeepOwner(existing)) return false;
  return (directory.permissions & S_ISVTX) == 0 || existing.owner == geteuid();
}

// A new file beside `target`, made in its directory, with the mode and the owner and group of
// the file it replaces. For the in-place strip the new file must be made (an error when it
// cannot be) and keeps the owner only where the system allows; for any other output a refusal
// gives none, and the output is written in place.
std::unique_ptr<OpenFile> FileTable::createReplacement(const std::string& target,
                                                       const FileStatus& replaced,
                                                       bool inPlaceStrip) {
  auto file = std::make_unique<OpenFile>();
  file->direction = Direction::kOutput;
  file->replaces = target;
  file->syncsBeforeReplacing = inPlaceStrip;
  file->handle = createReplacementHandle(directoryOf(target), *file);
  if (file->handle < 0) {
    const int error = errno;
    if (!inPlaceStrip && isRefusal(error)) return nullptr;
    raiseError(openFailure(error, Direction::kOutput, false));
  }
  file->identity = statusOf(fileSystem_, file->handle);
  // Refused unless the run may give the file away; the in-place strip's file then stays the
  // user's own.
  if (fileSystem_.changeOwner(file->handle, replaced.owner, replaced.group) != 0 && !inPlaceStrip) {
    forgetReplacement(*file);
    return nullptr;
  }
  // After the owner, which clears the set-user-ID and set-group-ID bits.
  if (fileSystem_.changeMode(file->handle, replaced.permissions) != 0) {
    const int error = errno;
    forgetReplacement(*file);
    if (!inPlaceStrip && isRefusal(error)) return nullptr;
    raiseError(openFailure(error, Direction::kOutput, false));
  }
  return file;
}

// A file without a name in `directory` where it can be given one later, else one made under a
// hidden unique name (left in the file's createdName); -1 with errno when neither can be made.
int FileTable::createReplacementHandle(const std::string& directory, OpenFile& file) {
  int handle = openUnnamedFile(directory);
  if (handle >= 0) {
    FileStatus linkable;
    if (fileSystem_.status(descriptorPath(handle).c_str(), linkable, true) == 0) {
      file.unnamed = true;
      return handle;
    }
    fileSystem_.close(handle);
  }
  while ((handle = fileSystem_.createNewFile(directory, file.createdName)) < 0 && errno == EINTR)
    throwIfSignalled();
  return handle;
}

// Closes a replacing output that was never installed and removes the name it was made under.
void FileTable::forgetReplacement(OpenFile& file) {
  closeHandle(file);
  file.handle = -1;
  removeCreatedName(file);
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
  const int handle = openUnnamedFile(directory);
  return handle >= 0 ? handle : createNamedFile(directory, name);
}

// A new file without a name in `directory`, retried after an interruption; -1 with errno where
// none can be made.
int FileTable::openUnnamedFile(const std::string& directory) {
  int handle;
  while ((handle = fileSystem_.openUnnamedFile(directory)) < 0 && errno == EINTR)
    throwIfSignalled();
  return handle;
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
  file.buffer[0] = kStopByte;
  file.position = 0;
  file.moreData = true;
}

// Gives the file its buffer and its number; error 7, with the file closed, when there is no
// memory for the buffer.
void FileTable::install(std::unique_ptr<OpenFile> file, int number) {
  // Only the pad is cleared: the pages of the block are touched as data comes, not at the open.
  file->buffer.reset(new (std::nothrow) char[kFileBufferSize + kPad]);
  if (!file->buffer) {
    closeHandle(*file);
    removeCreatedName(*file);
    raiseError(errors::kOutOfMemory);
  }
  std::fill_n(file->buffer.get() + kFileBufferSize, kPad, '\0');
  file->buffer[0] = kStopByte;  // behind the bytes read, none yet
  file->number = number;
  file->table = this;
  fates_[number] = OutputFate::kNone;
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

// ----- the block edges of an open file -----

std::size_t OpenFile::readBlock() {
  table->beforeBlockRead(*this);
  return kroma::readBlock(table->fileSystem(), *this);
}

void OpenFile::writeOut() {
  table->writeOut(*this);
}

bool OpenFile::readWouldWait() const {
  return kroma::readWouldWait(table->fileSystem(), *this);
}

bool OpenFile::readyWithin(std::chrono::milliseconds limit) {
  return table->inputReadyWithin(*this, limit);
}

void FileTable::beforeReadThatMayWait(const OpenFile& input) {
  if (!holdsBytesToWriteOut() && waitNotice_ == nullptr) return;
  if (readWouldWait(fileSystem_, input)) beforeWaiting();
}

bool FileTable::holdsBytesToWriteOut() const {
  return std::any_of(table_.begin(), table_.end(), [](const auto& file) {
    return file && file->writesOutBeforeWaits && file->position != 0;
  });
}

// Before a read or an open that may wait: what the outputs that are not replacing ones hold
// goes out, and the wait notice is given.
void FileTable::beforeWaiting() {
  for (auto& file : table_)
    if (file && file->writesOutBeforeWaits && file->position != 0) writeOut(*file);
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
    // Nobody reads the pipe, FIFO or device any more.
    if (error == EPIPE) endAtClosedPipe(file);
    if (error != EINTR) failOutput(file, writeFailure(error));
    throwIfSignalled();
  }
}

// Closes the file without writing out its buffer, removes the name it was created under (and
// a new output) and frees its number: a replacing output leaves its target as it was.
void FileTable::forget(OpenFile& file) {
  closeHandle(file);
  removeCreatedName(file);
  if (!file.replaces.empty())
    fates_[file.number] = OutputFate::kLeftAsItWas;
  else if (removeNewOutput(file))
    fates_[file.number] = OutputFate::kNotKept;
  table_[file.number].reset();
}

// After a failed write: a new output goes, an output written in place keeps what it accepted.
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
  if (file.ownsHandle && file.handle >= 0) {
    const int handle = file.handle;
    file.handle = -1;
    // After EINTR Linux has closed it. A failed close lost bytes, as a failed write does.
    if (fileSystem_.close(handle) != 0 && errno != EINTR) failOutput(file, writeFailure(errno));
  }
  removeCreatedName(file);
  table_[file.number].reset();
}

void FileTable::complete(int number) {
  OpenFile& file = output(number);
  writeOut(file);  // a failure drops the file
  if (file.replaces.empty()) return finishOutput(file);
  if (file.syncsBeforeReplacing && fileSystem_.sync(file.handle) != 0)
    failOutput(file, writeFailure(errno));
  putInPlace(file);
}

// Closes an output that is no replacing one as the run's point of no return: a signal that has
// arrived before drops it (a new output is removed), one that comes with it is blocked until
// the close is done and the run is marked as past that point.
void FileTable::finishOutput(OpenFile& file) {
  const BlockedSignals blocked;
  if (pendingSignal() != 0) {
    forget(file);
    throwIfSignalled();
  }
  close(file);
  passPointOfNoReturn();
}

// Closes the complete new file and renames it over its target. The rename is the run's point of
// no return: a signal that has arrived before it ends the run with the target as it was; one
// that comes with it or after it is blocked until the rename is done and the run is marked as
// past that point, so it can no longer end the run as if the target were untouched. A file made
// without a name gets its hidden name just before, so only a kill that cannot be caught, between
// the two, leaves that name behind.
void FileTable::putInPlace(OpenFile& file) {
  if (file.unnamed) giveHiddenName(file);
  const int handle = file.handle;
  file.handle = -1;  // closed here, however it goes
  if (fileSystem_.close(handle) != 0 && errno != EINTR) {
    const int error = writeFailure(errno);
    forget(file);
    raiseError(error);
  }
  const BlockedSignals blocked;
  if (pendingSignal() != 0) {
    forget(file);
    throwIfSignalled();
  }
  if (fileSystem_.rename(file.createdName.c_str(), file.replaces.c_str()) != 0) {
    // A case no check foresaw (a busy target, another file system): the target stays.
    forget(file);
    raiseError(errors::kPathFileAccessError);
  }
  passPointOfNoReturn();
  table_[file.number].reset();
}

// Links the unnamed file under a new hidden name beside its target.
void FileTable::giveHiddenName(OpenFile& file) {
  const std::string directory = directoryOf(file.replaces);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    file.createdName = childPath(directory, uniqueFileName());
    if (fileSystem_.linkUnnamed(file.handle, file.createdName.c_str()) == 0) return;
    const int error = errno;
    file.createdName.clear();
    if (error == EINTR) throwIfSignalled();
    if (error != EEXIST && error != EINTR) break;
  }
  forget(file);
  raiseError(errors::kPathFileAccessError);
}

void FileTable::closeHandle(const OpenFile& file) {
  if (file.ownsHandle && file.handle >= 0) fileSystem_.close(file.handle);
}

// Removes the name the file was created under while it still leads to this file: another process
// may have put a file of its own there since, and that is not this run's to remove. A name that
// cannot be removed now is kept for another try when the file closes.
void FileTable::removeCreatedName(OpenFile& file) {
  if (file.createdName.empty()) return;
  if (stillNames(file.createdName, file) && fileSystem_.unlink(file.createdName.c_str()) != 0)
    return;
  file.createdName.clear();
}

// Removes a new output while its name still leads to it; true when it was removed.
bool FileTable::removeNewOutput(const OpenFile& file) {
  return !file.newOutputName.empty() && stillNames(file.newOutputName, file) &&
         fileSystem_.unlink(file.newOutputName.c_str()) == 0;
}

bool FileTable::stillNames(const std::string& name, const OpenFile& file) {
  FileStatus named;
  return file.identity && fileSystem_.status(name.c_str(), named, false) == 0 &&
         sameFile(named, *file.identity);
}

}  // namespace kroma
