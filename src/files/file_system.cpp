/*
 * Carries out the file operations with direct Linux calls and leaves errno for the caller, who
 * decides whether to try again. The class holds no state of its own, so what lasts between calls
 * is the name generator and the one shared object. New files come about in two ways, both through
 * the virtual open: under a random hidden name, or without a name until linkUnnamed gives the open
 * descriptor one by way of /proc.
 */
#include "files/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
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
  // From lstat a symbolic link lands in kOther, together with FIFOs, sockets and device files.
  if (S_ISREG(raw.st_mode))
    result.kind = FileKind::kRegular;
  else if (S_ISDIR(raw.st_mode))
    result.kind = FileKind::kDirectory;
  else
    result.kind = FileKind::kOther;
  // Drops the file type bits: a mode of 0104755 becomes 04755.
  result.permissions = raw.st_mode & 07777;
  result.owner = raw.st_uid;
  result.group = raw.st_gid;
  result.links = static_cast<std::uint64_t>(raw.st_nlink);
}

}  // namespace

std::string descriptorPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

std::string uniqueFileName() {
  // Seeded once, at the first call; the process ID sets two runs apart even if random_device gave
  // both the same values.
  static std::mt19937_64 generator = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), static_cast<unsigned>(::getpid())};
    return std::mt19937_64(seed);
  }();
  constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = ".kroma-";
  for (int i = 0; i < 10; ++i) name += kLetters[generator() % kLetters.size()];
  return name + ".tmp";
}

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
  // After a failure the caller's result keeps what it held before.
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
  // readdir returns null both at the end and on an error, and only errno tells them apart, so it
  // must be 0 before each call.
  errno = 0;
  while (const dirent* entry = ::readdir(directory)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names.emplace_back(entry->d_name);
    errno = 0;
  }
  // Saved because closedir may change errno.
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
    // Set before the open, so after a failure path holds a name this call did not create.
    path = childPath(directory, uniqueFileName());
    int fd =
        open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    // Only a taken name is worth another one; EINTR and the rest go back to the caller.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

int PosixFileSystem::openUnnamedFile(const std::string& directory) {
  // O_EXCL is left out on purpose: with O_TMPFILE it would forbid linkUnnamed to name the file
  // later.
  return open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC | O_NOCTTY, 0600);
}

bool PosixFileSystem::isOpenDescriptor(int fd) {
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
  // The class-qualified call bypasses an override of waitForInput in a derived class.
  return PosixFileSystem::waitForInput(fd, 0) <= 0;
}

int PosixFileSystem::waitForInput(int fd, int milliseconds) {
  pollfd probe{.fd = fd, .events = POLLIN, .revents = 0};
  // poll reports a hang-up or an error without being asked, so a pipe whose writer has gone counts
  // as ready.
  return ::poll(&probe, 1, milliseconds);
}

int PosixFileSystem::linkUnnamed(int fd, const char* path) {
  // The /proc entry is itself a symbolic link; without AT_SYMLINK_FOLLOW the call would try to
  // link that entry, not the open file.
  return ::linkat(AT_FDCWD, descriptorPath(fd).c_str(), AT_FDCWD, path, AT_SYMLINK_FOLLOW);
}

bool PosixFileSystem::linkText(const char* path, std::string& text) {
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink(path, buffer, sizeof buffer);
  // readlink cuts a long text without saying so, so a full buffer counts as a failure.
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof buffer) return false;
  text.assign(buffer, static_cast<std::size_t>(length));
  return true;
}

bool PosixFileSystem::isMountRoot(int fd) {
  struct statx raw {};
  if (::statx(fd, "", AT_EMPTY_PATH, 0, &raw) != 0) return false;
  // The mask tells whether the attribute is reported at all; where it is not, the answer is false.
  return (raw.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
         (raw.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

bool PosixFileSystem::extendedAttributes(int fd, std::string& all) {
  all.clear();
  const ssize_t size = ::flistxattr(fd, nullptr, 0);
  if (size < 0) return errno == ENOTSUP;  // a file system without them: none
  std::string names(static_cast<std::size_t>(size), '\0');
  const ssize_t got = ::flistxattr(fd, names.data(), names.size());
  if (got < 0) return false;
  names.resize(static_cast<std::size_t>(got));
  std::vector<std::string> sorted;
  for (std::size_t at = 0; at < names.size();) {
    const std::size_t end = names.find('\0', at);
    // Each name ends in a zero byte: for "user.a" and "user.b" the ends are 6 and 13, and the loop
    // stops at 14.
    sorted.emplace_back(names, at, end - at);
    at = end + 1;
  }
  // The system promises no order, and replacementOf compares the texts of two files.
  std::sort(sorted.begin(), sorted.end());
  for (const std::string& name : sorted) {
    const ssize_t length = ::fgetxattr(fd, name.c_str(), nullptr, 0);
    if (length < 0) return false;
    std::string value(static_cast<std::size_t>(length), '\0');
    // A value whose length changed between the two calls fails the whole read.
    if (::fgetxattr(fd, name.c_str(), value.data(), value.size()) != length) return false;
    all += name;
    all += '=';
    // The length marks where a value ends, whatever bytes it holds: "hi" under user.a gives
    // "user.a=2:hi".
    all += std::to_string(value.size());
    all += ':';
    all += value;
  }
  return true;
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
