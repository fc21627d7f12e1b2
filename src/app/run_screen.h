// What both runs show while they work: the banner with the two file names, and the line count
// on row 12 that the progress of each line rewrites.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.h"

namespace kroma {

/// One file line of a banner: its colour, its label and the file name.
struct BannerFile {
  int color;
  std::string_view label;
  std::string_view name;
};

/// Clears the screen and shows the title, the notice and contact lines, and the two files.
void showRunBanner(Console& console, std::string_view title, const BannerFile& first,
                   const BannerFile& second);
/// The line count on row 12 from column 5, in the current colour; the cursor stays behind it.
/// Inline: the runs show it for every line.
[[gnu::always_inline]] inline void showLineCount(Console& console, std::int64_t count) {
  // The label with the readable bytes behind it that printCount copies in whole blocks.
  static constexpr char kLabel[8 + kPadBlock] = "Line # :";
  console.moveCursor(12, 5);
  console.printCount(std::string_view(kLabel, 8), count);
}

}  // namespace kroma
