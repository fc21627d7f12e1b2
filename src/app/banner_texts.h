// Texts that the banners and the usage screen share: the notice line that says what kroma is,
// and the three contact lines under a banner's title.
#pragma once

#include <array>
#include <string_view>

namespace kroma {

inline constexpr std::string_view kNoticeLine =
    "     kroma - colours text reports with ANSI sequences, and strips them again";

inline constexpr std::array<std::string_view, 3> kContactLines{
    "     Manual      : man kroma",
    "     Help screen : run kroma without arguments",
    "     Problems    : report them with the command line and the input file",
};

}  // namespace kroma
