/*
 * Passes file operations to the matching POSIX calls and leaves errno for the caller to read,
 * EINTR included. Both status calls share one conversion, which runs only on success. The two ways
 * of making a new file go through the class's own virtual open. Objects hold no data: what lasts
 * between calls is a random generator and one shared instance, each built on first use.
 */
#include "files/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace kroma {
namespace {

void fillStatus(const struct stat& raw, FileStatus& result) {
  result.device = static_cast<std::uint64_t>(raw.st_dev);
  result.inode = static_cast<std::uint64_t>(raw.st_ino);
  result.size = static_cast<std::uint64_t>(raw.st_size);
  // With links not followed, a symbolic link is neither of the first two and ends up as kOther.
  if (S_ISREG(raw.st_mode))
    result.kind = FileKind::kRegular;
  else if (S_ISDIR(raw.st_mode))
    result.kind = FileKind::kDirectory;
  else
    result.kind = FileKind::kOther;
  // Drops the file type bits: 0100644 becomes 0644, 0104755 becomes 04755.
  result.permissions = raw.st_mode & 07777;
  result.owner = raw.st_uid;
  result.group = raw.st_gid;
}

std::string uniqueFileName() {
  static std::mt19937_64 generator = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), static_cast<unsigned>(::getpid())};
    return std::mt19937_64(seed);
  }();
  constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = "kroma-";
  // The remainder picks an index from 0 to 35, so 37 gives 1, the letter 'b'. Uniqueness rests on
  // O_EXCL in createNewFile, not on this draw.
  for (int i = 0; i < 10; ++i) name += kLetters[generator() % kLetters.size()];
  return name + ".tmp";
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

int PosixFileSystem::status(const char* path, FileStatus& result, bool followLinks) {
  struct stat raw {};
  int rc = followLinks ? ::stat(path, &raw) : ::lstat(path, &raw);
  // On failure the result keeps what the caller had in it.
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
  // readdir returns null both at the end and on an error; only errno tells them apart, so it is
  // zeroed before each call.
  errno = 0;
  while (const dirent* entry = ::readdir(directory)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names.emplace_back(entry->d_name);
    errno = 0;
  }
  // Saved because closedir may overwrite errno. After an error, the names read so far stay in the
  // list.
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

int PosixFileSystem::createNewFile(const std::string& directory, std::string& path) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    path = childPath(directory, uniqueFileName());
    int fd =
        open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    // Only a taken name earns another try; any other error returns at once, with errno intact.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

int PosixFileSystem::openUnnamedFile(const std::string& directory) {
  return open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC | O_NOCTTY, 0600);
}

bool PosixFileSystem::isOpenDescriptor(int fd) {
  // Only EBADF proves the descriptor closed.
  return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

int PosixFileSystem::seekToStart(int fd) {
  return ::lseek(fd, 0, SEEK_SET) == 0 ? 0 : -1;
}

int PosixFileSystem::sync(int fd) {
  return ::fsync(fd);
}

int PosixFileSystem::rename(const char* from, const char* to) {
  return ::rename(from, to);
}

int PosixFileSystem::changeMode(int fd, mode_t permissions) {
  return ::fchmod(fd, permissions);
}

int PosixFileSystem::changeOwner(int fd, uid_t owner, gid_t group) {
  return ::fchown(fd, owner, group);
}

bool PosixFileSystem::finalTarget(const char* path, std::string& target) {
  char buffer[PATH_MAX];
  if (::realpath(path, buffer) == nullptr) return false;
  target = buffer;
  return true;
}

bool PosixFileSystem::readWouldWait(int fd) {
  pollfd probe{.fd = fd, .events = POLLIN, .revents = 0};
  // With timeout 0, poll returns at once: 0 when nothing is ready, -1 on failure, 1 for data or a
  // hang-up.
  return ::poll(&probe, 1, 0) <= 0;
}

std::string childPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  // "/" and "a" give "/a", "/tmp" and "a" give "/tmp/a"; an empty directory counts as the root.
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

FileSystem& systemFileSystem() {
  static PosixFileSystem fileSystem;
  return fileSystem;
}

}  // namespace kroma
