#include "core/file_table.h"

#include <fcntl.h>

#include <cerrno>
#include <csignal>
#include <iterator>
#include <new>
#include <optional>

#include "core/error.h"
#include "core/signals.h"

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
  try {
    raiseError(error, where);
  } catch (KromaError& raised) {
    claimError(raised, number, step);
    throw;
  }
}

void raiseReadError(int error, const OpenFile& input, std::int64_t lineNumber,
                    std::source_location where) {
  try {
    raiseError(error, where);
  } catch (KromaError& raised) {
    claimReadError(raised, input, lineNumber);
    throw;
  }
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
    if (OpenFile* left = find(number)) {
      closeHandle(*left);
      table_[number].reset();
    }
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
                                       const ResolvedName& resolved) const {
  if (isOpenFile(resolved.path, statusOf(fileSystem_, resolved.path)))
    raiseError(errors::kFileAlreadyOpen);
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
  if (device.device == Device::kNone) {
    // The output file itself is the entry spelled as typed, or a new one: on Linux an entry
    // that differs only in case is another file, which must not lose its bytes.
    resolved = resolveName(name, typedName, fileSystem_,
                           output ? LastComponent::kAsSpelled : LastComponent::kAnyCase);
    if (hasWildcard(resolved.lastComponent())) raiseError(errors::kBadFileName);
  }
  requireFreeNumber(number);
  if (device.device == Device::kSerial && isOpenSerialPort(device.unit))
    raiseError(errors::kFileAlreadyOpen);
  const bool standardOutput = output && device.device == Device::kStandardStream;
  if (standardOutput && openStandardOutput() != nullptr) raiseError(errors::kFileAlreadyOpen);
  if (output && device.device == Device::kNone) refuseOpenFileAsOutput(name, typedName, resolved);
  std::unique_ptr<OpenFile> file =
      device.device == Device::kNone
          ? openDiskFile(resolved, direction)
          : openDevice(device, direction, fileSystem_, console_ != nullptr);
  // Standard output redirected to the input file would grow it under the reader.
  if (standardOutput && isOpenFile({}, file->identity)) raiseError(errors::kFileAlreadyOpen);
  install(std::move(file), number);
  if (standardOutput) standardOutputNumber_ = number;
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

std::string FileTable::openTemporary(int number) {
  requireFreeNumber(number);
  std::string directory;
  if (!fileSystem_.currentDirectory(directory)) raiseError(errors::kDeviceUnavailable);
  std::string path;
  int handle;
  while ((handle = fileSystem_.createNewFile(directory, path)) < 0) {
    if (errno != EINTR) raiseError(openFailure(errno, Direction::kOutput, false));
    throwIfSignalled();
  }
  auto file = std::make_unique<OpenFile>();
  file->direction = Direction::kOutput;
  file->handle = handle;
  file->resolvedName = path;
  file->identity = statusOf(fileSystem_, handle);
  file->keepsLastCr = lineMode_ == LineMode::kLf;  // it is read back as it was written
  try {
    install(std::move(file), number);
  } catch (const KromaError&) {
    fileSystem_.unlink(path.c_str());
    throw;
  }
  return path;
}

// Gives the file its buffer and its number; error 7, with the file closed, when there is no
// memory for the buffer.
void FileTable::install(std::unique_ptr<OpenFile> file, int number) {
  file->buffer.reset(new (std::nothrow) char[kFileBufferSize]);
  if (!file->buffer) {
    closeHandle(*file);
    raiseError(errors::kOutOfMemory);
  }
  file->number = number;
  file->lineMode = lineMode_;
  file->lineEndPath = file->sink != Sink::kHandle  ? LineEndPath::kShownAtOnce
                      : lineMode_ == LineMode::kCr ? LineEndPath::kCrLf
                                                   : LineEndPath::kLf;
  table_[number] = std::move(file);
}

// ----- writing out -----

void FileTable::writeOut(OpenFile& file) {
  onFile(file.number, FileStep::kWrite, [&] { writeOutBlock(file); });
}

void FileTable::writeOutBeforeWaiting(const OpenFile& input) {
  OpenFile* output = openStandardOutput();
  if (output == nullptr || output->position == 0 || isRegular(input.identity)) return;
  if (fileSystem_.readWouldWait(input.handle)) writeOut(*output);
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
    console_->writeToConsole(block);
  } else {
    std::size_t written = writeBlock(file, block);
    if (written < count) failOutput(file, errors::kDiskFull);
    file.position = 0;
  }
}

std::size_t FileTable::writeBlock(OpenFile& file, std::string_view block) {
  for (;;) {
    ssize_t count = fileSystem_.write(file.handle, block.data(), block.size());
    if (count >= 0) return static_cast<std::size_t>(count);
    int error = errno;
    if (error == EPIPE && file.device == Device::kStandardStream) endAtClosedPipe(file);
    if (error != EINTR) failOutput(file, writeFailure(error));
    throwIfSignalled();
  }
}

// Closes the file and frees its number.
void FileTable::forget(OpenFile& file) {
  closeHandle(file);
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
  for (auto& file : table_) {
    if (!file) continue;
    closeHandle(*file);
    file.reset();
  }
}

void FileTable::close(OpenFile& file) {
  if (file.direction == Direction::kOutput) writeOut(file);  // a failure closes it already
  int handle = file.handle;
  bool owned = file.ownsHandle && handle >= 0;
  table_[file.number].reset();
  if (owned && fileSystem_.close(handle) != 0) {
    int error = errno;
    if (error != EINTR) raiseError(writeFailure(error));  // after EINTR Linux has closed it
  }
}

void FileTable::closeHandle(const OpenFile& file) {
  if (file.ownsHandle && file.handle >= 0) fileSystem_.close(file.handle);
}

}  // namespace kroma
