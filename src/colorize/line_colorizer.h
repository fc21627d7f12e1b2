// Turns one input line of the colorize run into the one line written for it: a blank for an
// empty line, the header colour and the line for a header line, else the composed field line.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "colorize/field_layout.h"
#include "core/text_primitives.h"

namespace kroma {

class LineColorizer {
 public:
  /// words[0] is command word 1 (upper-cased); a missing or empty entry is an absent word.
  /// Raises no numbered error: the words are converted at the first line.
  explicit LineColorizer(std::span<const Text> words);

  /// The header colour sequence; raises what converting word 4 raises. Lets a caller surface a
  /// bad header colour before it shows anything for a line.
  std::string_view headerCode();

  /// Composes the output line for input line number lineNo (counted from 1) into out.
  /// Raises the numbered errors of the layout and of cutting, the same for every line;
  /// out holds no meaningful text after an error.
  void colorLine(std::string_view line, std::int64_t lineNo, Text& out);

 private:
  using FieldTexts = std::array<std::string_view, kFieldCount>;

  const FieldLayout& layout();
  std::int16_t headerCount();
  /// Cuts the fields out of line and returns the length of the composed line.
  std::size_t cutFields(const FieldLayout& fields, std::string_view line, FieldTexts& texts) const;
  void appendComposed(const FieldLayout& fields, const FieldTexts& texts, Text& out) const;

  std::vector<Text> words_;
  std::string_view backgroundCode_;
  // Derived once and kept only when the conversion succeeded, so a bad word raises again at
  // every line exactly as a fresh derivation would.
  std::optional<FieldLayout> layout_;
  std::optional<std::int16_t> headerCount_;
};

}  // namespace kroma
