/*
 * Text operations with positions counted from 1, number rounding and the joining of command
 * arguments. Arguments out of range raise an error, while a count or position beyond the end of
 * the text just gives a shorter or empty result. Joins check the length limit before they change
 * anything.
 */
#include "core/text_primitives.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace kroma {
namespace {

void requireFits(std::size_t total) {
  if (total > static_cast<std::size_t>(kMaxTextLength)) raiseError(errors::kIllegalFunctionCall);
}

}  // namespace

Text concat(std::string_view a, std::string_view b) {
  requireFits(a.size() + b.size());
  Text result;
  result.reserve(a.size() + b.size());
  result.append(a);
  result.append(b);
  return result;
}

void appendText(Text& a, std::string_view b) {
  requireFits(a.size() + b.size());
  a.append(b);
}

int length(std::string_view s) { return static_cast<int>(s.size()); }

Text charOf(int code) {
  if (code < 0 || code > 255) raiseError(errors::kIllegalFunctionCall);
  return Text(1, static_cast<char>(code));
}

bool textEquals(std::string_view a, std::string_view b) { return a == b; }

Text leftOf(std::string_view s, int n) {
  if (n < 0) raiseError(errors::kIllegalFunctionCall);
  return Text(s.substr(0, static_cast<std::size_t>(n)));
}

Text rightOf(std::string_view s, int n) {
  if (n < 0) raiseError(errors::kIllegalFunctionCall);
  // Limiting the count to the text's size keeps the subtraction below from wrapping under zero.
  std::size_t count = std::min(s.size(), static_cast<std::size_t>(n));
  return Text(s.substr(s.size() - count));
}

// The result points into the bytes of s and is valid only as long as they are. "HELLO" from 2 for
// 3 gives "ELL"; a start of 6 gives an empty view.
std::string_view midView(std::string_view s, int start, int n) {
  if (start < 1 || n < 0) raiseError(errors::kIllegalFunctionCall);
  std::size_t from = static_cast<std::size_t>(start) - 1;
  if (from >= s.size()) return {};
  return s.substr(from, static_cast<std::size_t>(n));
}

Text midOf(std::string_view s, int start, int n) { return Text(midView(s, start, n)); }

int findFrom(int start, std::string_view s, std::string_view pattern) {
  if (start < 1) raiseError(errors::kIllegalFunctionCall);
  if (s.empty()) return 0;
  std::size_t from = static_cast<std::size_t>(start) - 1;
  // An empty pattern is found at start itself, as long as start lies within the text.
  if (pattern.empty()) return from < s.size() ? start : 0;
  if (from >= s.size()) return 0;
  std::size_t found = s.find(pattern, from);
  return found == std::string_view::npos ? 0 : static_cast<int>(found) + 1;
}

// Placeholder conversion; the exact decimal and radix forms replace it.
double valueOf(std::string_view s) {
  std::string copy(s.substr(0, 255));
  return std::strtod(copy.c_str(), nullptr);
}

std::int16_t roundToInt(double x) {
  double r = std::nearbyint(x);  // the default rounding mode is halves to even
  // The test comes after rounding: 32767.5 becomes 32768 and overflows, while -32768.5 becomes
  // -32768 and passes. Written with the negation, it also refuses a NaN, for which both
  // comparisons are false.
  if (!(r >= -32768.0 && r <= 32767.0)) raiseError(errors::kOverflow);
  return static_cast<std::int16_t>(r);
}

std::int32_t roundToLong(double x) {
  double r = std::nearbyint(x);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) raiseError(errors::kOverflow);
  return static_cast<std::int32_t>(r);
}

Text typedCommandTail(std::span<const char* const> arguments) {
  Text raw;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) raw.push_back(' ');
    raw.append(arguments[i]);
  }
  // The CR cut comes first, then the leading blanks go; a tail of blanks alone becomes empty, and
  // trailing blanks stay.
  if (auto cut = raw.find('\r'); cut != Text::npos) raw.resize(cut);
  raw.erase(0, raw.find_first_not_of(' ') == Text::npos ? raw.size() : raw.find_first_not_of(' '));
  return raw;
}

Text upperCased(std::string_view s) {
  Text result(s);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}

Text commandTail(std::span<const char* const> arguments) {
  return upperCased(typedCommandTail(arguments));
}

}  // namespace kroma
