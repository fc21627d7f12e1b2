// Reading a number out of a text: the decimal form (blanks allowed anywhere, E or D exponent),
// the &H/&O radix forms, and the type suffixes "%", "&", "!" and "#" that may follow either.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string_view>

#include "base/text_primitives.h"

namespace kroma {
namespace {

constexpr std::size_t kNumberWindow = 255;  // characters looked at, from the number's first one
constexpr int kMaxSignificantDigits = 18;
constexpr int kMaxExponent = 32767;
constexpr int kEnd = -1;  // no character left in the window

bool isDigit(int c) {
  return c >= '0' && c <= '9';
}
int upper(int c) {
  return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

// Blanks, tabs, line feeds and carriage returns may stand anywhere inside a decimal number.
bool isIgnorable(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Walks a decimal number, stepping over the characters it ignores.
class DecimalCursor {
 public:
  explicit DecimalCursor(std::string_view window) : text_(window) {}

  /// The next character that counts, as 0..255, or kEnd.
  int peek() {
    while (position_ < text_.size() && isIgnorable(text_[position_])) ++position_;
    return position_ < text_.size() ? static_cast<unsigned char>(text_[position_]) : kEnd;
  }
  void advance() { ++position_; }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
};

struct DecimalNumber {
  bool negative = false;
  bool hasDigit = false;
  bool hasPoint = false;
  bool hasExponentLetter = false;
  char digits[kMaxSignificantDigits] = {};  // significant digits kept, no leading zeros
  int digitCount = 0;
  int scale = 0;  // power of ten that the positions of the kept digits add
  int exponent = 0;
  int suffix = kEnd;
};

void addMantissaDigit(DecimalNumber& number, char digit) {
  number.hasDigit = true;
  if (number.digitCount == 0 && digit == '0') {
    if (number.hasPoint) --number.scale;
  } else if (number.digitCount < kMaxSignificantDigits) {
    number.digits[number.digitCount++] = digit;
    if (number.hasPoint) --number.scale;
  } else if (!number.hasPoint) {
    ++number.scale;  // dropped, but it still shifts the digits before it
  }
}

void scanMantissa(DecimalCursor& cursor, DecimalNumber& number) {
  for (;;) {
    int c = cursor.peek();
    if (c == '.' && !number.hasPoint) {
      number.hasPoint = true;
    } else if (isDigit(c)) {
      addMantissaDigit(number, static_cast<char>(c));
    } else {
      return;
    }
    cursor.advance();
  }
}

void scanExponent(DecimalCursor& cursor, DecimalNumber& number) {
  bool negative = false;
  if (int c = cursor.peek(); c == '+' || c == '-') {
    negative = c == '-';
    cursor.advance();
  }
  int value = 0;
  for (int c = cursor.peek(); isDigit(c); c = cursor.peek()) {
    value = std::min(value * 10 + (c - '0'), kMaxExponent);
    cursor.advance();
  }
  number.exponent = negative ? -value : value;
}

DecimalNumber scanDecimal(std::string_view window) {
  DecimalCursor cursor(window);
  DecimalNumber number;
  if (int c = cursor.peek(); c == '+' || c == '-') {
    number.negative = c == '-';
    cursor.advance();
  }
  scanMantissa(cursor, number);
  if (int c = upper(cursor.peek()); c == 'E' || c == 'D') {
    number.hasExponentLetter = true;
    cursor.advance();
    scanExponent(cursor, number);
  }
  number.suffix = cursor.peek();
  return number;
}

struct Magnitude {
  double value;
  bool overflow;
};

// The kept digits times ten to the power, rounded once to the nearest double: the digits go
// through a canonical "DIGITSeEXP" text so no rounding error builds up along the way.
Magnitude magnitudeOf(const DecimalNumber& number) {
  if (number.digitCount == 0) return {0.0, false};
  int power = number.scale + number.exponent;
  char buffer[kMaxSignificantDigits + 16];
  char* end = std::copy(number.digits, number.digits + number.digitCount, buffer);
  *end++ = 'e';
  end = std::to_chars(end, std::end(buffer), power).ptr;
  double value = 0.0;
  if (std::from_chars(buffer, end, value).ec == std::errc::result_out_of_range) {
    // Out of range means rounded to infinity or to zero; the decimal magnitude tells which.
    bool tooLarge = number.digitCount + power > 0;
    return {tooLarge ? std::numeric_limits<double>::infinity() : 0.0, tooLarge};
  }
  return {value, false};
}

bool inRange(double value, double lowest, double highest) {
  return value >= lowest && value <= highest;
}

// "%" asks for a whole number in the integer range, "&" for one in the long range.
void checkDecimalSuffix(const DecimalNumber& number, double value) {
  if (number.suffix != '%' && number.suffix != '&') return;
  bool whole = number.hasDigit && !number.hasPoint && !number.hasExponentLetter;
  bool fits = number.suffix == '%' ? inRange(value, -32768.0, 32767.0)
                                   : inRange(value, -2147483648.0, 2147483647.0);
  if (!whole || !fits) raiseError(errors::kTypeMismatch);
}

double decimalValue(std::string_view window) {
  DecimalNumber number = scanDecimal(window);
  Magnitude magnitude = magnitudeOf(number);
  double value = number.negative ? -magnitude.value : magnitude.value;
  checkDecimalSuffix(number, value);  // the type test comes before the overflow test
  if (magnitude.overflow) raiseError(errors::kOverflow);
  return value == 0.0 ? 0.0 : value;  // never a negative zero
}

int radixDigit(char c, int radix) {
  int u = upper(static_cast<unsigned char>(c));
  int digit = isDigit(u) ? u - '0' : (u >= 'A' && u <= 'F' ? u - 'A' + 10 : radix);
  return digit < radix ? digit : -1;
}

// The form "&" [H|O] [sign] digits; text starts right after the "&". No blank is skipped here.
// Digits that run past 32 bits raise nothing (a "%" or "&" suffix then raises error 13); m then
// keeps its low 32 bits, as an unsigned 32-bit accumulator would.
double radixValue(std::string_view text) {
  int radix = 8;
  if (!text.empty() && upper(static_cast<unsigned char>(text.front())) == 'H') {
    radix = 16;
    text.remove_prefix(1);
  } else if (!text.empty() && upper(static_cast<unsigned char>(text.front())) == 'O') {
    text.remove_prefix(1);
  }
  std::string_view window = text.substr(0, kNumberWindow);
  std::size_t position = 0;
  bool negative = false;
  if (position < window.size() && (window[position] == '+' || window[position] == '-')) {
    negative = window[position++] == '-';
  }

  std::uint32_t m = 0;
  bool hasDigit = false;
  bool fits32 = true;
  for (; position < window.size(); ++position) {
    int digit = radixDigit(window[position], radix);
    if (digit < 0) break;
    auto d = static_cast<std::uint32_t>(digit);
    auto base = static_cast<std::uint32_t>(radix);
    if (m > (std::numeric_limits<std::uint32_t>::max() - d) / base) fits32 = false;
    m = m * base + d;
    hasDigit = true;
  }
  int suffix = position < window.size() ? static_cast<unsigned char>(window[position]) : kEnd;

  std::uint32_t pattern = negative ? 0u - m : m;
  std::int32_t result = 0;
  if (!hasDigit) {
    result = 0;
  } else if (!negative && pattern <= 0xFFFFu && suffix != '&') {
    result = static_cast<std::int16_t>(pattern);
  } else {
    result = static_cast<std::int32_t>(pattern);
  }

  bool signedFitsLong = fits32 && m <= (negative ? 0x80000000u : 0x7FFFFFFFu);
  if (suffix == '%' && !(hasDigit && signedFitsLong && result >= -32768 && result <= 32767))
    raiseError(errors::kTypeMismatch);
  if (suffix == '&' && !(hasDigit && signedFitsLong)) raiseError(errors::kTypeMismatch);
  return result;
}

}  // namespace

double valueOf(std::string_view s) {
  std::size_t start = s.find_first_not_of(" \t\n");  // a carriage return is not skipped here
  if (start == std::string_view::npos) return 0.0;
  s.remove_prefix(start);
  if (s.front() == '&') return radixValue(s.substr(1));
  return decimalValue(s.substr(0, kNumberWindow));
}

}  // namespace kroma
