/*
 * Runs replaceAll, the reference the colour marking is held against, on short texts and on texts
 * at the length limit. A table of named cases feeds one parameterized test that compares each
 * result with its expected text. The limit tests stand apart because they build their long sources
 * at run time and also look at the error raised.
 */
#include "strip/replace_all.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace kroma {
namespace {

using namespace std::string_literals;

struct ReplaceCase {
  const char* name;
  std::string source;
  std::string find;
  std::string replacement;
  std::string expected;
};

void PrintTo(const ReplaceCase& c, std::ostream* os) {
  *os << c.name;
}

class ReplaceAllTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceAllTest, GivesExpectedText) {
  const ReplaceCase& c = GetParam();
  EXPECT_EQ(replaceAll(c.source, c.find, c.replacement), c.expected);
}

// Literals holding a zero byte need the `s` suffix: a plain "\0" would convert to an empty string.
// In NoOverlappingMatches the search resumes behind the first "aa", where a single "a" is left,
// hence "ba".
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceAllTest,
    ::testing::Values(ReplaceCase{"ResetCodesBecomeZeroBytes", "ab\x1b[0mcd\x1b[0m"s, "\x1b[0m"s,
                                  "\0"s, "ab\0cd\0"s},
                      ReplaceCase{"FindAbsent", "plain line", "\x1b[0m", "\0"s, "plain line"},
                      ReplaceCase{"FindAtStartAndEnd", "xmidx", "x", "[]", "[]mid[]"},
                      ReplaceCase{"WholeSource", "abc", "abc", "z", "z"},
                      ReplaceCase{"NoOverlappingMatches", "aaa", "aa", "b", "ba"},
                      ReplaceCase{"ReplacementHoldingFindIsNotSearchedAgain", "ab", "a", "aa",
                                  "aab"},
                      ReplaceCase{"EveryMatchOfARunReplaced", "aaaa", "a", "aa", "aaaaaaaa"},
                      ReplaceCase{"EmptyReplacementDeletes", "a-b-c-", "-", "", "abc"},
                      ReplaceCase{"FindLongerThanSource", "ST", "STR", "x", "ST"},
                      ReplaceCase{"EmptySource", "", "a", "b", ""},
                      ReplaceCase{"EmptyFindLeavesSource", "abc", "", "x", "abc"},
                      ReplaceCase{"EmptyFindAndReplacement", "abc", "", "", "abc"},
                      ReplaceCase{"ZeroBytesAreOrdinaryBytes", "a\0b\0"s, "\0"s, "-", "a-b-"}),
    [](const ::testing::TestParamInfo<ReplaceCase>& info) { return std::string(info.param.name); });

TEST(ReplaceAllLimitTest, GrowingToExactlyTheLimitIsAllowed) {
  // One byte below the limit, so turning the single x into yy lands exactly on it; the limit
  // itself is still accepted.
  std::string source(kMaxTextLength - 1, 'a');
  source[100] = 'x';
  Text result = replaceAll(source, "x", "yy");
  EXPECT_EQ(result.size(), static_cast<std::size_t>(kMaxTextLength));
  EXPECT_EQ(result.substr(99, 4), "ayya");
}

TEST(ReplaceAllLimitTest, GrowingPastTheLimitRaisesError5) {
  // Already at the limit, so the first replacement raises the error.
  std::string source(kMaxTextLength, 'a');
  try {
    replaceAll(source, "a", "bb");
    FAIL() << "no error raised";
  } catch (const KromaError& e) {
    EXPECT_EQ(e.number(), errors::kIllegalFunctionCall);
  }
  // The last of many replacements is the one that passes the limit.
  std::string growing(kMaxTextLength / 2 + 1, 'a');
  // The limit is odd, so doubling its rounded-down half ends one byte below it. With one more 'a',
  // the next-to-last replacement reaches the limit exactly and the last one exceeds it.
  EXPECT_EQ(replaceAll(std::string(kMaxTextLength / 2, 'a'), "a", "bb").size(),
            static_cast<std::size_t>(kMaxTextLength - 1));
  EXPECT_THROW(replaceAll(growing, "a", "bb"), KromaError);
}

TEST(ReplaceAllLimitTest, FullLengthTextThatShrinksOrKeepsItsLengthIsFine) {
  std::string source(kMaxTextLength, 'a');
  EXPECT_EQ(replaceAll(source, "a", "b"), std::string(kMaxTextLength, 'b'));
  // Pairs are removed from an odd length, which leaves one 'a'.
  EXPECT_EQ(replaceAll(source, "aa", "").size(), 1u);
}

}  // namespace
}  // namespace kroma
