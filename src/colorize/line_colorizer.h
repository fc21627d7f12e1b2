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
  /// The bytes that putLine may write past the end of the line it puts, and read past the end of
  /// the input line (readable bytes of any value).
  static constexpr std::size_t kOverrun = 16;

  /// words[0] is command word 1 (upper-cased); a missing or empty entry is an absent word.
  /// Raises no numbered error: the words are converted at the first line.
  explicit LineColorizer(std::span<const Text> words);

  /// The header colour sequence; raises what converting word 4 raises. Lets a caller surface a
  /// bad header colour before it shows anything for a line.
  std::string_view headerCode();

  /// The length of the output line for input line number lineNo (counted from 1), which putLine
  /// then puts. Raises the numbered errors of the layout and of cutting, the same for every line,
  /// and error 5 with lineNo in context().lineNumber for a coloured line longer than a text.
  std::size_t measureLine(std::string_view line, std::int64_t lineNo);

  /// Puts the output line that the last measureLine measured, for the same `line`, at `to` and
  /// returns its length. `to` has room for that length and kOverrun bytes more; `line` is
  /// followed by kOverrun readable bytes.
  std::size_t putLine(std::string_view line, char* to) const;

 private:
  const FieldLayout& layout();
  /// Derives the layout and lays out the field codes; layout() calls it until it succeeds.
  void deriveLayout();
  std::int16_t headerCount();
  /// Lays out what is the same for every field line, once the layout is known.
  void planFields(const FieldLayout& fields);
  /// Cuts the fields out of line into taken_ and returns the length of the composed line.
  std::size_t cutFields(std::string_view line);
  /// The composed field line, each code and text moved in whole blocks.
  std::size_t putFields(std::string_view line, char* to) const;

  // Where a field's text is cut from a line: `length` bytes from index `from`. A field that
  // does not exist starts at the largest index, past the end of every line.
  struct FieldCut {
    std::size_t from;
    std::size_t length;
  };
  // The bytes of one line that a field takes: `length` from index `from` (0 for none).
  struct FieldText {
    std::size_t from;
    std::size_t length;
  };
  // A colour sequence in a block of its own, so it is moved as one block.
  struct CodeBlock {
    std::array<char, kOverrun> bytes{};
    std::size_t length = 0;
  };
  enum class Form { kBlank, kHeader, kFields };

  std::vector<Text> words_;
  // Derived once and kept only when the conversion succeeded, so a bad word raises again at
  // every line exactly as a fresh derivation would.
  std::optional<FieldLayout> layout_;
  std::optional<std::int16_t> headerCount_;
  // Set by planFields: the colour of each field, its cut, and the background code.
  std::array<CodeBlock, kFieldCount> fieldCodes_{};
  std::array<FieldCut, kFieldCount> cuts_{};
  CodeBlock backgroundCode_;
  std::size_t fieldCount_ = 0;
  std::size_t codesLength_ = 0;  // the colours and the background code together
  // Set by measureLine for putLine.
  Form form_ = Form::kBlank;
  std::array<FieldText, kFieldCount> taken_{};
};

}  // namespace kroma
