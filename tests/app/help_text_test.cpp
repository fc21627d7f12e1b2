// The help text: what it holds, and that it fits an 80x25 terminal as plain UTF-8 with LF line
// ends. How kroma --help writes it is in tests/e2e/help_run_test.cpp.
#include "app/help_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/color_table.h"

namespace kroma {
namespace {

// A closing line end adds no empty line: "a\nb\n" gives two lines, so the size is the number of
// terminal rows, provided no line wraps.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The names a colour word may be, beside their numbers; 8 has none and is written as black.
const char* const kColourNames[kColorCodeCount] = {
    "black",     "blue",          "green",  "cyan",         "red",         "magenta",
    "brown",     "white",         "(as 0)", "light-blue",   "light-green", "light-cyan",
    "light-red", "light-magenta", "yellow", "bright-white", "reset",       "black-background"};

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool isUtf8(const std::string& text) {
  // Each pass checks one code point and moves on by its whole length.
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // Stays -1 for bytes that cannot start a sequence: continuation bytes, C0 and C1, and F5
    // upwards.
    int extra = -1;
    if (lead < 0x80)
      extra = 0;
    else if (lead >= 0xC2 && lead < 0xE0)
      extra = 1;
    else if (lead >= 0xE0 && lead < 0xF0)
      extra = 2;
    else if (lead >= 0xF0 && lead < 0xF5)
      extra = 3;
    // The bytes left must outnumber the continuation bytes, or the loop below would read past the
    // end.
    if (extra < 0 || text.size() - at <= static_cast<std::size_t>(extra)) return false;
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
    // continuation bytes.
    char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits. For E2 82 AC the code goes from 0x2 to 0x82 to
      // 0x20AC.
      code = code << 6 | (next & 0x3F);
    }
    // The smallest code that needs each length; anything below it is an overlong form. E0 80 80
    // decodes to 0, under 0x800, and is refused.
    static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (code < kLeast[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    at += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

// The colour number as the help writes it, two columns wide, between `before` and `after`,
// then a blank and the colour's name.
std::string entryShown(int colour, std::string_view before = {}, std::string_view after = {}) {
  std::string shown(before);
  // The padding comes after `before`, so in the coloured text it lies inside the colour sequence
  // along with the digit.
  if (colour < 10) shown.push_back(' ');
  shown += std::to_string(colour);
  shown += after;
  shown.push_back(' ');
  shown += kColourNames[colour];
  return shown;
}

// The columns a line of the plain text takes: one a code point.
int columnsOf(const std::string& line) {
  // Counts the bytes that are not UTF-8 continuation bytes, one for each code point. This equals
  // the columns only while the help has no wide or combining characters.
  int columns = 0;
  for (char c : line)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++columns;
  return columns;
}

// The text with every ESC [ ... m sequence taken out.
std::string withoutColours(const std::string& text) {
  std::string plain;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\x1b') {
      // Lands on the closing m, which the loop's own increment then steps over.
      at = text.find('m', at);
      continue;
    }
    plain += text[at];
  }
  return plain;
}

TEST(HelpText, FitsAnEightyByTwentyFiveTerminalAsPlainUtf8WithLfLineEnds) {
  const std::string text = helpText(false);
  EXPECT_TRUE(isUtf8(text));
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << "no colours off a terminal";
  // Must stop the test here, since back() on an empty string is undefined.
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  const std::vector<std::string> lines = linesOf(text);
  EXPECT_LE(lines.size(), static_cast<std::size_t>(kHelpLines));
  for (const std::string& line : lines) {
    EXPECT_LE(columnsOf(line), kHelpColumns) << line;
    // The cast matters where char is signed: bytes of multibyte characters would otherwise be
    // negative and count as control bytes.
    for (char c : line)
      EXPECT_GE(static_cast<unsigned char>(c), 32) << "a control byte in " << line;
  }
}

TEST(HelpText, NamesTheFormsTheWordsTheOptionsAnExampleAndTheManual) {
  const std::string text = helpText(false);
  for (const char* piece : {"kroma [OPTION]... IN OUT HEADERS HEADERCOLOR [START LENGTH COLOR]...",
                            "IN OUT HEADERS COLOR 1 80",
                            "IN OUT S",
                            "STRIP",
                            "IN, OUT",
                            "HEADERS ",
                            "START LENGTH COLOR",
                            "up to 8 fields",
                            "32767",
                            "--lf",
                            "-q, --quiet",
                            "-h, --help",
                            "-V, --version",
                            "  --  ",
                            "\nExample: ",
                            "man kroma",
                            "by number or name",
                            "PC's order (1 blue, 4 red)",
                            "--auto",
                            "--all"})
    EXPECT_NE(text.find(piece), std::string::npos) << piece;
}

TEST(HelpText, ListsEveryColourByNumberAndName) {
  const std::string text = helpText(false);
  for (int colour = 0; colour < kColorCodeCount; ++colour) {
    const std::string entry = entryShown(colour);
    EXPECT_NE(text.find(entry), std::string::npos) << entry;
  }
}

TEST(HelpText, DrawsEachColourNumberInItsOwnColourOnlyWhenAsked) {
  const std::string coloured = helpText(true);
  // Colour sequences may be the only difference between the two forms, so the layout checks on the
  // plain text hold for the coloured text too.
  EXPECT_EQ(withoutColours(coloured), helpText(false));
  for (int colour = 0; colour < kColorCodeCount; ++colour) {
    // The reset comes right after the number, so the blank and the name that follow are drawn
    // without colour.
    const std::string drawn = entryShown(colour, colorCode(colour), colorCode(kResetCode));
    EXPECT_NE(coloured.find(drawn), std::string::npos) << "colour " << colour;
  }
}

}  // namespace
}  // namespace kroma
