// Test helper: checks that an operation raises a numbered error and nothing else.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/error.h"

namespace kroma::testing {

/// Success when action() throws a KromaError numbered `number`.
template <typename Action>
::testing::AssertionResult raisesError(int number, Action&& action) {
  try {
    action();
  } catch (const KromaError& error) {
    if (error.number() == number) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "raised error " << error.number() << ", expected " << number;
  }
  return ::testing::AssertionFailure() << "raised nothing, expected error " << number;
}

/// The number of the error that action() raises, 0 when it raises none.
template <typename Action>
int errorOf(Action&& action) {
  try {
    action();
  } catch (const KromaError& error) {
    return error.number();
  }
  return 0;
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

}  // namespace kroma::testing
