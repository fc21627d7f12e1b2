// Shared by the reliability tests: runs of the built kroma with a chosen environment and a
// chosen standard output, and a look at what a run left in its directory.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/kroma_process.h"

namespace kroma::testing_support {

struct ProcessResult {
  int status = -1;     // exit status, or 128 + n when killed by signal n
  std::string output;  // standard output, when it went into a pipe that was read
  long maxResidentKb = 0;
};

struct RunOptions {
  std::vector<std::string> environment;  // "NAME=value" added to the test's own
  /// Standard output: empty for a pipe read to its end, else a path opened for writing.
  std::string outputPath;
  /// With a pipe: read this many bytes, then close the reading end (as `head -c` does).
  long readThenClose = -1;
  /// Start with standard input and standard output closed (`<&- >&-`).
  bool closedStandardFiles = false;
};

/// Runs kroma in `dir` with standard input from /dev/null.
inline ProcessResult runKromaWith(const std::filesystem::path& dir,
                                  const std::vector<std::string>& arguments,
                                  const RunOptions& options = {}) {
  int ends[2] = {-1, -1};
  if (options.outputPath.empty() && pipe(ends) != 0) std::abort();
  std::vector<std::string> strings{KROMA_BINARY};
  strings.insert(strings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment(options.environment);
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t child = fork();
  if (child == 0) {
    int input = open("/dev/null", O_RDONLY);
    int output = options.outputPath.empty()
                     ? ends[1]
                     : open(options.outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (input < 0 || output < 0 || dup2(input, 0) < 0 || dup2(output, 1) < 0) _exit(126);
    if (ends[0] >= 0) close(ends[0]);
    if (chdir(dir.c_str()) != 0) _exit(126);
    if (options.closedStandardFiles) {
      close(0);
      close(1);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  ProcessResult result;
  if (ends[0] >= 0) {
    close(ends[1]);
    char block[65536];
    bool closed = false;
    while (!closed) {
      std::size_t want = sizeof block;
      if (options.readThenClose >= 0)
        want = std::min<std::size_t>(
            want, static_cast<std::size_t>(options.readThenClose) - result.output.size());
      if (want == 0) break;
      ssize_t got = read(ends[0], block, want);
      if (got > 0)
        result.output.append(block, static_cast<std::size_t>(got));
      else if (got == 0 || errno != EINTR)
        closed = true;
    }
    close(ends[0]);
  }
  int raw = 0;
  struct rusage usage {};
  while (wait4(child, &raw, 0, &usage) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  result.maxResidentKb = usage.ru_maxrss;
  return result;
}

/// Equal bytes; on a difference, says where it is instead of printing both files.
inline ::testing::AssertionResult sameBytes(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  return ::testing::AssertionFailure() << "got " << got.size() << " bytes, want " << want.size()
                                       << "; first difference at byte " << at;
}

/// The names in a directory.
inline std::set<std::string> entriesOf(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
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

}  // namespace kroma::testing_support
