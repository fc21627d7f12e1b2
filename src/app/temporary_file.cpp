#include "app/temporary_file.h"

#include <utility>

namespace kroma {

TemporaryFile::TemporaryFile(FileSystem& fileSystem, Text path) noexcept
    : fileSystem_(fileSystem), path_(std::move(path)) {}

TemporaryFile::~TemporaryFile() {
  remove();
}

// Unlinking by path works while the file is still open under its number: the handle stays valid,
// and whatever is written out through it later goes to storage that is freed when it closes.
void TemporaryFile::remove() noexcept {
  if (!present_) return;
  present_ = false;
  fileSystem_.unlink(path_.c_str());
}

}  // namespace kroma
