// Turns one input line of the colorize run into the one line written for it: a blank for an
// empty line, the header colour and the line for a header line, else the composed field line.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/text_primitives.h"
#include "colorize/field_layout.h"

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
  std::string_view headerCode() {
    if (layout_) [[likely]]
      return layout_->headerCode;
    return headerCodeOfWords();
  }

  /// The length of the output line for input line number lineNo (counted from 1), which putLine
  /// then puts. Raises the numbered errors of the layout and of cutting, the same for every line,
  /// and error 5 with lineNo in context().lineNumber for a coloured line longer than a text.
  std::size_t measureLine(std::string_view line, std::int64_t lineNo) {
    // The usual line: a field line long enough to hold every field whole, once the words are
    // known to be good; its fields lie at fixed places and its length is fixed.
    if (line.size() >= wholeFieldsFrom_ && static_cast<std::uint64_t>(lineNo) - 1 >= headerLines_) {
      form_ = Form::kWholeFields;
      return wholeFieldsLength_;
    }
    return measureOtherLine(line, lineNo);
  }

  /// Puts the output line that the last measureLine measured, for the same `line`, at `to` and
  /// returns its length. `to` has room for that length and kOverrun bytes more; `line` is
  /// followed by kOverrun readable bytes.
  std::size_t putLine(std::string_view line, char* to) const {
    if (form_ == Form::kWholeFields) return putFields(line.data(), wholeFields_, to);
    return putOtherLine(line, to);
  }

 private:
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
  using FieldTexts = std::array<FieldText, kFieldCount>;

  std::size_t measureOtherLine(std::string_view line, std::int64_t lineNo);
  std::size_t putOtherLine(std::string_view line, char* to) const;
  /// Plans the usual line once the layout and the header count are known.
  void planWholeFields();

  // One block of kOverrun bytes from `from` to `to`. The builtin, not the fortified memcpy of
  // hardened builds: it knows nothing of the room at `to` and would only cost instructions.
  static void moveBlock(char* to, const char* from) { __builtin_memcpy(to, from, kOverrun); }

  // `count` bytes from `from` to `to`: in whole blocks up to two blocks, which may move up to a
  // block more than count (there is room and readable bytes for it), else in one memcpy.
  static void moveBytes(char* to, const char* from, std::size_t count) {
    if (count > 2 * kOverrun) {
      __builtin_memcpy(to, from, count);
      return;
    }
    moveBlock(to, from);
    if (count > kOverrun) moveBlock(to + kOverrun, from + kOverrun);
  }

  /// The composed field line with the field texts `texts` of the line at `line`, each code and
  /// text moved in whole blocks; bytes a block moves past its piece are overwritten by the next.
  std::size_t putFields(const char* line, const FieldTexts& texts, char* const to) const {
    char* out = to;
    for (std::size_t k = 0; k < fieldCount_; ++k) {
      const CodeBlock& code = fieldCodes_[k];
      moveBlock(out, code.bytes.data());
      out += code.length;
      moveBytes(out, line + texts[k].from, texts[k].length);
      out += texts[k].length;
    }
    moveBlock(out, backgroundCode_.bytes.data());
    out += backgroundCode_.length;
    return static_cast<std::size_t>(out - to);
  }

  std::string_view headerCodeOfWords() const;
  const FieldLayout& layout();
  /// Derives the layout and lays out the field codes; layout() calls it until it succeeds.
  void deriveLayout();
  std::int16_t headerCount();
  /// Lays out what is the same for every field line, once the layout is known.
  void planFields(const FieldLayout& fields);
  /// Cuts the fields out of line into taken_ and returns the length of the composed line.
  std::size_t cutFields(std::string_view line);

  // Where a field's text is cut from a line: `length` bytes from index `from`. A field that
  // does not exist starts at the largest index, past the end of every line.
  struct FieldCut {
    std::size_t from;
    std::size_t length;
  };
  enum class Form { kBlank, kHeader, kFields, kWholeFields };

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
  // The usual line, set by planWholeFields: the lines from wholeFieldsFrom_ bytes on (none
  // before it is planned) hold every field whole, as wholeFields_, when they are not among the
  // first headerLines_ lines; each is wholeFieldsLength_ bytes long.
  std::size_t wholeFieldsFrom_ = SIZE_MAX;
  std::uint64_t headerLines_ = 0;
  std::size_t wholeFieldsLength_ = 0;
  FieldTexts wholeFields_{};
  // Set by measureLine for putLine.
  Form form_ = Form::kBlank;
  FieldTexts taken_{};
};

}  // namespace kroma
