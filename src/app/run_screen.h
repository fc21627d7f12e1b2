// What both runs show before their lines: the banner with the two file names (the count of
// lines beside it is console/line_count.h).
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
}  // namespace kroma
