/*
 * Passes file operations on to the POSIX calls, whose return value and errno reach the caller
 * unchanged. Nothing is retried here: an EINTR comes back like any other failure, and
 * FileTable::writeBlock, for one, loops on it itself. Status queries and directory listings are
 * turned into the program's own types.
 */
#include "core/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace kroma {
namespace {

void fillStatus(const struct stat& raw, FileStatus& result) {
  result.device = static_cast<std::uint64_t>(raw.st_dev);
  result.inode = static_cast<std::uint64_t>(raw.st_ino);
  if (S_ISREG(raw.st_mode))
    result.kind = FileKind::kRegular;
  else if (S_ISDIR(raw.st_mode))
    result.kind = FileKind::kDirectory;
  else
    result.kind = FileKind::kOther;
}

}  // namespace

int PosixFileSystem::open(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}

ssize_t PosixFileSystem::read(int fd, char* buffer, std::size_t size) {
  return ::read(fd, buffer, size);
}

ssize_t PosixFileSystem::write(int fd, const char* bytes, std::size_t size) {
  return ::write(fd, bytes, size);
}

int PosixFileSystem::close(int fd) {
  return ::close(fd);
}

int PosixFileSystem::truncateToEmpty(int fd) {
  return ::ftruncate(fd, 0);
}

int PosixFileSystem::unlink(const char* path) {
  return ::unlink(path);
}

// The result is written only on success. Without followLinks a symbolic link is described itself,
// so its kind is kOther even when it points to a regular file.
int PosixFileSystem::status(const char* path, FileStatus& result, bool followLinks) {
  struct stat raw {};
  int rc = followLinks ? ::stat(path, &raw) : ::lstat(path, &raw);
  if (rc == 0) fillStatus(raw, result);
  return rc;
}

int PosixFileSystem::status(int fd, FileStatus& result) {
  struct stat raw {};
  int rc = ::fstat(fd, &raw);
  if (rc == 0) fillStatus(raw, result);
  return rc;
}

bool PosixFileSystem::listDirectory(const char* path, std::vector<std::string>& names) {
  names.clear();
  DIR* directory = ::opendir(path);
  if (directory == nullptr) return false;
  // A null from readdir means either the end or an error, and only errno tells them apart, so it
  // is zeroed before each call.
  errno = 0;
  while (const dirent* entry = ::readdir(directory)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names.emplace_back(entry->d_name);
    errno = 0;
  }
  // Saved first because closedir may change errno. After a read error, names keeps the entries
  // found so far.
  int readError = errno;
  ::closedir(directory);
  errno = readError;
  return readError == 0;
}

bool PosixFileSystem::currentDirectory(std::string& path) {
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return false;
  path = buffer;
  return true;
}

FileSystem& systemFileSystem() {
  static PosixFileSystem fileSystem;
  return fileSystem;
}

}  // namespace kroma
