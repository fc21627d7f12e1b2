/*
 * Pins the terminal colour table byte for byte, then the ways into it. The expected bytes are
 * written out by hand and compared with both the lookup by index and the table itself, so neither
 * can drift alone. Further tests cover the index range, the path from a typed word through number
 * parsing and rounding to an entry, and the mapping between entries and names in both directions.
 */
#include "base/color_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text_primitives.h"
#include "support/raises_error.h"

namespace kroma {
namespace {

using testing_support::raisesError;

struct EntryCase {
  int index;
  std::vector<unsigned char> bytes;
};

// Googletest prints the parameter with this when a case fails, so the message shows the entry's
// index instead of a dump of the object.
std::ostream& operator<<(std::ostream& out, const EntryCase& c) {
  return out << c.index;
}

// The braces pick string's iterator-range constructor, since iterators cannot convert to a list of
// char.
std::string textOf(const std::vector<unsigned char>& bytes) {
  return {bytes.begin(), bytes.end()};
}

class ColorCodeEntries : public ::testing::TestWithParam<EntryCase> {};

TEST_P(ColorCodeEntries, HoldExactlyTheirBytes) {
  const EntryCase& c = GetParam();
  EXPECT_EQ(colorCode(c.index), textOf(c.bytes));
  EXPECT_EQ(colorCodes()[static_cast<std::size_t>(c.index)], textOf(c.bytes));
}

// Byte by byte: ESC, '[', then the attribute, foreground and background codes.
INSTANTIATE_TEST_SUITE_P(
    Table, ColorCodeEntries,
    ::testing::Values(EntryCase{0, {27, '[', '0', ';', '3', '0', ';', '4', '0', 'm'}},
                      EntryCase{1, {27, '[', '0', ';', '3', '4', ';', '4', '0', 'm'}},
                      EntryCase{2, {27, '[', '0', ';', '3', '2', ';', '4', '0', 'm'}},
                      EntryCase{3, {27, '[', '0', ';', '3', '6', ';', '4', '0', 'm'}},
                      EntryCase{4, {27, '[', '0', ';', '3', '1', ';', '4', '0', 'm'}},
                      EntryCase{5, {27, '[', '0', ';', '3', '5', ';', '4', '0', 'm'}},
                      EntryCase{6, {27, '[', '0', ';', '3', '3', ';', '4', '0', 'm'}},
                      EntryCase{7, {27, '[', '0', ';', '3', '7', ';', '4', '0', 'm'}},
                      EntryCase{8, {27, '[', '0', ';', '3', '0', ';', '4', '0', 'm'}},
                      EntryCase{9, {27, '[', '1', ';', '3', '4', ';', '4', '0', 'm'}},
                      EntryCase{10, {27, '[', '1', ';', '3', '2', ';', '4', '0', 'm'}},
                      EntryCase{11, {27, '[', '1', ';', '3', '6', ';', '4', '0', 'm'}},
                      EntryCase{12, {27, '[', '1', ';', '3', '1', ';', '4', '0', 'm'}},
                      EntryCase{13, {27, '[', '1', ';', '3', '5', ';', '4', '0', 'm'}},
                      EntryCase{14, {27, '[', '1', ';', '3', '3', ';', '4', '0', 'm'}},
                      EntryCase{15, {27, '[', '1', ';', '3', '7', ';', '4', '0', 'm'}},
                      EntryCase{16, {27, '[', '0', 'm'}}, EntryCase{17, {27, '[', '4', '0', 'm'}}));

TEST(ColorCode, EntryEightRepeatsEntryZero) {
  EXPECT_EQ(colorCode(8), colorCode(0));
}

TEST(ColorCode, EntriesHaveTheirLengths) {
  ASSERT_EQ(colorCodes().size(), 18u);
  // A full code is ESC, '[', one attribute digit, ';', two foreground digits, ';', two background
  // digits and 'm': 1+1+1+1+2+1+2+1 = 10 bytes.
  for (int n = 0; n < 16; ++n) EXPECT_EQ(colorCode(n).size(), 10u) << n;
  EXPECT_EQ(colorCode(kResetCode).size(), 4u);
  EXPECT_EQ(colorCode(kBackgroundCode).size(), 5u);
}

TEST(ColorCode, RefusesIndexesOutsideTheTable) {
  // -1 and 18 are the nearest misses on either side of the valid range 0 to 17; the last two are
  // the limits of a signed 16-bit number. Each must raise error 5.
  for (int n : {-1, 18, 19, 32767, -32768}) EXPECT_TRUE(raisesError(5, [=] { colorCode(n); })) << n;
}

// Colour numbers reach the table through valueOf and roundToInt.
TEST(ColorCode, ColourNumbersSelectEntries) {
  auto entryOf = [](std::string_view word) { return colorCode(roundToInt(valueOf(word))); };
  EXPECT_EQ(entryOf("8"), colorCode(0));
  EXPECT_EQ(entryOf(""), colorCode(0));
  EXPECT_EQ(entryOf("16"), "\x1b[0m");
  EXPECT_EQ(entryOf("17"), "\x1b[40m");
  // A tie must go down to 14 here; rounding halves up would select entry 15.
  EXPECT_EQ(entryOf("14.5"), colorCode(14));
  EXPECT_TRUE(raisesError(5, [&] { entryOf("18"); }));
  EXPECT_TRUE(raisesError(5, [&] { entryOf("-1"); }));
}

// Every entry but 8 has one name, in the PC's order, found in any letter case; nothing else is
// a name (8 is written as black, so no name may promise grey).
TEST(ColorName, NamesEveryEntryButEightInThePcOrder) {
  const std::vector<std::string> names{
      "black",     "blue",          "green",  "cyan",         "red",         "magenta",
      "brown",     "white",         "",       "light-blue",   "light-green", "light-cyan",
      "light-red", "light-magenta", "yellow", "bright-white", "reset",       "black-background"};
  // Stops the test on a mismatch, because the loop below indexes names up to kColorCodeCount.
  ASSERT_EQ(names.size(), static_cast<std::size_t>(kColorCodeCount));
  for (int n = 0; n < kColorCodeCount; ++n) {
    const std::string& name = names[static_cast<std::size_t>(n)];
    EXPECT_EQ(colorName(n), name) << n;
    // Entry 8 has no name to look up, and the change to mixed[0] below needs a first letter.
    if (name.empty()) continue;
    EXPECT_EQ(colorNumberOfName(name), n) << name;
    EXPECT_EQ(colorNumberOfName(upperCased(name)), n) << name;
    std::string mixed = name;
    // Moves a lower-case ASCII letter to upper case, so "blue" becomes "Blue"; every name in the
    // list starts with such a letter.
    mixed[0] = static_cast<char>(mixed[0] - 'a' + 'A');
    EXPECT_EQ(colorNumberOfName(mixed), n) << mixed;
  }
  // Near misses count as unknown: a blank or nothing in place of the hyphen, a trailing blank, a
  // doubled letter. Numbers are not names either.
  for (const char* other : {"", "grey", "gray", "dark-grey", "light blue", "LIGHTBLUE", "reed",
                            "red ", "8", "4", "purple", "bright-black"})
    EXPECT_EQ(colorNumberOfName(other), std::nullopt) << "'" << other << "'";
}

}  // namespace
}  // namespace kroma
