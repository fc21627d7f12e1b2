// A byte sink that keeps what it is given, for tests that read back console and report bytes.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"

namespace kroma::testing_support {

class MemorySink : public ByteSink {
 public:
  void write(std::string_view bytes) override {
    bytes_.append(bytes);
    ++writes_;
  }
  const std::string& bytes() const { return bytes_; }
  /// How many write calls delivered those bytes.
  int writes() const { return writes_; }

 private:
  std::string bytes_;
  int writes_ = 0;
};

}  // namespace kroma::testing_support
