// The colour code table: the escape sequences written into coloured files, by colour number.
#pragma once

#include <array>
#include <string_view>

namespace kroma {

/// Number of entries: 0..15 colours, 16 reset, 17 black background only.
inline constexpr int kColorCodeCount = 18;
inline constexpr int kResetCode = 16;
inline constexpr int kBackgroundCode = 17;

/// The sequence of entry n; error 5 for n outside 0..17.
std::string_view colorCode(int n);
/// All entries in index order.
const std::array<std::string_view, kColorCodeCount>& colorCodes();

}  // namespace kroma
