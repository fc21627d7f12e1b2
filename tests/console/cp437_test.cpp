// The code page 437 table: one distinct glyph for every byte, printable ASCII as itself, and the
// glyphs of the bytes that the screen shows most.
#include "console/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace kroma {
namespace {

// Number of code points in s, or -1 when s is not well-formed UTF-8.
int codePoints(std::string_view s) {
  int count = 0;
  for (std::size_t i = 0; i < s.size(); ++count) {
    const auto lead = static_cast<unsigned char>(s[i]);
    // The lead byte's top bits give the sequence length: 0xE2, which opens "☺", shifted right by 4
    // is 14, so three bytes. Any other lead, such as a stray continuation byte or a four-byte
    // lead, gives 0.
    std::size_t size = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : 0;
    // Checked before the loop below so that it never reads past the end; a size of 0 would also
    // leave i standing still.
    if (size == 0 || i + size > s.size()) return -1;
    for (std::size_t k = 1; k < size; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return -1;
    }
    i += size;
  }
  return count;
}

TEST(Cp437Test, EveryByteHasOneDistinctGlyph) {
  std::set<std::string> seen;
  // Starts at 1 because byte 0 shows the same blank as byte 32 and would count as a repeat.
  for (int b = 1; b < 256; ++b) {
    const std::string_view glyph = cp437Glyph(static_cast<unsigned char>(b));
    EXPECT_EQ(codePoints(glyph), 1) << b;
    EXPECT_TRUE(seen.insert(std::string(glyph)).second) << "byte " << b << " repeats a glyph";
  }
  EXPECT_EQ(cp437Glyph(0), " ");
}

TEST(Cp437Test, PrintableAsciiShowsItself) {
  // Stops before 127, which shows "⌂" and not itself.
  for (int b = 32; b < 127; ++b) {
    EXPECT_EQ(cp437Glyph(static_cast<unsigned char>(b)), std::string(1, static_cast<char>(b)));
  }
}

struct GlyphCase {
  int byte;
  const char* glyph;
};

// PrintToStringParamName builds the test names from this output, as in "Byte176", so it must stay
// free of blanks and punctuation, and a byte may be listed only once.
void PrintTo(const GlyphCase& c, std::ostream* out) {
  *out << "Byte" << c.byte;
}

class Cp437GlyphTest : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(Cp437GlyphTest, ShowsTheCodePageGlyph) {
  EXPECT_EQ(cp437Glyph(static_cast<unsigned char>(GetParam().byte)), GetParam().glyph);
}

INSTANTIATE_TEST_SUITE_P(
    Known, Cp437GlyphTest,
    ::testing::Values(GlyphCase{1, "☺"}, GlyphCase{7, "•"}, GlyphCase{8, "◘"}, GlyphCase{9, "○"},
                      GlyphCase{10, "◙"}, GlyphCase{13, "♪"}, GlyphCase{27, "←"},
                      GlyphCase{31, "▼"}, GlyphCase{127, "⌂"}, GlyphCase{128, "Ç"},
                      GlyphCase{158, "₧"}, GlyphCase{176, "░"}, GlyphCase{179, "│"},
                      GlyphCase{201, "╔"}, GlyphCase{205, "═"}, GlyphCase{219, "█"},
                      GlyphCase{225, "ß"}, GlyphCase{227, "π"}, GlyphCase{236, "∞"},
                      GlyphCase{254, "■"}, GlyphCase{255, "\u00a0"}),
    ::testing::PrintToStringParamName());

}  // namespace
}  // namespace kroma
