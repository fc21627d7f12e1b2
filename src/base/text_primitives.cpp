#include "base/text_primitives.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace kroma {
namespace {

void requireFits(std::size_t total) {
  if (total > static_cast<std::size_t>(kMaxTextLength)) raiseError(errors::kIllegalFunctionCall);
}

// Nearest whole number, halves to even, in exact steps only, so the result is the same in every
// floating-point rounding mode. NaN and infinities come back unchanged for the range tests.
double roundHalfEven(double x) {
  constexpr double kFirstWithoutFraction = 4503599627370496.0;  // 2^52
  if (!(std::fabs(x) < kFirstWithoutFraction)) return x;
  double whole = std::trunc(x);
  double fraction = std::fabs(x - whole);  // exact: whole is 0 or lies within [x/2, x]
  if (fraction < 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) == 0.0)) return whole;
  return x < 0 ? whole - 1.0 : whole + 1.0;
}

}  // namespace

int length(std::string_view s) {
  return static_cast<int>(s.size());
}

bool textEquals(std::string_view a, std::string_view b) {
  return a == b;
}

std::string_view midView(std::string_view s, int start, int n) {
  if (start < 1 || n < 0) raiseError(errors::kIllegalFunctionCall);
  std::size_t from = static_cast<std::size_t>(start) - 1;
  if (from >= s.size()) return {};
  return s.substr(from, static_cast<std::size_t>(n));
}

Text midOf(std::string_view s, int start, int n) {
  return Text(midView(s, start, n));
}

int findFrom(int start, std::string_view s, std::string_view pattern) {
  if (start < 1) raiseError(errors::kIllegalFunctionCall);
  if (s.empty()) return 0;
  std::size_t from = static_cast<std::size_t>(start) - 1;
  if (pattern.empty()) return from < s.size() ? start : 0;
  if (from >= s.size()) return 0;
  std::size_t found = s.find(pattern, from);
  return found == std::string_view::npos ? 0 : static_cast<int>(found) + 1;
}

std::int16_t roundToInt(double x) {
  double r = roundHalfEven(x);
  if (!(r >= -32768.0 && r <= 32767.0)) raiseError(errors::kOverflow);  // NaN fails too
  return static_cast<std::int16_t>(r);
}

std::int32_t roundToLong(double x) {
  double r = roundHalfEven(x);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) raiseError(errors::kOverflow);
  return static_cast<std::int32_t>(r);
}

Text typedCommandTail(std::span<const char* const> arguments) {
  Text raw;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) raw.push_back(' ');
    raw.append(arguments[i]);
  }
  if (auto cut = raw.find('\r'); cut != Text::npos) raw.resize(cut);
  raw.erase(0, std::min(raw.find_first_not_of(' '), raw.size()));
  requireFits(raw.size());  // a tail longer than a text can be is refused, never cut
  return raw;
}

Text upperCased(std::string_view s) {
  Text result(s);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}

Text controlsShownAsQuestionMarks(std::string_view text) {
  Text shown(text);
  for (char& byte : shown)
    if (static_cast<unsigned char>(byte) < 32 || byte == 127) byte = '?';
  return shown;
}

}  // namespace kroma
