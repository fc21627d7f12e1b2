// Takes a fuzz input apart into the small values a target needs: bytes, integers of a given
// width, and texts; past the end everything reads as 0 or the empty text.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace kroma::fuzzing {

class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size)
      : rest_(reinterpret_cast<const char*>(data), size) {}

  bool empty() const { return rest_.empty(); }
  std::string_view rest() const { return rest_; }

  std::uint8_t byte() {
    if (rest_.empty()) return 0;
    auto b = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return b;
  }

  /// A signed integer made of `width` bytes (1..8), sign-extended.
  std::int64_t integer(int width) {
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i) value |= static_cast<std::uint64_t>(byte()) << (8 * i);
    if (width < 8 && (value >> (8 * width - 1)) != 0) value |= ~std::uint64_t{0} << (8 * width);
    std::int64_t result;
    std::memcpy(&result, &value, sizeof result);
    return result;
  }

  /// Up to `length` bytes as they stand.
  std::string_view text(std::size_t length) {
    std::string_view taken = rest_.substr(0, length);
    rest_.remove_prefix(taken.size());
    return taken;
  }

 private:
  std::string_view rest_;
};

}  // namespace kroma::fuzzing
