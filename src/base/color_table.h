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

/// The entries in index order, known at compile time (for the tables made from them). Entry 8
/// repeats entry 0: the table has no bold-black sequence.
inline constexpr std::array<std::string_view, kColorCodeCount> kColorCodes{
    "\x1b[0;30;40m", "\x1b[0;34;40m", "\x1b[0;32;40m", "\x1b[0;36;40m", "\x1b[0;31;40m",
    "\x1b[0;35;40m", "\x1b[0;33;40m", "\x1b[0;37;40m", "\x1b[0;30;40m", "\x1b[1;34;40m",
    "\x1b[1;32;40m", "\x1b[1;36;40m", "\x1b[1;31;40m", "\x1b[1;35;40m", "\x1b[1;33;40m",
    "\x1b[1;37;40m", "\x1b[0m",       "\x1b[40m",
};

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
