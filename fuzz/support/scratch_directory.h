// One scratch directory per fuzzing process, removed when the process ends; the targets that
// need real files put them there.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kroma::fuzzing {

inline const std::string& scratchDirectory() {
  // Never destroyed, so the exit handler that removes the directory can still read it.
  static const std::string* const path = [] {
    auto* made =
        new std::string((std::filesystem::temp_directory_path() / "kroma-fuzz-XXXXXX").string());
    if (mkdtemp(made->data()) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(scratchDirectory(), ignored);
    });
    return made;
  }();
  return *path;
}

inline void putBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) std::abort();
}

inline std::string takeBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kroma::fuzzing
