/*
 * Checks valueOf, which reads one number from the beginning of a text: decimal with an optional
 * exponent, or hexadecimal or octal after an ampersand, with an optional type suffix. The tables
 * share two fixtures, one comparing the resulting double bit by bit and the other expecting an
 * error number. Text that is no number gives 0 rather than an error. Error 13 comes from a % or &
 * suffix that does not suit what precedes it, and error 6 from a decimal value too large for a
 * double.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "base/text_primitives.h"
#include "support/raises_error.h"

namespace kroma {
namespace {

using testing_support::printable;
using testing_support::raisesError;

constexpr double kLargest = std::numeric_limits<double>::max();
// Equals 2^-1074. Half of it is the tie between 0 and this value, which the cases near 2.47E-324
// approach from both sides.
constexpr double kSmallestSubnormal = std::numeric_limits<double>::denorm_min();

// The 309 digits of 2^1024 - 2^970, the smallest magnitude that rounds to infinity.
const std::string kInfinityThreshold =
    "17976931348623158079372897140530341507993413271003782693617377898044496829276475094664901797"
    "75872070963302864166928879109465555478519404026306574886715058206819089020007083836762738548"
    "45817711531764475730270069855571366959622842914819860834936475292719074168444365510704342711"
    "559699508093042880177904174497792";

// The input is a std::string so that long runs of blanks or zeros can be built by concatenation.
struct ValueCase {
  std::string input;
  double expected;
};

std::ostream& operator<<(std::ostream& out, const ValueCase& c) {
  return out << '\'' << printable(c.input) << "' -> " << c.expected;
}

struct ErrorCase {
  std::string input;
  int error;
};

std::ostream& operator<<(std::ostream& out, const ErrorCase& c) {
  return out << '\'' << printable(c.input) << "' raises " << c.error;
}

// Exact comparison: the same bits, so -0 differs from 0 and no rounding slack is allowed.
void expectSameDouble(double expected, double actual) {
  // On a mismatch both values are printed in hexadecimal as well, because neighbouring doubles
  // look the same in the default six digits.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(expected), std::bit_cast<std::uint64_t>(actual))
      << "expected " << expected << " (" << std::hexfloat << expected << "), got "
      << std::defaultfloat << actual << " (" << std::hexfloat << actual << ")";
}

class ValueOfGives : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ValueOfGives, TheExactDouble) {
  expectSameDouble(GetParam().expected, valueOf(GetParam().input));
}

class ValueOfRaises : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ValueOfRaises, TheErrorNumber) {
  // The lambda needs no capture because GetParam is a static member function.
  EXPECT_TRUE(raisesError(GetParam().error, [] { valueOf(GetParam().input); }));
}

// Blanks, tabs, line feeds and carriage returns are skipped even between digits, so "1\t2\n3\r4"
// is 1234. One sign is accepted, so "--5" has no digits to read and gives 0. E and D both begin an
// exponent, and one without digits counts as zero: "1E-" is 1. A zero result has no sign: "-0" and
// "-1E-400" must give the bits of +0, which the bitwise comparison would tell from -0.
INSTANTIATE_TEST_SUITE_P(
    DecimalForm, ValueOfGives,
    ::testing::Values(ValueCase{"", 0.0}, ValueCase{"S", 0.0}, ValueCase{"STRIP", 0.0},
                      ValueCase{" 12", 12.0}, ValueCase{" \t\n12", 12.0}, ValueCase{"1 2", 12.0},
                      ValueCase{"1\t2\n3\r4", 1234.0}, ValueCase{"\r5", 5.0},
                      ValueCase{"- 5", -5.0}, ValueCase{"+5", 5.0}, ValueCase{"--5", 0.0},
                      ValueCase{"+-5", 0.0}, ValueCase{"12AB", 12.0}, ValueCase{"12-3", 12.0},
                      ValueCase{"1,5", 1.0}, ValueCase{"1.5", 1.5}, ValueCase{"1.2.3", 1.2},
                      ValueCase{".5", 0.5}, ValueCase{"5.", 5.0}, ValueCase{".", 0.0},
                      ValueCase{"0.0012", 0.0012}, ValueCase{"007", 7.0}, ValueCase{"1E3", 1000.0},
                      ValueCase{"1e3", 1000.0}, ValueCase{"1D3", 1000.0}, ValueCase{"1d3", 1000.0},
                      ValueCase{"1.E2", 100.0}, ValueCase{"1E", 1.0}, ValueCase{"1E-", 1.0},
                      ValueCase{"1E+2", 100.0}, ValueCase{"1E-2", 0.01}, ValueCase{"1 E - 2", 0.01},
                      ValueCase{"1E5E3", 1e5}, ValueCase{"E5", 0.0}, ValueCase{"-E5", 0.0},
                      ValueCase{"-0", 0.0}, ValueCase{"-0.000", 0.0}, ValueCase{"-1E-400", 0.0},
                      ValueCase{"1E-400", 0.0}, ValueCase{"0E99999", 0.0},
                      ValueCase{"-2.5", -2.5}));

// Values that a running floating-point sum or an early cut would get wrong by one unit.
INSTANTIATE_TEST_SUITE_P(
    CorrectRounding, ValueOfGives,
    ::testing::Values(ValueCase{"9007199254740993", 9007199254740992.0},
                      ValueCase{"9007199254740995", 9007199254740996.0},
                      ValueCase{"9007199254740993.01", 9007199254740994.0}, ValueCase{"0.1", 0.1},
                      ValueCase{"1E23", 1e23},
                      ValueCase{"2.2250738585072011e-308", 0x0.fffffffffffffp-1022},
                      ValueCase{"2.2250738585072014e-308", 0x1p-1022},
                      ValueCase{"4.9406564584124654E-324", kSmallestSubnormal},
                      ValueCase{"2.47032822920623272E-324", 0.0},
                      ValueCase{"2.47032822920623273E-324", kSmallestSubnormal},
                      ValueCase{"1.7976931348623157E308", kLargest},
                      ValueCase{"1.7976931348623158E308", kLargest},
                      ValueCase{"179769313486231580D291", kLargest},
                      ValueCase{"-1.7976931348623158E308", -kLargest},
                      ValueCase{"0.00000000000000000000000000000005E-292", kSmallestSubnormal}));

// Only 18 significant digits take part; the dropped ones are not rounded in, though dropped
// digits before the point still scale the value.
INSTANTIATE_TEST_SUITE_P(
    EighteenDigits, ValueOfGives,
    ::testing::Values(
        ValueCase{"9007199254740993.00001", 9007199254740992.0},
        ValueCase{"9007199254740993.001", 9007199254740992.0},
        ValueCase{"1000000000000000321", 1000000000000000256.0},
        ValueCase{"1234567890123456789", 1234567890123456780.0},
        ValueCase{"1234567890123456789.9", 1234567890123456780.0},
        ValueCase{"123456789012345678999999", 123456789012345678e6},
        ValueCase{"0.000000000000000000001234567890123456789", 123456789012345678e-38},
        ValueCase{"00000000000000000000000001.5", 1.5},
        ValueCase{"1.79769313486231580793728971405303415079934132710037E308", kLargest},
        ValueCase{kInfinityThreshold.substr(0, 100) + "E209", kLargest},
        // 255 characters are looked at: 18 digits count, 237 more scale.
        ValueCase{kInfinityThreshold, 179769313486231580e237},
        ValueCase{kInfinityThreshold + "E99", 179769313486231580e237}));

// The limit is 255 characters, counted after leading blanks and after a radix prefix. "1", 253
// blanks and "2" make exactly 255 and give 12; one more blank pushes the 2 out and leaves 1. In
// the same way, 252 blanks after "1.5" put the % at place 256, where it goes unseen; with 251 it
// is the last character read and raises 13, as the error table checks.
INSTANTIATE_TEST_SUITE_P(LengthLimit, ValueOfGives,
                         ::testing::Values(ValueCase{"1" + std::string(253, ' ') + "2", 12.0},
                                           ValueCase{"1" + std::string(254, ' ') + "2", 1.0},
                                           ValueCase{"   1" + std::string(253, ' ') + "2", 12.0},
                                           ValueCase{std::string(254, '0') + "12", 1.0},
                                           ValueCase{"1.5" + std::string(252, ' ') + "%", 1.5},
                                           ValueCase{"&H" + std::string(254, '0') + "1F", 1.0},
                                           ValueCase{"&H" + std::string(255, '0') + "1", 0.0},
                                           ValueCase{"&" + std::string(254, '0') + "17", 1.0},
                                           ValueCase{"&H" + std::string(254, '0') + "1&", 1.0}));

// Without a suffix, values up to FFFF are taken as signed 16-bit numbers and larger ones as signed
// 32-bit: FFFF is -1, but 10000 is 65536. The & suffix prevents the 16-bit reading, so "&HFFFF&"
// is 65535. A minus negates the plain magnitude: "&H-FFFF" is -65535, not 1. Blanks are not
// skipped right after the prefix, so "&H 1" is 0. Without H or O the digits are octal, and "&18"
// stops at the 8.
INSTANTIATE_TEST_SUITE_P(
    RadixForm, ValueOfGives,
    ::testing::Values(ValueCase{"&H1F", 31.0}, ValueCase{"&h1f", 31.0}, ValueCase{"&O17", 15.0},
                      ValueCase{"&o17", 15.0}, ValueCase{"&17", 15.0}, ValueCase{"&18", 1.0},
                      ValueCase{"&O8", 0.0}, ValueCase{"&HFFFF", -1.0},
                      ValueCase{"&HFFFF&", 65535.0}, ValueCase{"&H8000", -32768.0},
                      ValueCase{"&H7FFF", 32767.0}, ValueCase{"&H10000", 65536.0},
                      ValueCase{"&HFFFFFFFF", -1.0}, ValueCase{"&H7FFFFFFF", 2147483647.0},
                      ValueCase{"&H80000000", -2147483648.0}, ValueCase{"&H-1", -1.0},
                      ValueCase{"&H+1F", 31.0}, ValueCase{"&H-8000", -32768.0},
                      ValueCase{"&H-FFFF", -65535.0}, ValueCase{"&H-0", 0.0}, ValueCase{"&H", 0.0},
                      ValueCase{"&", 0.0}, ValueCase{"&H-", 0.0}, ValueCase{"&H 1", 0.0},
                      ValueCase{"&HG", 0.0}, ValueCase{"&H8\x80", 8.0}, ValueCase{"&H1 %", 1.0},
                      ValueCase{" \t\n&H10", 16.0}, ValueCase{"&H1F.5", 31.0},
                      // Past 32 bits m keeps its low 32 bits.
                      ValueCase{"&H1FFFFFFFF", -1.0}, ValueCase{"&H100000001", 1.0}));

// A suffix ends the number, and blanks or line ends may stand before it. The sign counts in the
// range check, so "-32768%" is accepted although "32768%" raises 13. A hexadecimal FFFF with % is
// read as 16 bits first and passes as -1. The ! and # suffixes leave a fraction alone, and after a
// bare prefix they give 0, where % raises.
INSTANTIATE_TEST_SUITE_P(
    Suffixes, ValueOfGives,
    ::testing::Values(ValueCase{"12%", 12.0}, ValueCase{"12 %", 12.0}, ValueCase{"12\r\n%", 12.0},
                      ValueCase{"12%x", 12.0}, ValueCase{"0%", 0.0}, ValueCase{"-0%", 0.0},
                      ValueCase{"32767%", 32767.0}, ValueCase{"-32768%", -32768.0},
                      ValueCase{"65535&", 65535.0}, ValueCase{"2147483647&", 2147483647.0},
                      ValueCase{"-2147483648&", -2147483648.0}, ValueCase{"1.5!", 1.5},
                      ValueCase{"1.5#", 1.5}, ValueCase{"&HFFFF%", -1.0},
                      ValueCase{"&H-8000%", -32768.0}, ValueCase{"&H7FFFFFFF&", 2147483647.0},
                      ValueCase{"&H-80000000&", -2147483648.0}, ValueCase{"&HFFFF!", -1.0},
                      ValueCase{"&HFFFF#", -1.0}, ValueCase{"&H!", 0.0}));

// For % and & the form matters as well as the value: "1.%" and "1E0%" raise 13 although both equal
// 1, and so does a suffix with no digits before it. Error 13 takes precedence over 6, as "1E400%"
// shows. A carriage return before the ampersand rules out the radix form, unlike a tab or line
// feed. For error 6, "0.01E311" shows that the position of the point counts along with the
// exponent, and 4294967296 is 2^32, which would wrap to an exponent of 0 and give 1.
INSTANTIATE_TEST_SUITE_P(
    TypeAndOverflow, ValueOfRaises,
    ::testing::Values(
        ErrorCase{"65535%", 13}, ErrorCase{"32768%", 13}, ErrorCase{"-32769%", 13},
        ErrorCase{"2147483648&", 13}, ErrorCase{"-2147483649&", 13}, ErrorCase{"1.5%", 13},
        ErrorCase{"1.%", 13}, ErrorCase{"1E0%", 13}, ErrorCase{"1D0&", 13}, ErrorCase{"%", 13},
        ErrorCase{" %", 13}, ErrorCase{"-%", 13}, ErrorCase{".%", 13}, ErrorCase{"E5%", 13},
        ErrorCase{"1.5" + std::string(251, ' ') + "%", 13}, ErrorCase{"1E400%", 13},
        ErrorCase{"1E400&", 13}, ErrorCase{"&H10000%", 13}, ErrorCase{"&HFFFFFFFF&", 13},
        ErrorCase{"&HFFFFFFFF%", 13}, ErrorCase{"&H80000000&", 13}, ErrorCase{"&H-80000000%", 13},
        ErrorCase{"&H1FFFFFFFF&", 13}, ErrorCase{"&H100000001%", 13}, ErrorCase{"&H%", 13},
        ErrorCase{"&%", 13}, ErrorCase{"&&", 13}, ErrorCase{"\r&H10", 13}, ErrorCase{"&H-&", 13},
        ErrorCase{"1E400", 6}, ErrorCase{"-1E400", 6}, ErrorCase{"1E400!", 6},
        ErrorCase{"1E400#", 6}, ErrorCase{"1.7976931348623159E308", 6},
        ErrorCase{"-1.7976931348623159E308", 6}, ErrorCase{"179769313486231581E291", 6},
        ErrorCase{"1E99999", 6}, ErrorCase{"1E4294967296", 6}, ErrorCase{"0.01E311", 6}));

TEST(ValueOf, ExponentPastTheClampGivesZeroNotAWrappedValue) {
  // Kept in 32 bits, -4294967297 would wrap to -1 and the result would be 0.1.
  expectSameDouble(0.0, valueOf("1E-4294967297"));
  expectSameDouble(0.0, valueOf("1E-32768"));
}

// Blanks do not end a number but other characters do: "3 4 X" reads as 34, while the X in "3 X 4"
// stops the reading at 3.
TEST(ValueOf, ReadsOnlyTheFirstNumber) {
  expectSameDouble(3.0, valueOf("3 X 4"));
  expectSameDouble(34.0, valueOf("3 4 X"));
}

}  // namespace
}  // namespace kroma
