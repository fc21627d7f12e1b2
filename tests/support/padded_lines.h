// Lines and rooms with the pad behind them for tests of the transforms: the pad is filled with a
// byte that belongs to no line, so a transform that takes it into its output shows, and the
// buffer ends right behind the pad, so a read or write past it fails under the address sanitizer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

#include "base/padded_bytes.h"

namespace kroma::testing_support {

/// A line in a buffer of its own.
class PaddedLine : private PaddedBuffer {
 public:
  explicit PaddedLine(std::string_view line, char pad = '#')
      : bytes_(line.size() + kPad, pad), size_(line.size()) {
    std::copy(line.begin(), line.end(), bytes_.begin());
  }
  /// The pad starts with the bytes of `pad` (at most kPad of them).
  PaddedLine(std::string_view line, std::string_view pad, char rest) : PaddedLine(line, rest) {
    std::copy_n(pad.begin(), std::min(pad.size(), kPad), bytes_.begin() + line.size());
  }
  PaddedView view() const { return viewOf(bytes_.data(), size_); }

 private:
  std::vector<char> bytes_;
  std::size_t size_;
};

/// Room for `size` bytes in a buffer of its own.
class PaddedOutput : private PaddedBuffer {
 public:
  explicit PaddedOutput(std::size_t size, char pad = '~') : bytes_(size + kPad, pad), size_(size) {}
  PaddedRoom room() { return roomOf(bytes_.data(), size_); }
  std::string_view first(std::size_t count) const { return {bytes_.data(), count}; }
  /// The bytes from `from` to the end of the pad.
  std::string_view from(std::size_t from) const {
    return {bytes_.data() + from, bytes_.size() - from};
  }

 private:
  std::vector<char> bytes_;
  std::size_t size_;
};

}  // namespace kroma::testing_support
