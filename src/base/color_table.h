// The colour code table: the escape sequences written into coloured files, by colour number.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace kroma {

/// The byte every escape sequence starts with.
inline constexpr unsigned char kEsc = 0x1b;

/// Number of entries: 0..15 colours, 16 reset, 17 black background only.
inline constexpr int kColorCodeCount = 18;
inline constexpr int kResetCode = 16;
inline constexpr int kBackgroundCode = 17;

/// The sequence of entry n; error 5 for n outside 0..17.
std::string_view colorCode(int n);
/// All entries in index order.
const std::array<std::string_view, kColorCodeCount>& colorCodes();

/// The name a colour word may give entry n instead of its number ("light-blue" for 9), in lower
/// case; empty for entry 8, which is written as black and so has no name of its own.
std::string_view colorName(int n);
/// The entry a colour word names, in any letter case; none for a word that names no colour.
std::optional<int> colorNumberOfName(std::string_view word);

}  // namespace kroma
