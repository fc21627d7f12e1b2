// valueOf on arbitrary texts, against a plain reference reading of the number: the digits are
// collected as they stand, cut to their first 18 significant ones, and handed to strtod once.
// The result must be finite and never a negative zero, only errors 6 and 13 may be raised, the
// letter case of the text never matters, and roundToInt / roundToLong round halves to even.
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/text_primitives.h"
#include "support/fuzz_check.h"

namespace {

// Both reference readers cut the text here: the radix one after its prefix letter is taken off,
// the decimal one before blanks are dropped, so inner blanks use up the window.
constexpr std::size_t kWindow = 255;

// Two outcomes with the same error number are equal whatever their values; values count when
// neither side raised.
struct Outcome {
  double value = 0;
  int error = 0;
  bool operator==(const Outcome& other) const {
    return error == other.error && (error != 0 || value == other.value);
  }
};

int upper(unsigned char c) {
  return c >= 'a' && c <= 'z' ? c - 32 : c;
}
bool blankInNumber(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Takes the text after the '&'; without an H or O the digits are octal. The loop keeps the number
// twice: `low` wraps at 32 bits and gives the result, `exact` does not wrap and decides whether a
// suffixed number fits.
Outcome referenceRadix(std::string_view s) {
  int radix = 8;
  if (!s.empty() && (upper(s[0]) == 'H' || upper(s[0]) == 'O')) {
    radix = upper(s[0]) == 'H' ? 16 : 8;
    s.remove_prefix(1);
  }
  s = s.substr(0, std::min(s.size(), kWindow));
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  unsigned long long exact = 0;  // saturates far above 32 bits
  std::uint32_t low = 0;
  bool digit = false;
  for (; i < s.size(); ++i) {
    int c = upper(static_cast<unsigned char>(s[i]));
    // 99 is above either radix, so a character that is no digit ends the number, as an 8 does in
    // octal.
    int d = c >= '0' && c <= '9' ? c - '0' : (c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99);
    if (d >= radix) break;
    digit = true;
    // The cap lies far outside 32 bits yet leaves room to multiply by 16 and add a digit without
    // overflow, so a long number stays too large.
    exact = std::min<unsigned long long>(exact * radix + d, 1ull << 40);
    low = low * static_cast<std::uint32_t>(radix) + static_cast<std::uint32_t>(d);
  }
  int suffix = i < s.size() ? static_cast<unsigned char>(s[i]) : -1;
  std::uint32_t pattern = negative ? 0u - low : low;
  long long value = 0;
  if (digit) {
    // An unsigned pattern of up to 16 bits is read as a 16-bit integer unless '&' follows: &HFFFF
    // gives -1, &HFFFF& gives 65535. With a sign, &H-FFFF gives -65535.
    if (!negative && pattern <= 0xFFFF && suffix != '&')
      value = static_cast<std::int16_t>(pattern);
    else
      value = static_cast<std::int32_t>(pattern);
  }
  long long signedExact = negative ? -static_cast<long long>(exact) : static_cast<long long>(exact);
  bool longFits = signedExact >= INT32_MIN && signedExact <= INT32_MAX;
  if (suffix == '%' && !(digit && longFits && value >= -32768 && value <= 32767)) return {0, 13};
  // The range test uses the unwrapped number, so &HFFFFFFFF& is error 13, while &HFFFFFFFF without
  // a suffix wraps to -1.
  if (suffix == '&' && !(digit && longFits)) return {0, 13};
  return {static_cast<double>(value), 0};
}

Outcome referenceDecimal(std::string_view s) {
  s = s.substr(0, std::min(s.size(), kWindow));
  std::string compact;  // the window without the characters a decimal number ignores
  for (char c : s)
    if (!blankInNumber(c)) compact += c;
  std::size_t i = 0;
  bool negative = false;
  if (i < compact.size() && (compact[i] == '+' || compact[i] == '-'))
    negative = compact[i++] == '-';
  std::string whole, fraction;
  bool point = false, digit = false;
  for (; i < compact.size(); ++i) {
    char c = compact[i];
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      (point ? fraction : whole) += c;
      digit = true;
    } else {
      break;
    }
  }
  // The letter is remembered even when no exponent digits follow: 1E reads as 1, but 1E% is error
  // 13.
  bool letter = false;
  long exponent = 0;
  if (i < compact.size() && (upper(compact[i]) == 'E' || upper(compact[i]) == 'D')) {
    letter = true;
    ++i;
    bool minus = false;
    if (i < compact.size() && (compact[i] == '+' || compact[i] == '-')) minus = compact[i++] == '-';
    // The cap keeps a long run of exponent digits from overflowing.
    for (; i < compact.size() && compact[i] >= '0' && compact[i] <= '9'; ++i)
      exponent = std::min(exponent * 10 + (compact[i] - '0'), 32767L);
    if (minus) exponent = -exponent;
  }
  int suffix = i < compact.size() ? static_cast<unsigned char>(compact[i]) : -1;

  // Keep the first 18 significant digits: later digits of the whole part become zeros (they
  // still count toward the magnitude), later fraction digits are dropped.
  std::string digits = whole + fraction;
  // Leading zeros are not significant, so the count of 18 starts at the first other digit.
  // Overwriting instead of cutting keeps the length, which the exponent below relies on.
  std::size_t first = digits.find_first_not_of('0');
  if (first != std::string::npos) {
    for (std::size_t k = first + 18; k < digits.size(); ++k) digits[k] = '0';
  }
  // The point is moved into the exponent: 12.5E3 has digits 125 and one fraction digit, giving
  // 125e2, or 12500.
  std::string number = (digits.empty() ? "0" : digits) + "e" +
                       std::to_string(exponent - static_cast<long>(fraction.size()));
  double magnitude = std::strtod(number.c_str(), nullptr);
  double value = negative ? -magnitude : magnitude;
  if (suffix == '%' || suffix == '&') {
    bool fits = suffix == '%' ? value >= -32768.0 && value <= 32767.0
                              : value >= -2147483648.0 && value <= 2147483647.0;
    // Tested before overflow, so 1E999% gives error 13 and not 6. A point alone is enough to
    // refuse: 1.% fails too.
    if (!digit || point || letter || !fits) return {0, 13};
  }
  if (std::isinf(magnitude)) return {0, 6};
  return {value == 0 ? 0.0 : value, 0};
}

// A carriage return is not skipped here, though the decimal reader drops it: a CR before &H10
// leads to the decimal reader, which finds no digit before the '&' and gives error 13.
Outcome referenceValueOf(std::string_view s) {
  std::size_t start = s.find_first_not_of(" \t\n");
  if (start == std::string_view::npos) return {0, 0};
  s.remove_prefix(start);
  return s[0] == '&' ? referenceRadix(s.substr(1)) : referenceDecimal(s);
}

Outcome programValueOf(std::string_view s) {
  try {
    return {kroma::valueOf(s), 0};
  } catch (const kroma::KromaError& error) {
    return {0, error.number()};
  }
}

// Turns error 6 into an empty result, so the caller can compare "raised" with "out of range";
// another error number fails the check.
template <typename Round>
std::optional<long long> rounded(Round round, double x) {
  try {
    return static_cast<long long>(round(x));
  } catch (const kroma::KromaError& error) {
    FUZZ_CHECK(error.number() == 6);
    return std::nullopt;
  }
}

// Expects a finite x. The range is tested after rounding: 32767.5 rounds to 32768 and must raise
// for the 16-bit case, while -32768.5 rounds to -32768 and fits.
void checkRounding(double x) {
  std::fesetround(FE_TONEAREST);
  double nearest = std::nearbyint(x);  // halves to even in this mode
  std::optional<long long> toInt = rounded(kroma::roundToInt, x);
  bool intFits = nearest >= -32768.0 && nearest <= 32767.0;
  FUZZ_CHECK(toInt.has_value() == intFits);
  if (toInt) FUZZ_CHECK(static_cast<double>(*toInt) == nearest);
  std::optional<long long> toLong = rounded(kroma::roundToLong, x);
  bool longFits = nearest >= -2147483648.0 && nearest <= 2147483647.0;
  FUZZ_CHECK(toLong.has_value() == longFits);
  if (toLong) FUZZ_CHECK(static_cast<double>(*toLong) == nearest);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Outcome got = programValueOf(text);
  FUZZ_CHECK(got.error == 0 || got.error == 6 || got.error == 13);
  if (got.error == 0) {
    FUZZ_CHECK(std::isfinite(got.value));
    // Comparing values cannot tell -0.0 from 0.0, so the sign bit is looked at separately.
    FUZZ_CHECK(!(got.value == 0 && std::signbit(got.value)));
    checkRounding(got.value);
  }
  FUZZ_CHECK(got == referenceValueOf(text));
  FUZZ_CHECK(got == programValueOf(kroma::upperCased(text)));
  return 0;
}
