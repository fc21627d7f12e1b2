// The few platform calls the text files are built on, behind two small interfaces:
// FileAccess, what a file needs to be found (the final target of a path included), opened, read,
// written and closed, and the private files a run makes; FileReplacement, what putting a new file
// in place of an existing one takes (sync, rename, link, mode, owner, mount roots and extended
// attributes). FileSystem is both; PosixFileSystem is the real thing, and the tests' one fake
// derives from it to change single calls (short writes, read errors, ...).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kroma {

enum class FileKind { kRegular, kDirectory, kOther };

/// What the text files need to know about a file: which one it is and what kind, how many bytes
/// it holds, and what a file that replaces it takes over.
struct FileStatus {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  FileKind kind = FileKind::kOther;
  std::uint64_t size = 0;
  /// The permission bits, set-user-ID, set-group-ID and sticky bit included.
  mode_t permissions = 0;
  uid_t owner = 0;
  gid_t group = 0;
  /// How many names (hard links) the file has.
  std::uint64_t links = 1;
};

/// The calls that find, open, read, write and close a file. Every call reports failure the POSIX
/// way: -1 (or false) with errno set. Nothing retries.
class FileAccess {
 public:
  virtual ~FileAccess() = default;
  /// open(2): a descriptor.
  virtual int open(const char* path, int flags, mode_t mode) = 0;
  virtual ssize_t read(int fd, char* buffer, std::size_t size) = 0;
  virtual ssize_t write(int fd, const char* bytes, std::size_t size) = 0;
  virtual int close(int fd) = 0;
  /// Cuts the open file to length 0.
  virtual int truncateToEmpty(int fd) = 0;
  virtual int unlink(const char* path) = 0;
  /// stat(2) when followLinks, else lstat(2).
  virtual int status(const char* path, FileStatus& result, bool followLinks) = 0;
  virtual int status(int fd, FileStatus& result) = 0;
  /// The names in a directory, "." and ".." left out, in no particular order.
  virtual bool listDirectory(const char* path, std::vector<std::string>& names) = 0;
  /// The absolute path of the current directory; false when it cannot be had.
  virtual bool currentDirectory(std::string& path) = 0;
  /// A new file in `directory`, open for reading and writing with mode 0600, under a name that
  /// no entry had: its descriptor, with `path` its full name. An existing entry is never opened
  /// or followed.
  virtual int createNewFile(const std::string& directory, std::string& path) = 0;
  /// A new file without a name in `directory` (O_TMPFILE), open for reading and writing with mode
  /// 0600: its descriptor; -1 where the file system makes no such files.
  virtual int openUnnamedFile(const std::string& directory) = 0;
  /// Whether `fd` is an open descriptor (fcntl(2) F_GETFD).
  virtual bool isOpenDescriptor(int fd) = 0;
  /// Moves the file offset of `fd` back to byte 0 (lseek(2)).
  virtual int seekToStart(int fd) = 0;
  /// Whether a read of `fd` would wait now: poll(2) finds nothing to read and no end (a failed
  /// poll counts as waiting).
  virtual bool readWouldWait(int fd) = 0;
  /// Waits up to `milliseconds` for `fd` to have something to read (data, its end or an error):
  /// what poll(2) returns, -1 with errno EINTR when a signal came.
  virtual int waitForInput(int fd, int milliseconds) = 0;
  /// The text of the symbolic link `path` (readlink(2)).
  virtual bool linkText(const char* path, std::string& text) = 0;
  /// The absolute path of the file `path` leads to, every symbolic link followed (realpath(3)).
  virtual bool finalTarget(const char* path, std::string& target) = 0;
};

/// The calls that put a new file in the place of an existing one and give it what the old one
/// had. Failures are reported as FileAccess reports them.
class FileReplacement {
 public:
  virtual ~FileReplacement() = default;
  /// fsync(2): the file's bytes on storage.
  virtual int sync(int fd) = 0;
  /// rename(2).
  virtual int rename(const char* from, const char* to) = 0;
  /// fchmod(2) and fchown(2).
  virtual int changeMode(int fd, mode_t permissions) = 0;
  virtual int changeOwner(int fd, uid_t owner, gid_t group) = 0;
  /// Gives the open file `fd`, made without a name, the new name `path` (linkat(2) through
  /// /proc/self/fd); EEXIST when `path` is taken.
  virtual int linkUnnamed(int fd, const char* path) = 0;
  /// Whether the open file `fd` is the root of a mount (a file or directory mounted there).
  virtual bool isMountRoot(int fd) = 0;
  /// The extended attributes of `fd` (ACLs included), each name and value, in name order;
  /// false when they cannot be read (none is an empty text, where the system keeps none too).
  virtual bool extendedAttributes(int fd, std::string& all) = 0;
};

/// Both parts: what the file table works with.
class FileSystem : public FileAccess, public FileReplacement {};

class PosixFileSystem : public FileSystem {
 public:
  int open(const char* path, int flags, mode_t mode) override;
  ssize_t read(int fd, char* buffer, std::size_t size) override;
  ssize_t write(int fd, const char* bytes, std::size_t size) override;
  int close(int fd) override;
  int truncateToEmpty(int fd) override;
  int unlink(const char* path) override;
  int status(const char* path, FileStatus& result, bool followLinks) override;
  int status(int fd, FileStatus& result) override;
  bool listDirectory(const char* path, std::vector<std::string>& names) override;
  bool currentDirectory(std::string& path) override;
  /// Tries hidden names ".kroma-" + ten random letters and digits + ".tmp", each through open
  /// with O_EXCL, until one is free (EEXIST after 1000 tries).
  int createNewFile(const std::string& directory, std::string& path) override;
  /// Goes through open, so a test that changes open sees this call too.
  int openUnnamedFile(const std::string& directory) override;
  bool isOpenDescriptor(int fd) override;
  int seekToStart(int fd) override;
  int sync(int fd) override;
  int rename(const char* from, const char* to) override;
  int changeMode(int fd, mode_t permissions) override;
  int changeOwner(int fd, uid_t owner, gid_t group) override;
  bool finalTarget(const char* path, std::string& target) override;
  bool readWouldWait(int fd) override;
  int waitForInput(int fd, int milliseconds) override;
  int linkUnnamed(int fd, const char* path) override;
  bool linkText(const char* path, std::string& text) override;
  bool isMountRoot(int fd) override;
  bool extendedAttributes(int fd, std::string& all) override;
};

/// A new unique hidden name for a file kroma makes: ".kroma-" + ten random letters and digits +
/// ".tmp".
std::string uniqueFileName();

/// The path that names the open file `fd` through /proc/self/fd.
std::string descriptorPath(int fd);

/// `name` in `directory`, with one '/' between them.
std::string childPath(std::string_view directory, std::string_view name);

/// The process-wide PosixFileSystem.
FileSystem& systemFileSystem();

}  // namespace kroma
