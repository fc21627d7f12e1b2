#include "base/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace kroma {
namespace {

// The runs count up and down by one; every step, carries and borrows included, and every jump
// gives the text of the number itself.
TEST(NumberTextTest, CountsUpDownAndJumpsGiveTheNumbersOwnText) {
  std::vector<std::int64_t> numbers;
  for (std::int64_t n = 0; n <= 1100; ++n) numbers.push_back(n);
  for (std::int64_t n = 1100; n >= -3; --n) numbers.push_back(n);
  for (std::int64_t n : {99999LL, 100000LL, 100001LL, 100000LL, 99999LL, 99999LL, 7LL, -1LL, 0LL,
                         1LL, 9999999999LL, 10000000000LL, 9999999999LL})
    numbers.push_back(n);
  for (std::int64_t n = std::numeric_limits<std::int64_t>::max() - 2;
       n < std::numeric_limits<std::int64_t>::max(); ++n)
    numbers.push_back(n);
  numbers.push_back(std::numeric_limits<std::int64_t>::max());
  numbers.push_back(std::numeric_limits<std::int64_t>::max() - 1);
  numbers.push_back(std::numeric_limits<std::int64_t>::min());

  NumberText text;
  for (std::int64_t n : numbers) {
    // std::to_string of the magnitude; the minimum has none, so it comes from n itself.
    const std::string digits = std::to_string(n);
    ASSERT_EQ(text.of(n), (n < 0 ? digits : " " + digits) + " ") << n;
  }
}

}  // namespace
}  // namespace kroma
