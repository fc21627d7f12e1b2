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
  EXPECT_EQ(words.word(static_cast<int>(c.words.size()) + 1), "");
}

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
  CommandWords words = CommandWords::fromArguments(args);
  // An empty argument gives two blanks in a row, so the next word starts with a blank.
  EXPECT_EQ(words.word(1), "IN");
  EXPECT_EQ(words.word(2), " OUT");
  EXPECT_EQ(words.word(3), "S");
  EXPECT_EQ(words.word(4), "");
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
INSTANTIATE_TEST_SUITE_P(Cases, StripChoiceTest,
                         testing::Values(StripChoice{"a b S", true}, StripChoice{"a b s", true},
                                         StripChoice{"a b Strip", true},
                                         StripChoice{"a b STRIPPED", false},
                                         StripChoice{"a b  S", false}, StripChoice{"a b", false},
                                         StripChoice{"a b 1 S", false}));

}  // namespace
}  // namespace kroma
