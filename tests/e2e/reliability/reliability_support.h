// Shared by the reliability tests: byte comparisons that say where files differ, a look at what
// a run left in its directory, generated report lines, and the state of a child process read
// from /proc. Runs go through the child process harness of tests/support.
#pragma once

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "support/child_process.h"
#include "support/scratch_files.h"

namespace kroma::testing_support {

/// Equal bytes; on a difference, says where it is instead of printing both files.
inline ::testing::AssertionResult sameBytes(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  return ::testing::AssertionFailure() << "got " << got.size() << " bytes, want " << want.size()
                                       << "; first difference at byte " << at;
}

/// `lines` report lines of the form "NNNNNN name ... score", each ended by CR LF.
inline std::string reportLines(int lines, int width = 35) {
  std::string text;
  std::string line;
  for (int i = 1; i <= lines; ++i) {
    line = std::to_string(1000000 + i).substr(1) + " Smith-Jones";
    line.resize(static_cast<std::size_t>(width), '.');
    text += line + "\r\n";
  }
  return text;
}

/// Polls `ready` for up to 30 s; true once it holds.
inline bool waitUntil(const std::function<bool()>& ready) {
  for (int attempt = 0; attempt < 30000; ++attempt) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

/// The bytes the process has read so far, 0 when that cannot be told.
inline std::uint64_t bytesRead(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

/// The one-letter state of the process: 'S' asleep, 'T' stopped, 'Z' ended, ...
inline char stateOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t nameEnd = line.rfind(')');
  return nameEnd == std::string::npos || nameEnd + 2 >= line.size() ? '?' : line[nameEnd + 2];
}

/// True once the child has ended within `limit`; it is left to be waited for.
inline bool endsWithin(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  do {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid)
      return true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

/// True when the process holds `path` open.
inline bool holdsOpen(pid_t pid, const std::filesystem::path& path) {
  std::error_code ignored;
  const auto fds = std::filesystem::path("/proc") / std::to_string(pid) / "fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds, ignored))
    if (std::filesystem::read_symlink(entry.path(), ignored) == path) return true;
  return false;
}

/// How many files in `directory` process `pid` has open: by a name there, or made there without
/// a name (the file that replaces an existing output until the run ends well).
inline int openFilesIn(pid_t pid, const std::filesystem::path& directory) {
  std::error_code ignored;
  const auto fds = std::filesystem::path("/proc") / std::to_string(pid) / "fd";
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(fds, ignored))
    if (std::filesystem::read_symlink(entry.path(), ignored).parent_path() == directory) ++count;
  return count;
}

/// True while process `pid` waits in a write(2) to its descriptor `fd`.
inline bool waitsInWriteTo(pid_t pid, int fd) {
  std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  std::string firstArgument;
  syscall >> number >> firstArgument;
  return number == SYS_write && std::stol(firstArgument, nullptr, 16) == fd;
}

}  // namespace kroma::testing_support
