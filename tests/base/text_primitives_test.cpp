/*
 * Exercises byte-wise comparison, substrings, searches, rounding to integers, joining of command
 * arguments and upper-casing. Most checks are tables: a case struct with a stream operator feeds a
 * parameterised fixture, whose body compares the result or, for a case marked as failing, hands a
 * lambda to raisesError with the expected error number. Plain tests add the limits around texts of
 * 32767 bytes. Positions count from 1, and a search gives 0 for no match. The floating-point
 * rounding mode is the one piece of shared state changed here, and its fixture resets it after
 * each test.
 */
#include "base/text_primitives.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "support/raises_error.h"

namespace kroma {
namespace {

using testing_support::printable;
using testing_support::raisesError;

// Marks a MidCase that returns text. Zero is free for this because the failing cases expect error
// 5.
constexpr int kNoError = 0;

// The operands are std::string, not const char*, so a case can hold a NUL with more bytes after
// it.
struct EqualsCase {
  std::string a, b;
  bool equal;
};

// GoogleTest finds this operator by argument-dependent lookup and prints the parameter of a
// failing case with it; otherwise the struct would be shown as raw bytes.
std::ostream& operator<<(std::ostream& out, const EqualsCase& c) {
  return out << '\'' << printable(c.a) << "' vs '" << printable(c.b) << '\'';
}

class TextEqualsCases : public ::testing::TestWithParam<EqualsCase> {};

TEST_P(TextEqualsCases, ComparesEveryByte) {
  EXPECT_EQ(textEquals(GetParam().a, GetParam().b), GetParam().equal);
  // The swapped call must agree, which puts the shorter operand on either side, as with "" and "
  // ".
  EXPECT_EQ(textEquals(GetParam().b, GetParam().a), GetParam().equal);
}

// Strings with a NUL are built with an explicit length, since a bare literal would end at the NUL.
// "A\0B" and "A\0C" differ only after it, so a comparison that stopped there would wrongly call
// them equal. The last pair checks that two different bytes above 127 stay different.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextEqualsCases,
    ::testing::Values(EqualsCase{"S", "s", false}, EqualsCase{"S", "S ", false},
                      EqualsCase{"", "", true}, EqualsCase{"", " ", false},
                      EqualsCase{"", std::string(1, '\0'), false},
                      EqualsCase{"STRIP", "STRIP", true}, EqualsCase{"STRIP", "STRIq", false},
                      EqualsCase{std::string("A\0B", 3), std::string("A\0C", 3), false},
                      EqualsCase{std::string("A\0B", 3), std::string("A\0B", 3), true},
                      EqualsCase{"\x84", "\x8E", false}));

// One case of midOf: the expected text, or the error it raises.
struct MidCase {
  std::string s;
  // Counts from 1: start 2 of "STRIP" begins at the T.
  int start;
  // An upper limit, not an exact count: asking for 9 bytes from position 4 of "STRIP" gives the
  // two that are left, "IP".
  int n;
  std::string expected;
  int error;
};

std::ostream& operator<<(std::ostream& out, const MidCase& c) {
  return out << "midOf('" << printable(c.s) << "', " << c.start << ", " << c.n << ')';
}

// Runs the view form and the copying form on the same input, so one table covers both. The view
// points into c.s, which outlives the call. A mismatch is a non-fatal failure, so the caller still
// compares the returned text with its own expectation.
Text mid(const MidCase& c) {
  Text viaView(midView(c.s, c.start, c.n));
  Text copied = midOf(c.s, c.start, c.n);
  EXPECT_EQ(viaView, copied) << "midView and midOf disagree";
  return copied;
}

class MidOfCases : public ::testing::TestWithParam<MidCase> {};

TEST_P(MidOfCases, ClampOrRaise) {
  const MidCase& c = GetParam();
  if (c.error != kNoError) {
    EXPECT_TRUE(raisesError(c.error, [&] { mid(c); }));
  } else {
    EXPECT_EQ(mid(c), c.expected);
  }
}

// A start past the end gives an empty text, while a start below 1 or a negative count raises 5.
// The arguments are checked even when there is nothing to take: an empty text with start 0 and
// count 0 still raises. In the case with 32767 twice, start plus count is 65534, which would
// overflow a 16-bit sum.
INSTANTIATE_TEST_SUITE_P(
    Cases, MidOfCases,
    ::testing::Values(MidCase{"STRIP", 2, 32767, "TRIP", kNoError},
                      MidCase{"STRIP", 2, 2, "TR", kNoError}, MidCase{"STRIP", 5, 1, "P", kNoError},
                      MidCase{"STRIP", 6, 1, "", kNoError},
                      MidCase{"STRIP", 32767, 32767, "", kNoError},
                      MidCase{"STRIP", 2, 0, "", kNoError}, MidCase{"STRIP", 4, 9, "IP", kNoError},
                      MidCase{"", 1, 1, "", kNoError}, MidCase{"", 1, 32767, "", kNoError},
                      MidCase{"STRIP", 0, 1, "", 5}, MidCase{"STRIP", 1, -1, "", 5},
                      MidCase{"STRIP", -32768, 1, "", 5}, MidCase{"", 0, 0, "", 5},
                      MidCase{"", 1, -1, "", 5}));

TEST(MidOf, TakesTheRestOfTheLongestText) {
  std::string longest(32767, 'x');
  // A distinct last byte shows an off-by-one: a start one too low would yield 'x', and one too
  // high an empty text.
  longest.back() = 'y';
  EXPECT_EQ(midOf(longest, 32767, 32767), "y");
  EXPECT_EQ(midOf(longest, 1, 32767).size(), 32767u);
}

// One int can carry both outcomes because a position is at least 1 and no match is 0, which leaves
// the negative numbers for errors.
struct FindCase {
  int start;
  std::string s, pattern;
  int expected;  // the position, or -error
};

std::ostream& operator<<(std::ostream& out, const FindCase& c) {
  return out << "findFrom(" << c.start << ", '" << printable(c.s) << "', '" << printable(c.pattern)
             << "')";
}

class FindFromCases : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindFromCases, GivesThePositionOrRaises) {
  const FindCase& c = GetParam();
  if (c.expected < 0) {
    // Turns the stored value back into the error number: an expected -5 means error 5.
    EXPECT_TRUE(raisesError(-c.expected, [&] { findFrom(c.start, c.s, c.pattern); }));
  } else {
    EXPECT_EQ(findFrom(c.start, c.s, c.pattern), c.expected);
  }
}

// An empty pattern matches at the start position while that lies within the text: in "ST" start 2
// gives 2, but start 3 gives 0. Results count from the beginning of the text, not from the start,
// so "AB" in "ABAB" from 2 is found at 3. A start below 1 raises 5 even if both texts are empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindFromCases,
    ::testing::Values(
        FindCase{1, "A B", " ", 2}, FindCase{2, "A B", " ", 2}, FindCase{3, "A B", " ", 0},
        FindCase{0, "A B", " ", -5}, FindCase{-1, "A B", " ", -5}, FindCase{0, "", "", -5},
        FindCase{1, "", "", 0}, FindCase{1, "", "A", 0}, FindCase{2, "ST", "", 2},
        FindCase{3, "ST", "", 0}, FindCase{1, "ST", "", 1}, FindCase{1, "ST", "STR", 0},
        FindCase{1, "aab", "ab", 2}, FindCase{1, "ABAB", "AB", 1}, FindCase{2, "ABAB", "AB", 3},
        FindCase{3, "ABAB", "AB", 3}, FindCase{4, "ABAB", "AB", 0},
        FindCase{32767, "ABAB", "AB", 0}, FindCase{1, "STRIP", "strip", 0},
        FindCase{1, "STRIP", "STRIP", 1}, FindCase{1, "STRI", "STRIP", 0},
        FindCase{1, std::string("A\0\rB", 4), std::string("\0\r", 2), 2},
        FindCase{1, "x\x1b[0m", "\x1b[0m", 2}, FindCase{3, "ABC", "C", 3},
        FindCase{4, "ABC", "C", 0}, FindCase{3, "ABC", "", 3}, FindCase{4, "ABC", "", 0},
        FindCase{5, "ABC", "", 0}, FindCase{2, "A", "", 0}));

TEST(FindFrom, FindsAtTheLastPositionOfTheLongestText) {
  std::string longest(32767, 'x');
  longest.back() = 'y';
  EXPECT_EQ(findFrom(1, longest, "y"), 32767);
  EXPECT_EQ(findFrom(32767, longest, ""), 32767);
  // "xy" does occur, but at 32766, before the start; from 32767 only one byte remains. Starts of
  // 32768 are past the end and give 0, not an error.
  EXPECT_EQ(findFrom(32767, longest, "xy"), 0);
  EXPECT_EQ(findFrom(32768, longest, ""), 0);
  EXPECT_EQ(findFrom(32768, longest, "y"), 0);
}

struct RoundCase {
  double x;
  int expected;  // meaningful only when raises is false
  bool raises;
};

std::ostream& operator<<(std::ostream& out, const RoundCase& c) {
  // Seventeen significant digits tell any two doubles apart. The default of six would print
  // 2.4999999999999996 as 2.5 and hide which case failed.
  out.precision(17);
  return out << c.x;
}

class RoundToIntCases : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundToIntCases, HalvesToEvenRangeAfterRounding) {
  const RoundCase& c = GetParam();
  if (c.raises) {
    EXPECT_TRUE(raisesError(6, [&] { roundToInt(c.x); }));
  } else {
    EXPECT_EQ(roundToInt(c.x), c.expected);
  }
}

// A NaN compares false with every bound, so a check that only looked for values too low or too
// high would let it through; the tables require error 6.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The range is checked on the rounded value: -32768.5 goes to the even -32768 and fits, while
// 32767.5 goes to 32768 and raises 6. The neighbours of a tie must not be taken for one. For
// 0.49999999999999994, adding 0.5 and taking the floor would give 1, because the sum itself rounds
// up to 1.0.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoundToIntCases,
    ::testing::Values(RoundCase{2.5, 2, false}, RoundCase{3.5, 4, false},
                      RoundCase{-2.5, -2, false}, RoundCase{-0.5, 0, false},
                      RoundCase{0.5, 0, false}, RoundCase{1.5, 2, false},
                      RoundCase{-1.5, -2, false}, RoundCase{2.4999999999999996, 2, false},
                      RoundCase{2.5000000000000004, 3, false},
                      RoundCase{0.49999999999999994, 0, false}, RoundCase{-0.0, 0, false},
                      RoundCase{32766.5, 32766, false}, RoundCase{32767.4, 32767, false},
                      RoundCase{-32768.5, -32768, false}, RoundCase{-32767.5, -32768, false},
                      RoundCase{32767.5, 0, true}, RoundCase{-32768.6, 0, true},
                      RoundCase{65535, 0, true}, RoundCase{4503599627370497.0, 0, true},
                      RoundCase{kNaN, 0, true}, RoundCase{kInfinity, 0, true},
                      RoundCase{-kInfinity, 0, true}));

class RoundToLongCases : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundToLongCases, HalvesToEvenRangeAfterRounding) {
  const RoundCase& c = GetParam();
  if (c.raises) {
    EXPECT_TRUE(raisesError(6, [&] { roundToLong(c.x); }));
  } else {
    EXPECT_EQ(roundToLong(c.x), c.expected);
  }
}

// The lowest value is spelled -2147483647 - 1 because the literal 2147483648 does not fit an int.
// At the top, 2147483646.5 goes down to its even neighbour, but 2147483647.5 goes up to 2147483648
// and raises. 4294967296 is 2^32, whose low 32 bits are zero, so plain truncation would give 0
// instead of the error.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoundToLongCases,
    ::testing::Values(RoundCase{65535, 65535, false}, RoundCase{-2.5, -2, false},
                      RoundCase{2147483646.5, 2147483646, false},
                      RoundCase{2147483647.4, 2147483647, false},
                      RoundCase{-2147483648.5, -2147483647 - 1, false},
                      RoundCase{-2147483647.5, -2147483647 - 1, false},
                      RoundCase{2147483647.5, 0, true}, RoundCase{-2147483648.6, 0, true},
                      RoundCase{4294967296.0, 0, true}, RoundCase{1e300, 0, true},
                      RoundCase{kNaN, 0, true}, RoundCase{-kInfinity, 0, true}));

// Whatever rounding mode is set, a half still goes to the even neighbour.
class RoundingModes : public ::testing::TestWithParam<int> {
 protected:
  // fesetround returns 0 on success. If a mode cannot be set, the fatal assertion keeps the test
  // body from running under the wrong one.
  void SetUp() override { ASSERT_EQ(std::fesetround(GetParam()), 0); }
  // The mode belongs to the thread and would otherwise carry over into the tests that run next.
  // TearDown runs even when an assertion in the body has failed.
  void TearDown() override { std::fesetround(FE_TONEAREST); }
};

TEST_P(RoundingModes, DoNotChangeHalvesToEven) {
  // Volatile forces the values to be read at run time, so the compiler cannot fold the calls into
  // constants computed under the default mode.
  volatile double values[] = {2.5, 3.5, -2.5, -3.5, 2.4, -2.6, 32767.5, 0.49999999999999994};
  EXPECT_EQ(roundToInt(values[0]), 2);
  EXPECT_EQ(roundToInt(values[1]), 4);
  EXPECT_EQ(roundToInt(values[2]), -2);
  EXPECT_EQ(roundToInt(values[3]), -4);
  EXPECT_EQ(roundToInt(values[4]), 2);
  EXPECT_EQ(roundToInt(values[5]), -3);
  // Rounding downward or toward zero would make this 32767, which fits; the error must come in
  // those modes too.
  EXPECT_TRUE(raisesError(6, [&] { roundToInt(values[6]); }));
  EXPECT_EQ(roundToInt(values[7]), 0);
  EXPECT_EQ(roundToLong(values[1]), 4);
  EXPECT_EQ(roundToLong(values[2]), -2);
}

INSTANTIATE_TEST_SUITE_P(Modes, RoundingModes,
                         ::testing::Values(FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO),
                         [](const ::testing::TestParamInfo<int>& info) -> std::string {
                           // Test names may hold only letters, digits and underscores and must
                           // differ within the suite, so each mode gets a word of its own.
                           switch (info.param) {
                             case FE_UPWARD:
                               return "Upward";
                             case FE_DOWNWARD:
                               return "Downward";
                             case FE_TOWARDZERO:
                               return "TowardZero";
                             default:
                               return "ToNearest";
                           }
                         });

struct TailCase {
  std::vector<std::string> arguments;
  std::string typed;
};

std::ostream& operator<<(std::ostream& out, const TailCase& c) {
  // The brackets make empty and blank arguments visible, and show where one ends and the next
  // begins.
  for (const std::string& argument : c.arguments) out << '[' << printable(argument) << ']';
  return out;
}

class CommandTailCases : public ::testing::TestWithParam<TailCase> {};

TEST_P(CommandTailCases, JoinsCutsAndTrimsKeepingTheLetterCase) {
  std::vector<const char*> pointers;
  // The pointers borrow from the strings of the parameter, which stay alive and unchanged for the
  // whole test.
  for (const std::string& argument : GetParam().arguments) pointers.push_back(argument.c_str());
  EXPECT_EQ(typedCommandTail(pointers), GetParam().typed);
}

// Arguments are joined with one blank, cut at the first carriage return, then stripped of leading
// blanks. So " in.txt", "out.txt" and "s\r" become "in.txt out.txt s". Trailing blanks stay: "a  "
// and "" give "a" with three blanks. An empty argument still adds its separator, and a cut also
// drops the arguments after it. A tab is not a blank and ends the stripping.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandTailCases,
    ::testing::Values(
        TailCase{{}, ""}, TailCase{{" in.txt", "out.txt", "s\r"}, "in.txt out.txt s"},
        TailCase{{"In.Txt", "Out.ans", "Strip"}, "In.Txt Out.ans Strip"}, TailCase{{"   "}, ""},
        TailCase{{"", "", ""}, ""}, TailCase{{"", "a"}, "a"}, TailCase{{"a", "", "b"}, "a  b"},
        TailCase{{"a  ", ""}, "a   "}, TailCase{{"a\rb", "c"}, "a"}, TailCase{{"\r", "a"}, ""},
        TailCase{{"  \r  a"}, ""}, TailCase{{"\ta"}, "\ta"}, TailCase{{" \t a"}, "\t a"},
        TailCase{{"\x84z\xe4", "@[`{~"}, "\x84z\xe4 @[`{~"}, TailCase{{"a\nb"}, "a\nb"}));

TEST(CommandTail, RefusesATailLongerThanAText) {
  std::string longest(32767, 'a');
  std::vector<const char*> fits{longest.c_str()};
  EXPECT_EQ(typedCommandTail(fits).size(), 32767u);

  std::string tooLong = longest + "a";
  std::vector<const char*> refused{tooLong.c_str()};
  EXPECT_TRUE(raisesError(5, [&] { typedCommandTail(refused); }));

  // What counts is the length after the cut at the first carriage return and the leading blanks.
  std::string cutEarly = "   x\r" + longest;
  // The joined text is 32772 bytes long, yet only "   x" is left after the cut, so no error is
  // raised.
  std::vector<const char*> cut{cutEarly.c_str()};
  EXPECT_EQ(typedCommandTail(cut), "x");
}

TEST(UpperCased, ChangesOnlyTheLettersAToZ) {
  std::string all;
  for (int code = 0; code < 256; ++code) all.push_back(static_cast<char>(code));
  Text upper = upperCased(all);
  ASSERT_EQ(upper.size(), 256u);
  for (int code = 0; code < 256; ++code) {
    int expected = code >= 'a' && code <= 'z' ? code - 32 : code;
    // Where char is signed, codes from 128 up would read as negative numbers; the cast gives back
    // 0 to 255. Streaming the code names the byte that failed.
    EXPECT_EQ(static_cast<unsigned char>(upper[static_cast<std::size_t>(code)]), expected) << code;
  }
}

}  // namespace
}  // namespace kroma
