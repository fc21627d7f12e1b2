// A byte sink that keeps what it is given, for tests that read back console and report bytes.
#pragma once

#include <string>
#include <string_view>

#include "core/console.h"

namespace kroma::testing_support {

class MemorySink : public ByteSink {
 public:
  void write(std::string_view bytes) override { bytes_.append(bytes); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace kroma::testing_support
