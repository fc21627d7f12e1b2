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

  /// The output line for input line number lineNo (counted from 1), as pieces to be written one
  /// after another: views into line, the colour table and the colorizer, valid until the next
  /// call. Raises the numbered errors of the layout and of cutting, the same for every line, and
  /// error 5 with lineNo in context().lineNumber for a coloured line longer than a text.
  std::span<const std::string_view> linePieces(std::string_view line, std::int64_t lineNo);

 private:
  const FieldLayout& layout();
  /// Derives the layout and lays out the field pieces; layout() calls it until it succeeds.
  void deriveLayout();
  std::int16_t headerCount();
  /// Lays out what is the same for every field line, once the layout is known.
  void planFieldPieces(const FieldLayout& fields);
  /// Cuts the fields out of line into fieldPieces_ and returns the length of the composed line.
  std::size_t cutFields(std::string_view line);

  // Where a field's text is cut from a line: `length` bytes from index `from`. A field that
  // does not exist starts at the largest index, past the end of every line.
  struct FieldCut {
    std::size_t from;
    std::size_t length;
  };
  // A colour and a text for each field, then the background code.
  static constexpr std::size_t kMostPieces = 2 * kFieldCount + 1;

  std::vector<Text> words_;
  std::string_view backgroundCode_;
  // Derived once and kept only when the conversion succeeded, so a bad word raises again at
  // every line exactly as a fresh derivation would.
  std::optional<FieldLayout> layout_;
  std::optional<std::int16_t> headerCount_;
  // The field line as pieces: the colours and the background code are set by planFieldPieces,
  // the texts by cutFields for each line.
  std::array<std::string_view, kMostPieces> fieldPieces_;
  std::size_t fieldPieceCount_ = 0;
  std::array<FieldCut, kFieldCount> cuts_{};
  std::size_t codesLength_ = 0;  // the colours and the background code together
  std::array<std::string_view, 2> headerPieces_;
};

}  // namespace kroma
