// Shared by the file tests: standard input or output put elsewhere for a while, with the scratch
// files (a fresh directory for each test, bytes into files and out) and errorOf of the support
// folder.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/raises_error.h"
#include "support/scratch_files.h"

namespace kroma::testing_support {

/// Puts another descriptor in place of a standard one (0 or 1) for the life of the object. What
/// the test printed to standard output is flushed first, so none of it goes elsewhere.
class StandardDescriptor {
 public:
  /// `fd` in place of `standard`; the object takes charge of `fd`.
  StandardDescriptor(int standard, int fd) : standard_(standard), saved_(dup(standard)) {
    std::fflush(stdout);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(dup2(fd, standard), standard);
    ::close(fd);
  }
  ~StandardDescriptor() {
    std::fflush(stdout);
    dup2(saved_, standard_);
    ::close(saved_);
  }
  StandardDescriptor(const StandardDescriptor&) = delete;
  StandardDescriptor& operator=(const StandardDescriptor&) = delete;

 private:
  int standard_;
  int saved_;
};

/// Standard input read from the file `path`.
class StandardInputFrom : public StandardDescriptor {
 public:
  explicit StandardInputFrom(const std::string& path)
      : StandardDescriptor(STDIN_FILENO, ::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
};

/// Standard output written to the file `path` (opened for writing, not cut).
class StandardOutputTo : public StandardDescriptor {
 public:
  explicit StandardOutputTo(const std::string& path)
      : StandardDescriptor(STDOUT_FILENO, ::open(path.c_str(), O_WRONLY | O_CLOEXEC)) {}
};

}  // namespace kroma::testing_support
