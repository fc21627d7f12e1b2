// Shared by the file tests: each test runs in a fresh directory of its own, small helpers put
// bytes into files and take them out again (and errorOf, from the support folder), and standard
// input or output can be put elsewhere for a while.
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

namespace kroma::testing_support {

/// Changes into a new empty directory for the test and back out (removing it) afterwards.
class InTempDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    char previous[PATH_MAX];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    previous_ = previous;
    std::string pattern = (std::filesystem::temp_directory_path() / "kroma-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    ASSERT_EQ(chdir(directory_.c_str()), 0);
  }

  void TearDown() override {
    ASSERT_EQ(chdir(previous_.c_str()), 0);
    std::error_code ignored;
    std::filesystem::permissions(directory_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(directory_, ignored);
  }

  const std::string& directory() const { return directory_; }

 private:
  std::string previous_;
  std::string directory_;
};

inline void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

inline std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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

inline bool exists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

}  // namespace kroma::testing_support
