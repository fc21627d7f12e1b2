// Where each value stands in the command words, numbered from 1: IN OUT HEADERS HEADERCOLOR, then
// start, length and colour of each of up to eight fields (or, for --auto, the column colours),
// or IN OUT S for the strip run. Every other part of the program names words by these.
#pragma once

#include <string>
#include <string_view>

#include "base/text_primitives.h"
#include "colorize/field_layout.h"

namespace kroma::word_positions {

inline constexpr int kInput = 1;
inline constexpr int kOutput = 2;
/// The header count, or the strip word (S or STRIP).
inline constexpr int kHeaderCount = 3;
inline constexpr int kStrip = 3;
inline constexpr int kHeaderColor = 4;
/// The first word after IN OUT S, which the strip run does not read.
inline constexpr int kFirstAfterStrip = 4;
/// The first column colour of --auto (IN OUT HEADERS HEADERCOLOR COLOR...).
inline constexpr int kFirstAutoColor = 5;

constexpr int startWordOf(int field) {
  return 3 * field + 2;
}
constexpr int lengthWordOf(int field) {
  return 3 * field + 3;
}
constexpr int colorWordOf(int field) {
  return 3 * field + 4;
}
/// The words of the eight fields run from 5 (field 1's start) to 28 (field 8's colour).
inline constexpr int kFirstField = startWordOf(1);
inline constexpr int kLastField = colorWordOf(kFieldCount);
static_assert(kFirstField == 5 && kLastField == 28);
/// The field whose start, length or colour word n is.
constexpr int fieldOfWord(int n) {
  return (n - 2) / 3;
}
constexpr bool isStartWord(int n) {
  return n >= kFirstField && n <= kLastField && n == startWordOf(fieldOfWord(n));
}
constexpr bool isLengthWord(int n) {
  return n >= kFirstField && n <= kLastField && n == lengthWordOf(fieldOfWord(n));
}
/// A colour word of typed fields: the header colour or a field's colour.
constexpr bool isColorWord(int n) {
  return n == kHeaderColor ||
         (n >= kFirstField && n <= kLastField && n == colorWordOf(fieldOfWord(n)));
}

/// Field 1's start and length exactly "1" and "80": the one-colour form, which colours whole
/// lines in the header colour and leaves field 1's colour word unread. The test is on the exact
/// texts, so "01" or "80.0" do not qualify.
inline bool isOneColourForm(std::string_view start1, std::string_view length1) {
  return textEquals(start1, "1") && textEquals(length1, "80");
}

/// What word n of typed fields stands for, such as "the header colour" or "the start of field
/// 2"; empty for a word that is not read.
std::string wordMeaning(int n);

}  // namespace kroma::word_positions
