#include "app/help_text.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/color_table.h"

namespace kroma {
namespace {

using namespace std::string_view_literals;

// The options take one line each, so that a new option is one more line.
constexpr std::string_view kHead =
    "Usage: kroma [OPTION]... IN OUT HEADERS HEADERCOLOR [START LENGTH COLOR]...\n"
    "       kroma [OPTION]... IN OUT HEADERS COLOR 1 80   every line in COLOR\n"
    "       kroma [OPTION]... IN OUT S     strip the colours (S or STRIP, any case)\n"
    "  IN, OUT      the input and output file; - is standard input or output\n"
    "  HEADERS      how many lines at the top are written whole in HEADERCOLOR\n"
    "  START LENGTH COLOR  a field: LENGTH bytes from column START (1 is the first\n"
    "               byte of a line) in COLOR; up to 8 fields; bytes in no field are\n"
    "               left out, so cover the line: a LENGTH of 32767 takes the rest\n"
    "Options, before the words:\n"
    "  --lf           Unix text: lines end in LF, in and out\n"
    "  -q, --quiet    nothing on the console; errors still on standard error\n"
    "  --auto         columns found in the text: IN OUT HEADERS HEADERCOLOR COLOR...\n"
    "  --all          with S: strip every ANSI escape sequence, not only kroma's own\n"
    "  --html         colour into a web page (HTML5, UTF-8) instead of ANSI text\n"
    "  -h, --help     this help\n"
    "  -V, --version  the version\n"
    "  --             ends the options, so that a file name may start with -\n"
    "Colours, by number or name, in the PC's order (1 blue, 4 red):\n"sv;

constexpr std::string_view kTail =
    "Example: ls -l | kroma --lf - - 1 15 1 10 11 11 32767 14 | less -R\n"
    "More: man kroma\n"sv;

// What the help shows beside each number: the colour's name; entry 8, which has none, is
// written as black.
std::string_view colourShown(int colour) {
  return colour == 8 ? "(as 0)" : colorName(colour);
}

constexpr int kColoursPerLine = 5;

bool lastOfLine(int colour) {
  return colour % kColoursPerLine == kColoursPerLine - 1 || colour == kColorCodeCount - 1;
}

// "15 bright-white": the number in two columns, a blank, the name.
std::size_t entryWidth(int colour) {
  return 3 + colourShown(colour).size();
}

// The width of each column of colours: its widest entry that is not the last of a line, and two
// blanks.
std::array<std::size_t, kColoursPerLine> columnWidths() {
  std::array<std::size_t, kColoursPerLine> widths{};
  for (int colour = 0; colour < kColorCodeCount; ++colour) {
    std::size_t& width = widths[static_cast<std::size_t>(colour % kColoursPerLine)];
    if (!lastOfLine(colour)) width = std::max(width, entryWidth(colour) + 2);
  }
  return widths;
}

// " 7 white" with the number in its colour when asked.
std::string colourEntry(int colour, bool colouredNumbers) {
  std::string entry;
  if (colouredNumbers) entry += colorCode(colour);
  if (colour < 10) entry.push_back(' ');
  entry += std::to_string(colour);
  if (colouredNumbers) entry += colorCode(kResetCode);
  entry.push_back(' ');
  entry += colourShown(colour);
  return entry;
}

// Five colours a line in aligned columns; the last of a line is not padded.
void appendColours(std::string& text, bool colouredNumbers) {
  const std::array<std::size_t, kColoursPerLine> widths = columnWidths();
  for (int colour = 0; colour < kColorCodeCount; ++colour) {
    text += colourEntry(colour, colouredNumbers);
    if (lastOfLine(colour)) {
      text.push_back('\n');
    } else {
      text.append(widths[static_cast<std::size_t>(colour % kColoursPerLine)] - entryWidth(colour),
                  ' ');
    }
  }
}

}  // namespace

std::string helpText(bool colouredNumbers) {
  std::string text(kHead);
  appendColours(text, colouredNumbers);
  text += kTail;
  return text;
}

}  // namespace kroma
