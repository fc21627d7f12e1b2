// The one stand-in for the platform's file calls that every test and fuzzer configures: the real
// calls of PosixFileSystem underneath, every call noted in order, and the calls a test names
// refused with the errno it chooses, shortened, interrupted or served from stand-ins (pipes for
// standard input and output, ordinary files for device paths).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/file_system.h"

namespace kroma::testing_support {

/// Each call of the FileSystem interface.
enum class FileCall {
  kOpen,
  kRead,
  kWrite,
  kClose,
  kTruncateToEmpty,
  kUnlink,
  kStatusOfPath,
  kStatusOfDescriptor,
  kListDirectory,
  kCurrentDirectory,
  kCreateNewFile,
  kOpenUnnamedFile,
  kIsOpenDescriptor,
  kSeekToStart,
  kReadWouldWait,
  kSync,
  kRename,
  kChangeMode,
  kChangeOwner,
  kFinalTarget,
  kLinkUnnamed,
  kLinkText,
  kIsMountRoot,
  kExtendedAttributes,
};

/// One call as it reached the fake, before anything was done for it.
struct NotedCall {
  FileCall call;
  /// The descriptor it was made on; -1 for a call by path.
  int fd = -1;
  /// The path it named (rename: the old name; linkUnnamed: the new one), or for a call on a
  /// descriptor the path that descriptor was opened by (a directory for an unnamed file).
  std::string path;
  /// open(2)'s flags.
  int flags = 0;
  /// The bytes asked for by a read or write.
  std::size_t size = 0;
};

/// Which calls of one kind a fault strikes and how; set through its chained setters.
class Fault {
 public:
  /// Only calls on a path (or a descriptor opened by a path) that ends with `suffix`.
  Fault& onPath(std::string suffix) {
    pathSuffix_ = std::move(suffix);
    return *this;
  }
  /// Only calls on descriptor `fd`.
  Fault& onDescriptor(int fd) {
    fd_ = fd;
    return *this;
  }
  /// Only calls on files the file system made (createNewFile, openUnnamedFile), with a name or
  /// without.
  Fault& onMadeFiles() {
    madeFilesOnly_ = true;
    return *this;
  }
  /// Strikes from the n-th matching call on (1: the next one), counted from when it was set.
  Fault& from(int nth) {
    first_ = nth;
    return *this;
  }
  /// Strikes `count` calls, then none.
  Fault& times(int count) {
    count_ = count;
    return *this;
  }
  Fault& once() { return times(1); }

 private:
  friend class FakeFileSystem;
  enum class Effect { kRefuse, kShorten, kLimitBytes };

  Fault(FileCall call, Effect effect, int error) : call_(call), effect_(effect), error_(error) {}

  FileCall call_;
  Effect effect_;
  int error_;
  std::string pathSuffix_;
  int fd_ = -1;
  bool madeFilesOnly_ = false;
  int first_ = 1;
  int count_ = -1;
  int seen_ = 0;
  /// kLimitBytes: how many bytes the matching writes may still take.
  std::size_t bytesLeft_ = 0;
};

class FakeFileSystem : public PosixFileSystem {
 public:
  /// Refuses the matching calls of kind `call`: nothing is done, the call reports failure with
  /// `error`. A refused close still closes the descriptor, as close(2) does when it reports EIO.
  Fault& refuse(FileCall call, int error) {
    return faults_.emplace_back(Fault(call, Fault::Effect::kRefuse, error));
  }
  /// The next matching call of kind `call` fails with EINTR, as one interrupted by a signal.
  Fault& interruptNext(FileCall call) { return refuse(call, EINTR).once(); }
  /// The matching writes take only the first half of the bytes they are given.
  Fault& shortenWrites() {
    return faults_.emplace_back(Fault(FileCall::kWrite, Fault::Effect::kShorten, 0));
  }
  /// The matching writes take `bytes` bytes in all: the write that reaches the limit takes what
  /// is left (a short write), every later one fails with `error`.
  Fault& failWritesAfter(std::size_t bytes, int error) {
    Fault& fault = faults_.emplace_back(Fault(FileCall::kWrite, Fault::Effect::kLimitBytes, error));
    fault.bytesLeft_ = bytes;
    return fault;
  }
  /// Every read takes at most the next of `sizes` in turn, starting again after the last.
  void limitReadSizes(std::vector<std::size_t> sizes) {
    readSizes_ = std::move(sizes);
    nextReadSize_ = 0;
  }
  /// Standard input as a pipe would be: neither a regular file nor a directory, each read gives
  /// the next of `chunks` (or as much of it as fits), then the end.
  void pipeStandardInput(std::vector<std::string> chunks) {
    pipedInput_ = true;
    chunks_.assign(chunks.begin(), chunks.end());
  }
  /// Standard output as a pipe would be: neither a regular file nor a directory, and what is
  /// written to it kept in standardOutput().
  void pipeStandardOutput() { pipedOutput_ = true; }
  /// Whether the piped standard input and output have data ready to read (readWouldWait false);
  /// not until set.
  void setPipesReady(bool ready) { pipesReady_ = ready; }
  const std::string& standardOutput() const { return standardOutput_; }
  /// An open of `path` opens `standInPath` instead, created (mode 0600) when missing.
  void standIn(std::string path, std::string standInPath) {
    standIns_[std::move(path)] = std::move(standInPath);
  }
  /// Called with each call as it arrives, before any fault: for a test that acts or looks at
  /// something at that moment.
  std::function<void(const NotedCall&)> beforeEachCall;

  /// Every call so far, in order.
  const std::vector<NotedCall>& calls() const { return calls_; }
  /// How many calls of kind `call` (on descriptor `fd`, when not -1) were made.
  std::size_t count(FileCall call, int fd = -1) const { return callsOf(call, fd).size(); }
  /// The bytes asked for by each read or write of kind `call` (on descriptor `fd`, when not -1).
  std::vector<std::size_t> sizes(FileCall call, int fd = -1) const {
    std::vector<std::size_t> result;
    for (const NotedCall& noted : callsOf(call, fd)) result.push_back(noted.size);
    return result;
  }
  /// The descriptor of each call of kind `call`.
  std::vector<int> descriptors(FileCall call) const {
    std::vector<int> result;
    for (const NotedCall& noted : callsOf(call, -1)) result.push_back(noted.fd);
    return result;
  }
  /// The path of each call of kind `call` that starts with `prefix`.
  std::vector<std::string> paths(FileCall call, std::string_view prefix = {}) const {
    std::vector<std::string> result;
    for (const NotedCall& noted : callsOf(call, -1))
      if (noted.path.starts_with(prefix)) result.push_back(noted.path);
    return result;
  }
  /// What the last createNewFile or openUnnamedFile gave (-1 for a failure, or none yet).
  int madeDescriptor() const { return madeDescriptor_; }
  /// The path the last createNewFile gave; empty when none was called.
  const std::string& madePath() const { return madePath_; }

  int open(const char* path, int flags, mode_t mode) override {
    if (arrive(byPath(FileCall::kOpen, path, flags))) return -1;
    const auto standIn = standIns_.find(path);
    const int fd = standIn == standIns_.end()
                       ? PosixFileSystem::open(path, flags, mode)
                       : PosixFileSystem::open(standIn->second.c_str(), flags | O_CREAT, 0600);
    if (fd >= 0) paths_[fd] = path;
    return fd;
  }
  ssize_t read(int fd, char* buffer, std::size_t size) override {
    if (arrive(onDescriptor(FileCall::kRead, fd, size))) return -1;
    if (pipedInput_ && fd == STDIN_FILENO) return readChunk(buffer, size);
    if (!readSizes_.empty()) size = std::min(size, readSizes_[nextReadSize_++ % readSizes_.size()]);
    return PosixFileSystem::read(fd, buffer, size);
  }
  ssize_t write(int fd, const char* bytes, std::size_t size) override {
    std::size_t taken = size;
    if (arrive(onDescriptor(FileCall::kWrite, fd, size), &taken)) return -1;
    if (pipedOutput_ && fd == STDOUT_FILENO) {
      standardOutput_.append(bytes, taken);
      return static_cast<ssize_t>(taken);
    }
    return PosixFileSystem::write(fd, bytes, taken);
  }
  int close(int fd) override {
    const bool refused = arrive(onDescriptor(FileCall::kClose, fd));
    const int error = errno;
    paths_.erase(fd);
    made_.erase(fd);
    const int result = PosixFileSystem::close(fd);
    if (!refused) return result;
    errno = error;
    return -1;
  }
  int truncateToEmpty(int fd) override {
    if (arrive(onDescriptor(FileCall::kTruncateToEmpty, fd))) return -1;
    return PosixFileSystem::truncateToEmpty(fd);
  }
  int unlink(const char* path) override {
    if (arrive(byPath(FileCall::kUnlink, path))) return -1;
    return PosixFileSystem::unlink(path);
  }
  int status(const char* path, FileStatus& result, bool followLinks) override {
    if (arrive(byPath(FileCall::kStatusOfPath, path))) return -1;
    return PosixFileSystem::status(path, result, followLinks);
  }
  int status(int fd, FileStatus& result) override {
    if (arrive(onDescriptor(FileCall::kStatusOfDescriptor, fd))) return -1;
    if (!isPiped(fd)) return PosixFileSystem::status(fd, result);
    result = FileStatus{};  // neither a regular file nor a directory
    return 0;
  }
  bool listDirectory(const char* path, std::vector<std::string>& names) override {
    if (arrive(byPath(FileCall::kListDirectory, path))) return false;
    return PosixFileSystem::listDirectory(path, names);
  }
  bool currentDirectory(std::string& path) override {
    if (arrive(byPath(FileCall::kCurrentDirectory, {}))) return false;
    return PosixFileSystem::currentDirectory(path);
  }
  int createNewFile(const std::string& directory, std::string& path) override {
    madeDescriptor_ = -1;
    if (arrive(byPath(FileCall::kCreateNewFile, directory))) return -1;
    madeDescriptor_ = PosixFileSystem::createNewFile(directory, path);
    madePath_ = path;
    if (madeDescriptor_ >= 0) made_.insert(madeDescriptor_);
    return madeDescriptor_;
  }
  int openUnnamedFile(const std::string& directory) override {
    madeDescriptor_ = -1;
    if (arrive(byPath(FileCall::kOpenUnnamedFile, directory))) return -1;
    madeDescriptor_ = PosixFileSystem::openUnnamedFile(directory);
    if (madeDescriptor_ >= 0) made_.insert(madeDescriptor_);
    return madeDescriptor_;
  }
  bool isOpenDescriptor(int fd) override {
    if (arrive(onDescriptor(FileCall::kIsOpenDescriptor, fd))) return false;
    return PosixFileSystem::isOpenDescriptor(fd);
  }
  int seekToStart(int fd) override {
    if (arrive(onDescriptor(FileCall::kSeekToStart, fd))) return -1;
    return PosixFileSystem::seekToStart(fd);
  }
  bool readWouldWait(int fd) override {
    if (arrive(onDescriptor(FileCall::kReadWouldWait, fd))) return true;
    if (isPiped(fd)) return !pipesReady_;
    return PosixFileSystem::readWouldWait(fd);
  }
  int sync(int fd) override {
    if (arrive(onDescriptor(FileCall::kSync, fd))) return -1;
    return PosixFileSystem::sync(fd);
  }
  int rename(const char* from, const char* to) override {
    if (arrive(byPath(FileCall::kRename, from))) return -1;
    return PosixFileSystem::rename(from, to);
  }
  int changeMode(int fd, mode_t permissions) override {
    if (arrive(onDescriptor(FileCall::kChangeMode, fd))) return -1;
    return PosixFileSystem::changeMode(fd, permissions);
  }
  int changeOwner(int fd, uid_t owner, gid_t group) override {
    if (arrive(onDescriptor(FileCall::kChangeOwner, fd))) return -1;
    return PosixFileSystem::changeOwner(fd, owner, group);
  }
  bool finalTarget(const char* path, std::string& target) override {
    if (arrive(byPath(FileCall::kFinalTarget, path))) return false;
    return PosixFileSystem::finalTarget(path, target);
  }
  int linkUnnamed(int fd, const char* path) override {
    NotedCall noted = onDescriptor(FileCall::kLinkUnnamed, fd);
    noted.path = path;
    if (arrive(std::move(noted))) return -1;
    return PosixFileSystem::linkUnnamed(fd, path);
  }
  bool linkText(const char* path, std::string& text) override {
    if (arrive(byPath(FileCall::kLinkText, path))) return false;
    return PosixFileSystem::linkText(path, text);
  }
  bool isMountRoot(int fd) override {
    if (arrive(onDescriptor(FileCall::kIsMountRoot, fd))) return false;
    return PosixFileSystem::isMountRoot(fd);
  }
  bool extendedAttributes(int fd, std::string& all) override {
    if (arrive(onDescriptor(FileCall::kExtendedAttributes, fd))) return false;
    return PosixFileSystem::extendedAttributes(fd, all);
  }

 private:
  static NotedCall byPath(FileCall call, std::string path, int flags = 0) {
    return {call, -1, std::move(path), flags, 0};
  }
  NotedCall onDescriptor(FileCall call, int fd, std::size_t size = 0) const {
    const auto path = paths_.find(fd);
    return {call, fd, path == paths_.end() ? std::string() : path->second, 0, size};
  }

  std::vector<NotedCall> callsOf(FileCall call, int fd) const {
    std::vector<NotedCall> result;
    for (const NotedCall& noted : calls_)
      if (noted.call == call && (fd == -1 || noted.fd == fd)) result.push_back(noted);
    return result;
  }

  bool isPiped(int fd) const {
    return (pipedInput_ && fd == STDIN_FILENO) || (pipedOutput_ && fd == STDOUT_FILENO);
  }

  bool matches(Fault& fault, const NotedCall& noted) const {
    return fault.call_ == noted.call && noted.path.ends_with(fault.pathSuffix_) &&
           (fault.fd_ == -1 || fault.fd_ == noted.fd) &&
           (!fault.madeFilesOnly_ || made_.contains(noted.fd));
  }

  /// Notes the call and applies the faults that strike it: true (errno set) when it is refused;
  /// a write may instead have `taken` cut down.
  bool arrive(NotedCall noted, std::size_t* taken = nullptr) {
    calls_.push_back(noted);
    if (beforeEachCall) beforeEachCall(noted);
    bool refused = false;
    for (Fault& fault : faults_) {
      if (!matches(fault, noted)) continue;
      const int seen = ++fault.seen_;
      if (seen < fault.first_ || (fault.count_ >= 0 && seen >= fault.first_ + fault.count_))
        continue;
      if (refused) continue;  // once a fault refuses the call, the later ones only count it
      refused = strike(fault, noted, taken);
    }
    return refused;
  }

  bool strike(Fault& fault, const NotedCall& noted, std::size_t* taken) {
    switch (fault.effect_) {
      case Fault::Effect::kRefuse:
        errno = fault.error_;
        return true;
      case Fault::Effect::kShorten:
        *taken = noted.size / 2;
        return false;
      case Fault::Effect::kLimitBytes:
        if (fault.bytesLeft_ == 0) {
          errno = fault.error_;
          return true;
        }
        *taken = std::min(*taken, fault.bytesLeft_);
        fault.bytesLeft_ -= *taken;
        return false;
    }
    return false;
  }

  ssize_t readChunk(char* buffer, std::size_t size) {
    if (chunks_.empty()) return 0;
    std::string& chunk = chunks_.front();
    const std::size_t given = std::min(size, chunk.size());
    std::memcpy(buffer, chunk.data(), given);
    chunk.erase(0, given);
    if (chunk.empty()) chunks_.pop_front();
    return static_cast<ssize_t>(given);
  }

  std::deque<Fault> faults_;
  std::vector<NotedCall> calls_;
  std::map<int, std::string> paths_;
  std::set<int> made_;
  int madeDescriptor_ = -1;
  std::string madePath_;
  std::vector<std::size_t> readSizes_;
  std::size_t nextReadSize_ = 0;
  bool pipedInput_ = false;
  bool pipedOutput_ = false;
  bool pipesReady_ = false;
  std::deque<std::string> chunks_;
  std::string standardOutput_;
  std::map<std::string, std::string, std::less<>> standIns_;
};

}  // namespace kroma::testing_support
