// Parts of readable names for the cases of parameterised tests.
#pragma once

#include <cstdint>
#include <string>

namespace kroma::testing_support {

/// A number as it may stand in a test name: "12", "Minus3".
inline std::string numberName(std::int64_t n) {
  std::string digits = std::to_string(n);
  return digits[0] == '-' ? "Minus" + digits.substr(1) : digits;
}

}  // namespace kroma::testing_support
