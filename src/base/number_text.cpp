#include "base/number_text.h"

namespace kroma {

std::string_view NumberText::format(std::int64_t n) {
  char* p = buffer_ + kTextEnd;
  *--p = ' ';
  std::uint64_t magnitude =
      n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  *--p = n < 0 ? '-' : ' ';
  setBegin(p);
  value_ = n;
  return text();
}

std::string_view NumberText::carryUp(std::int64_t n) {
  char* digit = lastDigit();
  while (digit != begin_ && *digit == '9') *digit-- = '0';
  if (digit == begin_) {  // all nines: one more digit, where the sign byte stood
    *digit = '1';
    setBegin(begin_ - 1);
    *begin_ = ' ';
  } else {
    ++*digit;
  }
  value_ = n;
  return text();
}

std::string_view NumberText::stepDown(std::int64_t n) {
  char* digit = lastDigit();
  while (*digit == '0') *digit-- = '9';  // value_ > 0, so a digit above 0 stands further left
  --*digit;
  // No leading zero: 10 becomes 9, not 09 (0 itself keeps its one digit).
  if (digit == begin_ + 1 && *digit == '0' && digit != lastDigit()) {
    setBegin(begin_ + 1);
    *begin_ = ' ';
  }
  value_ = n;
  return text();
}

}  // namespace kroma
