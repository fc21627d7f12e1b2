// The run request's reading of the typed words into a layout: the fields, the first field's colour,
// the header count, the last field's length, the errors in the order the words are converted and
// the word each names; and, given to the colorizer, that a layout read from bad words raises its
// first error at the first line and at every line after it.
#include "app/run_request.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/word_positions.h"
#include "base/color_table.h"
#include "colorize/line_colorizer.h"
#include "support/padded_lines.h"
#include "support/raises_error.h"
#include "test_words.h"

namespace kroma {
namespace {

using testing_support::errorOf;
using testing_words::wordsOf;
using word_positions::wordMeaning;

// The layout the typed words give, raising the layout's first error as the run would.
FieldLayout deriveFieldLayout(const std::vector<Text>& words) {
  // The reading hands errors over as values beside the layout, so a caller must look at
  // layoutError before it uses layout. A header count error is passed over here: "IN OUT 40000 0 1
  // 1" still yields a layout.
  const ColorizeLayout read = typedLayoutOf(words);
  if (read.layoutError) throw *read.layoutError;
  return read.layout;
}

// The header count the typed words give, raising its error as the run would.
std::int16_t headerCountOf(const std::vector<Text>& words) {
  // The mirror of deriveFieldLayout: layoutError is passed over, so "IN OUT" gives the count 0
  // here although its missing start word is a layout error.
  const ColorizeLayout read = typedLayoutOf(words);
  if (read.headerCountError) throw *read.headerCountError;
  return read.headerCount;
}

// Sets word `n`, counted from 1 as in the error contexts, so `n` must be at least 1. A short list
// is grown with default-constructed words: setting word 26 of a seven-word list leaves words 8 to
// 25 blank, which makes fields 2 to 7 absent. The list is taken by value, so calls can be nested.
std::vector<Text> withWord(std::vector<Text> words, int n, std::string_view value) {
  if (words.size() < static_cast<std::size_t>(n)) words.resize(static_cast<std::size_t>(n));
  words[static_cast<std::size_t>(n - 1)] = Text(value);
  return words;
}

// Words 3 and 4 are the header count and colour; from word 5 on, each field takes three words:
// start, length, colour. Field k therefore starts at word 5 + 3 * (k - 1), which puts field 2 at
// words 8 to 10 and field 8 at words 26 to 28.
TEST(FieldLayoutTest, ExampleLayoutGivesHeaderAndTwoFields) {
  auto words = wordsOf("IN OUT 1 11 1 15 10 16 27 14");
  FieldLayout layout = deriveFieldLayout(words);
  EXPECT_EQ(layout.headerCode, colorCode(11));
  EXPECT_EQ(headerCountOf(words), 1);
  // lastField counts from 1 while the array counts from 0, so field 2 is fields[1].
  EXPECT_EQ(layout.lastField, 2);

  const FieldSpec& first = layout.fields[0];
  EXPECT_TRUE(first.exists);
  EXPECT_EQ(first.start, 1);
  EXPECT_EQ(first.length, 15);
  EXPECT_EQ(first.code, colorCode(10));

  const FieldSpec& second = layout.fields[1];
  EXPECT_TRUE(second.exists);
  EXPECT_EQ(second.start, 16);
  EXPECT_EQ(second.length, 27);
  EXPECT_EQ(second.code, colorCode(14));

  // An untyped field has an empty code, which is not the same as colour 0: an absent colour word
  // means colour 0 for field 1 alone.
  for (std::size_t k = 2; k < layout.fields.size(); ++k) {
    EXPECT_FALSE(layout.fields[k].exists) << "field " << k + 1;
    EXPECT_TRUE(layout.fields[k].code.empty()) << "field " << k + 1;
  }
}

TEST(FieldLayoutTest, FieldExistsOnlyByItsStartWordAndColourOnlyByItsColourWord) {
  // Field 2: no start word but a colour; field 3: start without length or colour;
  // field 5: start and colour, with field 4 absent in between.
  std::vector<Text> words{"IN", "OUT", "0", "0", "1", "1", "1",  // field 1
                          "",   "",    "2",                      // field 2
                          "3",  "",    "",                       // field 3
                          "",   "",    "",                       // field 4
                          "7",  "2",   "5"};                     // field 5
  FieldLayout layout = deriveFieldLayout(words);
  EXPECT_FALSE(layout.fields[1].exists);
  // The colour is kept although the field does not exist, because the colour word is read without
  // regard to the start word.
  EXPECT_EQ(layout.fields[1].code, colorCode(2));
  EXPECT_TRUE(layout.fields[2].exists);
  EXPECT_EQ(layout.fields[2].start, 3);
  // An absent length word reads as 0 and raises no error.
  EXPECT_EQ(layout.fields[2].length, 0);
  EXPECT_TRUE(layout.fields[2].code.empty());
  EXPECT_FALSE(layout.fields[3].exists);
  EXPECT_TRUE(layout.fields[4].exists);
  EXPECT_EQ(layout.fields[4].code, colorCode(5));
  // lastField is the number of the highest field that exists, not how many exist: fields 1, 3 and
  // 5 exist here, and it is 5.
  EXPECT_EQ(layout.lastField, 5);
}

// A count of -2 is accepted as it stands, and the header colour is looked up all the same, so a
// bad colour in word 4 is an error even when no line is a header.
TEST(FieldLayoutTest, HeaderColourIsTakenEvenWithoutHeaderLines) {
  auto words = wordsOf("IN OUT -2 13 1 5 3");
  EXPECT_EQ(deriveFieldLayout(words).headerCode, colorCode(13));
  EXPECT_EQ(headerCountOf(words), -2);
}

TEST(FieldLayoutTest, HeaderCountOfAWordThatIsNoNumberIsZero) {
  EXPECT_EQ(headerCountOf(wordsOf("IN OUT X 1 1 1")), 0);
  // The two blanks in a row make word 3 an empty word; they are not merged. Were they merged, 11
  // would become the header count and this would not be 0.
  EXPECT_EQ(headerCountOf(wordsOf("IN OUT  11 1 3 1")), 0);
  EXPECT_EQ(headerCountOf(wordsOf("IN OUT")), 0);
}

// `words` is a whole command line, split by wordsOf; `expectedColour` is a colour number that the
// test turns into its code.
struct FirstColourCase {
  const char* name;
  const char* words;
  int expectedColour;
};

void PrintTo(const FirstColourCase& c, std::ostream* os) {
  *os << c.name;
}

class FirstFieldColourTest : public ::testing::TestWithParam<FirstColourCase> {};

// The codes are compared, not the colour numbers, so a case passes when two numbers share the same
// bytes. That is how colour 8 can be checked against colour 0.
TEST_P(FirstFieldColourTest, ChoosesHeaderOrOwnColour) {
  EXPECT_EQ(deriveFieldLayout(wordsOf(GetParam().words)).fields[0].code,
            colorCode(GetParam().expectedColour));
}

// The one-colour form is recognised by the text of words 5 and 6, exactly "1" and "80"; field 1
// then takes the header colour and word 7 is ignored. "01" and "80.0" have the same values but are
// not the form, so field 1 falls back to word 7, which is absent there and gives colour 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirstFieldColourTest,
    ::testing::Values(FirstColourCase{"OneColourForm", "IN OUT 0 14 1 80", 14},
                      FirstColourCase{"OneColourFormIgnoresWord7", "IN OUT 0 14 1 80 3", 14},
                      FirstColourCase{"LeadingZeroStartIsNotTheForm", "IN OUT 0 14 01 80", 0},
                      FirstColourCase{"DecimalLengthIsNotTheForm", "IN OUT 0 14 1 80.0", 0},
                      FirstColourCase{"OtherLengthTakesWord7", "IN OUT 0 14 1 79 3", 3},
                      FirstColourCase{"AbsentWord7IsColourZero", "IN OUT 0 14 2 80", 0},
                      FirstColourCase{"Colour8IsColour0Bytes", "IN OUT 0 14 1 5 8", 0},
                      FirstColourCase{"Colour16IsReset", "IN OUT 0 14 1 5 16", 16},
                      FirstColourCase{"Colour17IsBackground", "IN OUT 0 14 1 5 17", 17}),
    [](const auto& info) { return std::string(info.param.name); });

// The last field's length keeps only the low 16 bits of a 32-bit conversion.
struct LastLengthCase {
  const char* word;
  int expectedLength;
};

void PrintTo(const LastLengthCase& c, std::ostream* out) {
  // This text also becomes the test's name through PrintToStringParamName, and GoogleTest names
  // may not hold a minus sign: "-65535" is written as WordMinus65535.
  const std::string_view word = c.word;
  *out << "Word" << (word[0] == '-' ? "Minus" : "") << word.substr(word[0] == '-' ? 1 : 0);
}

class LastFieldLengthTest : public ::testing::TestWithParam<LastLengthCase> {};

TEST_P(LastFieldLengthTest, KeepsLow16BitsAsSigned) {
  // Word 26 gives field 8 a start, so that the field exists and its length is checked as well as
  // converted; word 27 is the length under test.
  auto words = withWord(withWord(wordsOf("IN OUT 0 0 1 1 0"), 26, "1"), 27, GetParam().word);
  FieldLayout layout = deriveFieldLayout(words);
  EXPECT_TRUE(layout.fields[7].exists);
  EXPECT_EQ(layout.fields[7].length, GetParam().expectedLength);
  EXPECT_EQ(layout.lastField, 8);
}

// 131077 is 2 * 65536 + 5 and leaves 5; -65535 + 65536 leaves 1. 32767 is the largest length that
// stays positive, since the next value sets the sign bit of the 16-bit result.
INSTANTIATE_TEST_SUITE_P(Cases, LastFieldLengthTest,
                         ::testing::Values(LastLengthCase{"65536", 0}, LastLengthCase{"65537", 1},
                                           LastLengthCase{"32767", 32767},
                                           LastLengthCase{"131077", 5},
                                           LastLengthCase{"-65535", 1}),
                         ::testing::PrintToStringParamName());

// The words are kept as a list, not as one string, so that cases can be built with lastFieldWith.
// An `expectedError` of 0 means that nothing is raised.
struct LayoutErrorCase {
  const char* name;
  std::vector<Text> words;
  int expectedError;
};

void PrintTo(const LayoutErrorCase& c, std::ostream* os) {
  *os << c.name;
}

class FieldLayoutErrorTest : public ::testing::TestWithParam<LayoutErrorCase> {};

TEST_P(FieldLayoutErrorTest, RaisesTheFirstErrorInConversionOrder) {
  const auto& words = GetParam().words;
  EXPECT_EQ(errorOf([&] { deriveFieldLayout(words); }), GetParam().expectedError);
}

// Fills the words of field 8 behind the given first fields. An empty `start` leaves field 8 absent
// while its length word is still converted, which separates conversion errors from range checks.
std::vector<Text> lastFieldWith(std::string_view start, std::string_view length,
                                std::string_view firstFields = "IN OUT 0 0 1 1 0") {
  return withWord(withWord(wordsOf(firstFields), 26, start), 27, length);
}

// Conversion and range check are separate steps. An absent field's length of -1 passes, but its
// 40000 still overflows 16 bits. Field 8's length is converted to 32 bits and then cut to 16, so
// 3000000000 overflows, while 40000 becomes 40000 - 65536 = -25536 and fails as a negative length
// if the field exists. The last cases fix the order: header colour before field 1's start, start
// before field 1's colour, field 8's length and field 1's colour before the range check of field
// 1, and that check before the colour of field 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, FieldLayoutErrorTest,
    ::testing::Values(
        LayoutErrorCase{"Valid", wordsOf("IN OUT 1 11 1 15 10 16 27 14"), 0},
        LayoutErrorCase{"StartZero", wordsOf("IN OUT 0 0 0 1"), errors::kIllegalFunctionCall},
        LayoutErrorCase{"NoStartWord", wordsOf("IN OUT 0 0"), errors::kIllegalFunctionCall},
        LayoutErrorCase{"NegativeLength", wordsOf("IN OUT 0 0 1 -1"), errors::kIllegalFunctionCall},
        LayoutErrorCase{"NegativeLengthOfField2", wordsOf("IN OUT 0 0 1 1 1 2 -1"),
                        errors::kIllegalFunctionCall},
        LayoutErrorCase{"NegativeLengthOfAbsentFieldIsNotCut", wordsOf("IN OUT 0 0 1 1 1  -1"), 0},
        LayoutErrorCase{"StartOverflow", wordsOf("IN OUT 0 0 40000 1"), errors::kOverflow},
        LayoutErrorCase{"LengthOverflowOfAbsentField", wordsOf("IN OUT 0 0 1 1 1  40000"),
                        errors::kOverflow},
        LayoutErrorCase{"Field2Length65536Overflows", wordsOf("IN OUT 0 0 1 1 1 2 65536"),
                        errors::kOverflow},
        LayoutErrorCase{"LastFieldLength40000IsNegative", lastFieldWith("1", "40000"),
                        errors::kIllegalFunctionCall},
        LayoutErrorCase{"LastFieldLengthOutsideLong", lastFieldWith("1", "3000000000"),
                        errors::kOverflow},
        LayoutErrorCase{"LastFieldLength40000WithoutStartIsNotCut", lastFieldWith("", "40000"), 0},
        LayoutErrorCase{"HeaderColour18", wordsOf("IN OUT 0 18 1 1"), errors::kIllegalFunctionCall},
        LayoutErrorCase{"HeaderColourNegative", wordsOf("IN OUT 0 -1 1 1"),
                        errors::kIllegalFunctionCall},
        LayoutErrorCase{"FirstColour18", wordsOf("IN OUT 0 0 1 1 18"),
                        errors::kIllegalFunctionCall},
        LayoutErrorCase{"OneColourFormNeverReadsWord7", wordsOf("IN OUT 0 1 1 80 18"), 0},
        LayoutErrorCase{"Colour18OfField2", wordsOf("IN OUT 0 0 1 1 1 2 1 18"),
                        errors::kIllegalFunctionCall},
        LayoutErrorCase{"Colour18OfAbsentFieldIsStillLookedUp", wordsOf("IN OUT 0 0 1 1 1   18"),
                        errors::kIllegalFunctionCall},
        // Which error comes first when there are several.
        LayoutErrorCase{"HeaderColourBeforeStartOverflow", wordsOf("IN OUT 0 18 40000"),
                        errors::kIllegalFunctionCall},
        LayoutErrorCase{"StartOverflowBeforeFirstColour", wordsOf("IN OUT 0 0 40000 1 18"),
                        errors::kOverflow},
        LayoutErrorCase{"LastLengthOverflowBeforeCutOfField1",
                        lastFieldWith("", "3000000000", "IN OUT 0 0 0 1 0"), errors::kOverflow},
        LayoutErrorCase{"FirstColourBeforeCut", wordsOf("IN OUT 0 0 0 1 40000"), errors::kOverflow},
        LayoutErrorCase{"CutBeforeColourOfField2", wordsOf("IN OUT 0 0 0 1 1 2 1 40000"),
                        errors::kIllegalFunctionCall},
        LayoutErrorCase{"HeaderCountIsNotPartOfTheLayout", wordsOf("IN OUT 40000 0 1 1"), 0}),
    [](const auto& info) { return std::string(info.param.name); });

// These words lack a start word too, but headerCountOf looks at the count's own error, so the
// overflow is what shows.
TEST(FieldLayoutTest, HeaderCountOverflowRaises6) {
  EXPECT_EQ(errorOf([] { headerCountOf(wordsOf("IN OUT 40000")); }), errors::kOverflow);
}

// From word 5 on, the field is (word - 5) / 3 + 1 and the remainder picks start, length or colour:
// word 27 gives 22 / 3 = 7 remainder 1, the length of field 8. Words outside 3 to 28 have an empty
// meaning.
TEST(WordMeaning, NamesEveryWordTheLayoutReads) {
  EXPECT_EQ(wordMeaning(3), "the header count");
  EXPECT_EQ(wordMeaning(4), "the header colour");
  EXPECT_EQ(wordMeaning(5), "the start of field 1");
  EXPECT_EQ(wordMeaning(7), "the colour of field 1");
  EXPECT_EQ(wordMeaning(27), "the length of field 8");
  EXPECT_EQ(wordMeaning(28), "the colour of field 8");
  EXPECT_EQ(wordMeaning(2), "");
  EXPECT_EQ(wordMeaning(29), "");
}

// The word an error came from, as deriveFieldLayout and headerCountOf tag it.
int wordOf(const std::vector<Text>& words, bool headerCount = false) {
  // Words count from 1, so the 0 returned when nothing is raised cannot be mistaken for a word.
  try {
    if (headerCount) {
      headerCountOf(words);
    } else {
      deriveFieldLayout(words);
    }
  } catch (const KromaError& error) {
    return error.context().word;
  }
  return 0;
}

TEST(FieldLayoutTest, AnErrorCarriesTheWordItCameFrom) {
  EXPECT_EQ(wordOf(wordsOf("IN OUT 1 18 1 15 10")), 4) << "header colour out of the table";
  EXPECT_EQ(wordOf(wordsOf("IN OUT 1 11 1 15 99")), 7) << "field colour out of the table";
  EXPECT_EQ(wordOf(wordsOf("IN OUT 1 11 1 15 10 16 27 1.5%")), 10) << "type mismatch";
  EXPECT_EQ(wordOf(wordsOf("IN OUT 1 11 0 15 10")), 5) << "start before column 1";
  // The error names word 5 even though the command line ends at word 2, so a reported word may lie
  // past the last one typed.
  EXPECT_EQ(wordOf(wordsOf("IN OUT")), 5) << "no start word at all";
  EXPECT_EQ(wordOf(wordsOf("IN OUT 1 11 1 15 10 16 -2 14")), 9) << "negative length";
  EXPECT_EQ(wordOf(wordsOf("IN OUT 1 11 1 40000 10")), 6) << "overflow";
  // Word 26 is blank, so field 8 does not exist; the error comes from the conversion alone, as
  // 1E10 does not fit in 32 bits.
  EXPECT_EQ(wordOf(withWord(wordsOf("IN OUT 1 11 1 15 10"), 27, "1E10")), 27) << "field 8 length";
  // Here the conversion succeeds and the range check fails on -25536, and the error must still
  // point to word 27. The start in word 26 is needed, since an absent field's length is not
  // checked.
  EXPECT_EQ(wordOf(withWord(withWord(wordsOf("IN OUT 1 11 1 15 10"), 26, "2"), 27, "40000")), 27)
      << "field 8 length that wraps to a negative one";
  EXPECT_EQ(wordOf(wordsOf("IN OUT 40000 11 1 15 10"), true), 3) << "header count";
}

// ----- the layout read from the words, given to the colorizer -----

// Field 1 is column 1, one byte, colour 1; field 8 starts at column 2 with the given length word.
std::vector<Text> lastFieldLengthWords(std::string_view length) {
  return withWord(withWord(withWord(wordsOf("IN OUT 0 0 1 1 1"), 26, "2"), 27, length), 28, "2");
}

// The plan of `line`, for the errors it raises.
LineColorizer::Plan planOf(LineColorizer& colorizer, std::string_view line, std::int64_t lineNo) {
  // The PaddedLine is a temporary that lives until plan has returned; the callers below drop the
  // plan and look at the error alone.
  return colorizer.plan(testing_support::PaddedLine(line).view(), lineNo);
}

// Words 3 to 7 are all bad, yet building the colorizer raises nothing: the errors travel inside
// the layout until a line is planned.
TEST(LineColorizerRunTest, BadWordsRaiseNothingUntilTheFirstLine) {
  EXPECT_EQ(
      errorOf([] { LineColorizer colorizer(typedLayoutOf(wordsOf("IN OUT 40000 18 0 -1 99"))); }),
      0);
}

struct LineErrorCase {
  const char* name;
  std::vector<Text> words;
  std::string line;
  int expectedError;
};

void PrintTo(const LineErrorCase& c, std::ostream* os) {
  *os << c.name;
}

class LineColorizerErrorTest : public ::testing::TestWithParam<LineErrorCase> {};

// A bad word raises at the first line, empty or not, and again at every later line.
TEST_P(LineColorizerErrorTest, RaisesAtEveryLine) {
  const LineErrorCase& c = GetParam();
  // Built outside errorOf, so an error raised during construction would fail the test instead of
  // counting as the expected one. The same colorizer serves all three calls, which shows that
  // raising the error does not use it up.
  LineColorizer colorizer(typedLayoutOf(c.words));
  EXPECT_EQ(errorOf([&] { planOf(colorizer, c.line, 1); }), c.expectedError);
  EXPECT_EQ(errorOf([&] { planOf(colorizer, c.line, 2); }), c.expectedError);
  // An empty line has no bytes to colour, so an error here shows that the stored error is checked
  // whatever the line holds.
  EXPECT_EQ(errorOf([&] { planOf(colorizer, "", 3); }), c.expectedError);
}

// The colorizer brings together the two errors that deriveFieldLayout and headerCountOf look at
// separately, and the layout's goes first: in "IN OUT 40000 0 0 1" both the count and the start
// are bad, and the start's illegal function call is raised, not the overflow.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineColorizerErrorTest,
    ::testing::Values(
        LineErrorCase{"StartZero", wordsOf("IN OUT 0 0 0 1"), "abc", errors::kIllegalFunctionCall},
        LineErrorCase{"NoStartWord", wordsOf("IN OUT 0 0"), "abc", errors::kIllegalFunctionCall},
        LineErrorCase{"NegativeLength", wordsOf("IN OUT 0 0 1 -1"), "abc",
                      errors::kIllegalFunctionCall},
        LineErrorCase{"StartOverflow", wordsOf("IN OUT 0 0 40000 1"), "abc", errors::kOverflow},
        LineErrorCase{"LastFieldLength40000IsNegative", lastFieldLengthWords("40000"), "abc",
                      errors::kIllegalFunctionCall},
        LineErrorCase{"Colour18", wordsOf("IN OUT 0 0 1 1 1 2 1 18"), "abc",
                      errors::kIllegalFunctionCall},
        LineErrorCase{"HeaderColourOnHeaderLine", wordsOf("IN OUT 5 18 1 1"), "abc",
                      errors::kIllegalFunctionCall},
        LineErrorCase{"HeaderCountOverflow", wordsOf("IN OUT 40000 0 1 1"), "abc",
                      errors::kOverflow},
        LineErrorCase{"LayoutErrorBeforeHeaderCount", wordsOf("IN OUT 40000 0 0 1"), "abc",
                      errors::kIllegalFunctionCall}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kroma
