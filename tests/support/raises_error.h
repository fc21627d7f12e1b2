// Test helpers for numbered errors: the number an operation raises, an assertion on it, and
// texts with their control and high bytes made visible for messages and case names.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/error.h"

namespace kroma::testing_support {

/// The number of the KromaError that action() raises, 0 when it raises none.
template <typename Action>
int errorOf(Action&& action) {
  try {
    action();
  } catch (const KromaError& error) {
    return error.number();
  }
  return 0;
}

/// Success when action() raises error `number`.
template <typename Action>
::testing::AssertionResult raisesError(int number, Action&& action) {
  const int raised = errorOf(action);
  if (raised == number) return ::testing::AssertionSuccess();
  if (raised == 0)
    return ::testing::AssertionFailure() << "raised nothing, expected error " << number;
  return ::testing::AssertionFailure() << "raised error " << raised << ", expected " << number;
}

/// The text with control and high bytes shown as \xNN, for readable test names and messages.
inline std::string printable(std::string_view text) {
  std::string shown;
  for (unsigned char c : text) {
    if (c >= 32 && c < 127) {
      shown.push_back(static_cast<char>(c));
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      shown += "\\x";
      shown.push_back(kHex[c >> 4]);
      shown.push_back(kHex[c & 15]);
    }
  }
  return shown;
}

}  // namespace kroma::testing_support
