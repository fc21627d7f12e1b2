// Runs the whole program in this process, as the binary would run, in a fresh directory of the
// scratch area with standard output sent to a file; what it left behind is then looked at.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/program.h"
#include "support/scratch_directory.h"

namespace kroma::fuzzing {

struct ProgramRun {
  int status = -1;
  std::string standardOutput;
  /// The names in the run's directory afterwards.
  std::set<std::string> entries;
  std::string directory;

  std::string file(const std::string& name) const { return takeBytes(directory + "/" + name); }
};

/// A new, empty directory for the next run; the previous one is removed.
inline std::string freshRunDirectory() {
  std::string directory = scratchDirectory() + "/run";
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
  std::filesystem::create_directory(directory);
  return directory;
}

/// Runs the program in `directory` (made by freshRunDirectory and filled by the caller).
inline ProgramRun runProgramIn(const std::string& directory,
                               const std::vector<std::string>& words) {
  std::vector<const char*> arguments;
  for (const std::string& word : words) arguments.push_back(word.c_str());

  const std::string outputPath = scratchDirectory() + "/stdout";
  int capture = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int savedOutput = ::dup(STDOUT_FILENO);
  if (capture < 0 || savedOutput < 0 || ::dup2(capture, STDOUT_FILENO) < 0) std::abort();
  ::close(capture);
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(directory);

  ProgramRun run;
  run.status = kroma::runProgram(arguments).status;

  std::filesystem::current_path(previous);
  if (::dup2(savedOutput, STDOUT_FILENO) < 0) std::abort();
  ::close(savedOutput);
  run.standardOutput = takeBytes(outputPath);
  run.directory = directory;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    run.entries.insert(entry.path().filename().string());
  return run;
}

/// True when every CR is followed by an LF and every LF follows a CR.
inline bool lineEndsArePairs(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')) return false;
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) return false;
  }
  return true;
}

inline bool endsWithLineEnd(std::string_view bytes) {
  return bytes.size() >= 2 && bytes.substr(bytes.size() - 2) == "\r\n";
}

}  // namespace kroma::fuzzing
