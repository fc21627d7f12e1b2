// The strip run's temporary file: this guard owns its name and removes the file when it goes out
// of scope, so the file is gone however the run ends (normally, through an error on its way to
// the trap, or through a terminating signal on its way out of main).
#pragma once

#include "core/file_system.h"
#include "core/text_primitives.h"

namespace kroma {

class TemporaryFile {
 public:
  /// Takes charge of the file `path` of `fileSystem`, which must already exist.
  TemporaryFile(FileSystem& fileSystem, Text path) noexcept;
  /// Removes the file unless remove() already did.
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const Text& path() const { return path_; }
  /// Removes the file now; the destructor then leaves it alone. A file already gone is no fault.
  void remove() noexcept;

 private:
  FileSystem& fileSystem_;
  Text path_;
  bool present_ = true;
};

}  // namespace kroma
