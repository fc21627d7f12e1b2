// Shared by the reliability tests: byte comparisons that say where files differ, a look at what
// a run left in its directory, and generated report lines. Runs go through the child process
// harness of tests/support.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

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
