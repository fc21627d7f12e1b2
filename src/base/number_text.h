// The number text that numbers and counts are printed with: a sign byte, the digits and one
// blank, followed by readable slack so that a count can copy it in whole blocks.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/padded_bytes.h"

namespace kroma {

/// The number text of the last number asked for; at most 21 bytes for a 64-bit number. The
/// runs print counts that go up or down by one, so the text of the last number is
/// kept and stepped digit by digit; any other number is formatted afresh. Both give the same text.
class NumberText {
 public:
  /// The longest text: the sign byte, 19 digits and the blank.
  static constexpr std::size_t kMostSize = 21;

  /// Starts from the text of 0, so that every later text is stepped or formatted from a text.
  NumberText() { format(0); }

  /// Every text of() gives is followed by kPadBlock readable bytes, for copies in whole blocks.
  std::string_view of(std::int64_t n) {
    if (value_ >= 0 && n >= 0) {
      const std::int64_t step = n - value_;  // no overflow: both are at least 0
      if (step == 1) return stepUp(n);
      if (step == -1) return stepDownOne(n);
      if (step == 0) return text();
    }
    return format(n);
  }

 private:
  static constexpr std::size_t kTextEnd = 24;

  // The size is kept beside the start, so that a count does not work it out for every line.
  // The bound lets the inlined callers drop their tests for longer texts.
  std::string_view text() const {
    if (size_ > kMostSize) __builtin_unreachable();
    return std::string_view(begin_, size_);
  }
  void setBegin(char* begin) {
    begin_ = begin;
    size_ = static_cast<std::size_t>(buffer_ + kTextEnd - begin);
  }
  // The digits run from just behind the sign byte to just before the trailing blank.
  char* lastDigit() { return buffer_ + kTextEnd - 2; }

  std::string_view stepUp(std::int64_t n) {
    char* digit = lastDigit();
    if (*digit != '9') {  // a step within the last digit: only it changes
      ++*digit;
      value_ = n;
      return text();
    }
    // A carry into the digit before, which takes no further carry: nine in ten of the carries.
    // Left of the first digit stands the sign byte, where a new digit takes carryUp().
    if (digit - 1 != begin_ && digit[-1] != '9') {
      *digit = '0';
      ++digit[-1];
      value_ = n;
      return text();
    }
    return carryUp(n);
  }

  std::string_view stepDownOne(std::int64_t n) {
    char* digit = lastDigit();
    if (*digit != '0') {  // a step within the last digit: only it changes, and no digit goes
      --*digit;
      value_ = n;
      return text();
    }
    // A borrow from the digit before (there is one: value_ is 10 or more), which takes no further
    // borrow and leaves no leading zero: a first digit of 1 with one digit behind it takes
    // stepDown().
    if (digit[-1] != '0' && (digit[-1] != '1' || digit - 1 != begin_ + 1)) {
      *digit = '9';
      --digit[-1];
      value_ = n;
      return text();
    }
    return stepDown(n);
  }

  std::string_view format(std::int64_t n);
  std::string_view carryUp(std::int64_t n);
  std::string_view stepDown(std::int64_t n);

  // The text ends at kTextEnd; the bytes behind it are the slack.
  char buffer_[kTextEnd + kPadBlock] = {};
  char* begin_ = buffer_ + kTextEnd;
  std::size_t size_ = 0;
  std::int64_t value_ = 0;
};

}  // namespace kroma
