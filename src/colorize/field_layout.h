// The field layout of the colorize run: the header colour, the header count and the eight column
// fields (start, length, colour) read from fixed positions of the command words.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/text_primitives.h"

namespace kroma {

inline constexpr int kFieldCount = 8;

/// One column field: up to `length` bytes from column `start` (1 = first byte of the line).
struct FieldSpec {
  std::int16_t start = 0;
  std::int16_t length = 0;
  /// Field 1 always exists; field 2..8 when its start word is present.
  bool exists = false;
  /// The colour sequence written before the field's text; empty for an uncoloured field.
  std::string_view code;
};

/// Everything of the layout that does not depend on the line being coloured.
struct FieldLayout {
  std::string_view headerCode;
  /// fields[0] is field 1.
  std::array<FieldSpec, kFieldCount> fields;
  /// Number of the highest existing field (1 when only field 1 exists).
  int lastField = 1;
};

/// Command word n (from 1); the empty text when words holds no entry for it.
std::string_view commandWord(std::span<const Text> words, int n);

/// The header colour sequence from word 4 (a colour number or name); raises what converting and
/// looking it up raise.
std::string_view headerCodeOf(std::span<const Text> words);

/// Converts the words in the order that decides which error comes first: header colour, the
/// sixteen starts and lengths, field 1's colour, the start and length checks of cutting, then
/// the colours of fields 2..8. An error raised for a word carries its number in context().word.
FieldLayout deriveFieldLayout(std::span<const Text> words);

/// The header count from word 3; 0 for a word that is not a number.
std::int16_t headerCountOf(std::span<const Text> words);

/// What command word n stands for, such as "the header colour" or "the start of field 2"; empty
/// for a word the layout does not read.
std::string wordMeaning(int n);

}  // namespace kroma
