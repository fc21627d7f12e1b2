#include "core/file_table.h"

#include <fcntl.h>

#include <cerrno>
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

void FileTable::refuse(const OpenFile* file, int errorForOther) {
  raiseError(file == nullptr ? errors::kBadFileNameOrNumber : errorForOther);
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

// ----- opening -----

void FileTable::open(std::string_view name, std::string_view typedName, int number,
                     Direction direction) {
  if (name.empty()) raiseError(errors::kBadFileNameOrNumber);
  DeviceName device = deviceOf(name);
  ResolvedName resolved;
  if (device.device == Device::kNone) {
    resolved = resolveName(name, typedName, fileSystem_);
    if (hasWildcard(resolved.lastComponent())) raiseError(errors::kBadFileName);
  }
  requireFreeNumber(number);
  if (device.device == Device::kSerial && isOpenSerialPort(device.unit))
    raiseError(errors::kFileAlreadyOpen);
  std::unique_ptr<OpenFile> file =
      device.device == Device::kNone
          ? openDiskFile(resolved, direction)
          : openDevice(device, direction, fileSystem_, console_ != nullptr);
  install(std::move(file), number);
}

std::unique_ptr<OpenFile> FileTable::openDiskFile(const ResolvedName& resolved,
                                                  Direction direction) {
  const std::string& path = resolved.path;
  bool output = direction == Direction::kOutput;
  // An output must never be a file that is open: not under its own name, nor through a
  // symbolic or hard link, or the input would be truncated under the reader.
  if (output && isOpenFile(path, statusOf(fileSystem_, path))) raiseError(errors::kFileAlreadyOpen);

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
  file->emptyPending = output && isRegular(file->identity);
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
  table_[number] = std::move(file);
}

// ----- writing out -----

void FileTable::writeOut(OpenFile& file) {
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
    if (error != EINTR) failOutput(file, writeFailure(error));
    throwIfSignalled();
  }
}

// Closes the file and frees its number after a failed write; what it accepted stays.
void FileTable::failOutput(OpenFile& file, int error) {
  closeHandle(file);
  table_[file.number].reset();
  throwIfSignalled();
  raiseError(error);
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
      close(*file);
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
