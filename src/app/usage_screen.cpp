/*
 * Draws the usage screen in two steps, the syntax texts and then the swatches, each going on from
 * where the cursor was left. Nothing is positioned by row: adding or dropping a printLine moves
 * everything below it and the final cursor row. The colour set last also stays in effect until the
 * next setColor, across both steps.
 */
#include "app/usage_screen.h"

#include <array>
#include <string_view>

#include "app/banner_texts.h"

namespace kroma {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view kTitle =
    "     Amber Lanterns ASCII File Colorizer \xAE\xAF Stripper  Version  1.3"sv;
constexpr std::string_view kSyntax =
    "     Syntax : KROMA in out hd# c#1 fld#1in fld#1len c#2..( etc.)"sv;
constexpr std::string_view kFieldLimit =
    "              Up to 8 fields AND 9 colors supported.(Header + 8)"sv;
constexpr std::string_view kExample =
    "    Example : i.e. KROMA TOP15.TXT BLT14G 1 11 1 15 10 16 27 14"sv;
constexpr std::array<std::string_view, 4> kLegend{
    "                Hd#      = # of lines in header (inc blanks)"sv,
    "                c#x      = Color # (1 to 15)  c#1 = Hd Color"sv,
    "                fld#xin  = Start of field #x (usually 1)"sv,
    "                fld#xlen = Length of field #x (field# 1-8)"sv,
};
constexpr std::string_view kSingleColor =
    "            Single color   KROMA infile outfile 0 c# 1 80"sv;
constexpr std::string_view kStripAnsi =
    "            Strip Ansi     KROMA infile outfile S (or STRIP)"sv;
constexpr std::string_view kColorsAvailable =
    "                       Colors Available (Black = 0)"sv;
constexpr std::string_view kBlocks = "\xDB\xDB"sv;
constexpr std::string_view kSwatchTen = "        10 \xDB\xDB"sv;

// Each hex escape counts as one byte, so a size is also the number of columns drawn; a text whose
// length changes stops the build until its number here agrees.
static_assert(kTitle.size() == 66 && kSyntax.size() == 64 && kFieldLimit.size() == 64);
static_assert(kExample.size() == 63 && kLegend[0].size() == 60 && kLegend[1].size() == 60);
static_assert(kLegend[2].size() == 56 && kLegend[3].size() == 58);
static_assert(kSingleColor.size() == 57 && kStripAnsi.size() == 60);
static_assert(kColorsAvailable.size() == 51 && kSwatchTen.size() == 13);

// One 13-column swatch: the number ends in column 10, the blocks stand in columns 12 and 13.
void printSwatch(Console& console, int color) {
  console.setColor(color, 0);
  // One space less for two digits keeps the width: 8 + 3 + 2 for colour 9 and 7 + 4 + 2 for colour
  // 11 both give 13, counting one column on either side of the digits.
  console.printText(color < 10 ? "        "sv : "       "sv);
  console.printNumber(color);
  console.printText(kBlocks);
}

void printSwatches(Console& console, int first, int last) {
  for (int color = first; color <= last; ++color) printSwatch(console, color);
}

void printHeading(Console& console) {
  console.clearScreen();
  console.printLine(kTitle);
  console.printLine(kNoticeLine);
  console.printLine("");
  console.printLine(kSyntax);
  console.printLine(kFieldLimit);
  console.setColor(14);
  console.printLine(kExample);
  console.setColor(3);
  console.printLine("");
  for (std::string_view line : kLegend) console.printLine(line);
  console.setColor(7);
  console.printLine("");
  console.printLine(kSingleColor);
  console.printLine(kStripAnsi);
  console.printLine("");
  console.printLine(kColorsAvailable);
  console.printLine("");
}

// The heading takes 17 lines, so the swatches stand on rows 18, 20 and 22, five to a row, and the
// last line end leaves the cursor on row 23.
void printColorSwatches(Console& console) {
  printSwatches(console, 1, 5);
  console.printLine("");
  console.printLine("");
  printSwatches(console, 6, 9);
  // Colour 10 is one ready-made text whose printLine also ends the row, so a single empty line
  // follows.
  console.setColor(10, 0);
  console.printLine(kSwatchTen);
  console.printLine("");
  printSwatches(console, 11, 15);
  console.printLine("");
}

}  // namespace

void showUsage(Console& console) {
  printHeading(console);
  printColorSwatches(console);
}

}  // namespace kroma
