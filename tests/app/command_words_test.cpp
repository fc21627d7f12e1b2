/*
 * Checks how a command line becomes numbered words, from one text through split or from separate
 * arguments through fromArguments. Words count from 1 and can be read in upper case through word
 * or as typed through typedWord. Blanks are significant, so an extra one shifts or alters the
 * words after it, and choosesStrip then looks at word 3 of the result.
 */
#include "app/command_words.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "support/raises_error.h"

namespace kroma {
namespace {

using testing_support::printable;

struct SplitCase {
  const char* text;
  std::vector<Text> words;
};

void PrintTo(const SplitCase& c, std::ostream* out) {
  *out << "split of '" << printable(c.text) << '\'';
}

class CommandWordsSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(CommandWordsSplit, GivesTheWordsInOrder) {
  const SplitCase& c = GetParam();
  CommandWords words = CommandWords::split(c.text);
  for (std::size_t i = 0; i < c.words.size(); ++i)
    EXPECT_EQ(words.typedWord(static_cast<int>(i) + 1), c.words[i]) << "word " << i + 1;
  // Reading one past the last expected word proves that no extra word was made, for instance from
  // trailing blanks.
  EXPECT_EQ(words.word(static_cast<int>(c.words.size()) + 1), "");
}

// A blank ends a word unless it is the word's first character, when it belongs to the word. So in
// A, three blanks, B the first blank ends A, the second starts a word, the third ends it, and the
// words are A, one blank, B. A tab does not separate.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandWordsSplit,
    testing::Values(SplitCase{"", {}}, SplitCase{"   ", {}}, SplitCase{"A", {"A"}},
                    SplitCase{"in.txt out.txt s", {"in.txt", "out.txt", "s"}},
                    SplitCase{"A B   ", {"A", "B"}}, SplitCase{"A  B", {"A", " B"}},
                    SplitCase{"A   B", {"A", " ", "B"}}, SplitCase{"A    B", {"A", " ", " B"}},
                    SplitCase{" A", {" A"}}, SplitCase{"A\tB C", {"A\tB", "C"}}));

TEST(CommandWords, KeepsTheTypedCaseBesideTheUpperCase) {
  CommandWords words = CommandWords::split("In.txt out\xe9.Txt strip");
  EXPECT_EQ(words.word(1), "IN.TXT");
  EXPECT_EQ(words.typedWord(1), "In.txt");
  // The byte E9 is unchanged: letters outside ASCII are not raised to upper case.
  EXPECT_EQ(words.word(2), "OUT\xe9.TXT");
  EXPECT_TRUE(choosesStrip(words));
}

TEST(CommandWords, HoldsAtLeastTheWordsTheProgramReads) {
  CommandWords words = CommandWords::split("a b");
  EXPECT_GE(words.words().size(), static_cast<std::size_t>(CommandWords::kWordsRead));
  EXPECT_EQ(words.word(28), "");
  EXPECT_EQ(words.word(1000), "");
}

TEST(CommandWords, ArgumentsJoinWithSingleBlanks) {
  const char* args[] = {"  in", "", "out", "s\rignored"};
  // Blanks before the first argument's text are dropped, unlike in split, and the line ends at the
  // CR, so ignored never becomes part of word 3.
  CommandWords words = CommandWords::fromArguments(args);
  // An empty argument gives two blanks in a row, so the next word starts with a blank.
  EXPECT_EQ(words.word(1), "IN");
  EXPECT_EQ(words.word(2), " OUT");
  EXPECT_EQ(words.word(3), "S");
  EXPECT_EQ(words.word(4), "");
}

// Each word knows the argument it began in, and that argument when a blank in it split it.
TEST(CommandWords, EachWordKnowsTheArgumentItBeganIn) {
  const char* args[] = {"  a b", "", "c", "d e"};
  CommandWords words = CommandWords::fromArguments(args);
  ASSERT_EQ(words.count(), 5);
  // The joined text is a b, two blanks, c d e. Word 3 starts with the second of those blanks,
  // which follows the empty argument, so it counts as begun in argument 1 although its letter
  // comes from argument 2. Argument indexes count from 0, words from 1.
  const std::size_t arguments[] = {0, 0, 1, 3, 3};
  const char* blankArguments[] = {"  a b", "  a b", "", "d e", "d e"};
  for (int n = 1; n <= 5; ++n) {
    EXPECT_EQ(words.argumentOf(n), arguments[n - 1]) << "word " << n;
    EXPECT_EQ(words.blankArgumentOf(n), blankArguments[n - 1]) << "word " << n;
  }
  EXPECT_EQ(words.typedWord(3), " c");
  EXPECT_EQ(words.argumentOf(6), 4u) << "past the last word";
  EXPECT_EQ(words.blankArgumentOf(6), "");
}

struct StripChoice {
  const char* text;
  bool strip;
};
void PrintTo(const StripChoice& c, std::ostream* out) {
  *out << '\'' << c.text << '\'';
}
class StripChoiceTest : public testing::TestWithParam<StripChoice> {};
TEST_P(StripChoiceTest, ComparesWordThreeExactly) {
  EXPECT_EQ(choosesStrip(CommandWords::split(GetParam().text)), GetParam().strip);
}
// Only S or STRIP as the whole of word 3 chooses the strip run, in either case. Two blanks before
// the S make word 3 a blank and S, which does not match.
INSTANTIATE_TEST_SUITE_P(Cases, StripChoiceTest,
                         testing::Values(StripChoice{"a b S", true}, StripChoice{"a b s", true},
                                         StripChoice{"a b Strip", true},
                                         StripChoice{"a b STRIPPED", false},
                                         StripChoice{"a b  S", false}, StripChoice{"a b", false},
                                         StripChoice{"a b 1 S", false}));

}  // namespace
}  // namespace kroma
