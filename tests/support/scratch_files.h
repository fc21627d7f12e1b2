// Scratch files for the tests, one vocabulary for every layer: a fresh temporary directory
// (TempDir), removed with all it holds; the current directory moved into one for a while
// (InsideTempDir, and the fixture InTempDirectory); file contents in and out (writeFile,
// readFile), whether a name exists, the names in a directory and a file's inode.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

namespace kroma::testing_support {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kroma-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    // A test may have taken the owner's rights away to make a step fail.
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

/// The current directory is a fresh TempDir while the object lives, and the one before again
/// afterwards.
class InsideTempDir {
 public:
  InsideTempDir() : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir_.path());
  }
  ~InsideTempDir() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }
  InsideTempDir(const InsideTempDir&) = delete;
  InsideTempDir& operator=(const InsideTempDir&) = delete;

  const TempDir& dir() const { return dir_; }

 private:
  std::filesystem::path previous_;
  TempDir dir_;
};

/// A test that runs in a fresh directory of its own.
class InTempDirectory : public ::testing::Test {
 protected:
  const std::string& directory() const { return directory_; }

 private:
  InsideTempDir inside_;
  std::string directory_ = inside_.dir().path().string();
};

inline void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  EXPECT_TRUE(out.good()) << path;
}

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool exists(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

/// The names in `directory`.
inline std::set<std::string> entriesOf(const std::filesystem::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.insert(entry.path().filename().string());
  return names;
}

/// The inode of the file `path` leads to; 0 when there is none.
inline ino_t inodeOf(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

}  // namespace kroma::testing_support
