/*
 * Carries out the opens, status queries, waits, reads and writes of files through a FileAccess,
 * and turns the errno of a failed one into the program's error number. Nothing is kept here
 * between calls: what varies by file comes from the OpenFile or the arguments. The mapping
 * functions take errno as a value, so a caller has to pick it up before another call can change
 * it.
 */
#include "files/internal/open_file.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "base/error.h"
#include "base/signals.h"

namespace kroma {
namespace {

// A device gives the same error whatever errno says, so that test comes first.
int readFailure(int error, bool isDevice) {
  if (isDevice) return errors::kDeviceIoError;
  if (error == EIO) return errors::kDiskMediaError;
  if (error == EAGAIN) return errors::kPermissionDenied;
  return errors::kPathFileAccessError;
}

}  // namespace

// The same errno can mean different errors: ENOENT is a missing device, a missing input file or,
// for an output, a missing path. ENXIO on a non-device falls through to the last line, as unlisted
// values do.
int openFailure(int error, Direction direction, bool isDevice) {
  bool input = direction == Direction::kInput;
  switch (error) {
    case ENOENT:
      if (isDevice) return errors::kDeviceUnavailable;
      return input ? errors::kFileNotFound : errors::kPathNotFound;
    case ENXIO:
    case ENODEV:
      if (isDevice) return errors::kDeviceUnavailable;
      break;
    case ENOTDIR:
      return errors::kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return errors::kPathFileAccessError;
    case EROFS:
    case EAGAIN:
      return errors::kPermissionDenied;
    case ENOSPC:
    case EDQUOT:
      return errors::kDiskFull;
    case EIO:
      return errors::kDeviceIoError;
    default:
      break;
  }
  return input ? errors::kFileNotFound : errors::kTooManyFiles;
}

int writeFailure(int error) {
  return error == EIO ? errors::kDeviceIoError : errors::kDiskFull;
}

int openHandle(FileAccess& fileSystem, const std::string& path, int flags, mode_t mode) {
  for (;;) {
    int handle = fileSystem.open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
    // Only EINTR loops, and a pending signal gets its chance to end the run before the open is
    // tried again.
    if (handle >= 0 || errno != EINTR) return handle;
    throwIfSignalled();
  }
}

std::optional<FileStatus> statusOf(FileAccess& fileSystem, const std::string& path) {
  FileStatus status;
  if (fileSystem.status(path.c_str(), status, true) != 0) return std::nullopt;
  return status;
}

std::optional<FileStatus> statusOf(FileAccess& fileSystem, int handle) {
  FileStatus status;
  if (fileSystem.status(handle, status) != 0) return std::nullopt;
  return status;
}

bool sameRegularFile(const std::optional<FileStatus>& a, const std::optional<FileStatus>& b) {
  // Inode numbers are unique only within one device, so both must match. The isRegular tests also
  // guard the dereferences: two empty statuses are not the same file.
  return isRegular(a) && isRegular(b) && a->device == b->device && a->inode == b->inode;
}

bool openMayWait(const std::optional<FileStatus>& status) {
  return status && status->kind == FileKind::kOther;
}

bool readWouldWait(FileAccess& fileSystem, const OpenFile& input) {
  return !isRegular(input.identity) && fileSystem.readWouldWait(input.handle);
}

bool inputReadyWithin(FileAccess& fileSystem, const OpenFile& input,
                      std::chrono::milliseconds limit) {
  if (isRegular(input.identity)) return true;
  // Fixed once, so interruptions do not stretch the wait: with a limit of 500 ms, one after 200 ms
  // leaves about 300.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    throwIfSignalled();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Past the deadline the difference is negative; it becomes a wait of 0.
    const int milliseconds = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
    const ssize_t ready = callUnlessSignalled(
        [&] { return static_cast<ssize_t>(fileSystem.waitForInput(input.handle, milliseconds)); });
    if (ready != 0) {
      // Anything but a wait cut short by a signal is for the read to meet (data, the end, an
      // error).
      if (ready > 0 || errno != EINTR) return true;
      continue;  // a stop and a continue: the wait goes on for the time left
    }
    return false;
  }
}

ssize_t readWaitingUnlessSignalled(FileAccess& fileSystem, int handle, char* buffer) {
  // The buffer must have room for kFileBufferSize bytes.
  return callUnlessSignalled([&] { return fileSystem.read(handle, buffer, kFileBufferSize); });
}

void raiseReadFailure(const OpenFile& file, int error) {
  raiseError(readFailure(error, file.isDevice));
}

ssize_t writeWaitingUnlessSignalled(FileAccess& fileSystem, int handle, std::string_view bytes) {
  // The count returned may be less than the size of `bytes`; the rest is left to the caller.
  return callUnlessSignalled([&] { return fileSystem.write(handle, bytes.data(), bytes.size()); });
}

}  // namespace kroma
