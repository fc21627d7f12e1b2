// Texts and numbers: byte strings of up to 32767 bytes, cut and searched with 1-based positions,
// and the conversions of command words to numbers. Bad arguments raise numbered errors.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kroma {

/// A text: any bytes, 0 to kMaxTextLength of them. Positions count from 1.
using Text = std::string;
inline constexpr int kMaxTextLength = 32767;
/// The two bytes lines end with, and the CR LF line end they make together.
inline constexpr char kCr = 13;
inline constexpr char kLf = 10;
inline constexpr std::string_view kCrLf = "\r\n";

int length(std::string_view s);
/// Shows every control byte (below 32, and 127) of `text` as '?': safe to show on a terminal.
Text controlsShownAsQuestionMarks(std::string_view text);
/// Same length and the same bytes; no case folding.
bool textEquals(std::string_view a, std::string_view b);
/// Up to n bytes from position start; empty past the end; error 5 for start < 1 or n < 0.
Text midOf(std::string_view s, int start, int n);
/// The part of s that midOf gives, as a view into s.
std::string_view midView(std::string_view s, int start, int n);
/// Position of pattern in s at or after start, or 0; error 5 for start < 1.
int findFrom(int start, std::string_view s, std::string_view pattern);

/// The number at the start of s, decimal or &H/&O radix form; 0 when there is none. Decimal
/// values are rounded once, correctly, from their first 18 significant digits.
/// Error 6 when it overflows a double, 13 for a violated "%" or "&" type suffix.
double valueOf(std::string_view s);
/// Nearest integer, halves to even; error 6 outside -32768..32767.
std::int16_t roundToInt(double x);
/// Nearest integer, halves to even; error 6 outside the 32-bit range.
std::int32_t roundToLong(double x);

/// The raw command tail: the arguments joined by single blanks, cut at the first CR or NUL,
/// leading blanks (code 32) removed, letter case as typed; error 5 when longer than a text.
Text typedCommandTail(std::span<const char* const> arguments);
/// Turns a..z into A..Z; every other byte stays as it is.
Text upperCased(std::string_view s);

}  // namespace kroma
