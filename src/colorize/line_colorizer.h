// Turns one input line of the colorize run into the one line written for it: a blank for an
// empty line, the header colour and the line for a header line, else the composed field line.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/padded_bytes.h"
#include "base/text_primitives.h"
#include "colorize/field_layout.h"

namespace kroma {

class LineColorizer {
 public:
  /// The bytes of a line that a field takes: `length` bytes from index `from`.
  struct FieldText {
    std::size_t from;
    std::size_t length;
  };
  using FieldTexts = std::array<FieldText, kFieldCount>;

  enum class Form { kBlank, kHeader, kFields, kFixedFields };
  /// What the output line for one input line will be: its form, its length (`size`) and, for a
  /// field line of the kFields form, the field texts cut from the line (unset for other forms).
  struct Plan {
    std::size_t size;
    Form form;
    FieldTexts fields;
  };

  /// Raises no numbered error: the errors `layout` holds are raised where the run needs what
  /// they stand for.
  explicit LineColorizer(const ColorizeLayout& layout);

  /// Raises the error of a bad header colour, so that it stops the run before anything is
  /// shown for a line.
  void requireHeaderColor() const {
    if (headerColorError_) [[unlikely]]
      raiseKept(*headerColorError_);
  }

  /// The plan of the output line for input line `number` (counted from 1), which put then puts.
  /// Raises the numbered errors of the layout and of cutting, the same for every line, and error
  /// 5 with `number` in context().lineNumber for a coloured line longer than a text.
  Plan plan(PaddedView line, std::int64_t number) const {
    // Most lines: a field line long enough to hold every field whole, once the layout and the
    // header count are known to be good; its fields lie at fixed positions and its length is fixed.
    if (line.size() >= fixedFieldsFrom_ && static_cast<std::uint64_t>(number) - 1 >= headerLines_) {
      Plan fixed;
      fixed.size = fixedFieldsLength_;
      fixed.form = Form::kFixedFields;
      return fixed;
    }
    return planOtherLine(line.text(), number);
  }

  /// Puts the output line planned for `line` at `to` and returns its length (plan.size). May
  /// read and write within the pads behind the line and the room.
  std::size_t put(PaddedView line, const Plan& plan, PaddedRoom to) const {
    if (plan.form == Form::kFixedFields) return putFixedFields(line.data(), to.data());
    return putOtherLine(line, plan, to.data());
  }

  /// The layout and the field texts of a planned line, for another form of the same output.
  const FieldLayout& layout() const { return layout_; }
  const FieldTexts& fieldTextsOf(const Plan& plan) const {
    return plan.form == Form::kFixedFields ? fixedFields_ : plan.fields;
  }

 private:
  // A colour sequence in a block of its own, so it is moved as one block.
  struct CodeBlock {
    std::array<char, kPadBlock> bytes{};
    std::size_t length = 0;
  };

  Plan planOtherLine(std::string_view line, std::int64_t number) const;
  std::size_t putOtherLine(PaddedView line, const Plan& plan, char* to) const;
  /// Prepares the fixed-field lines, for a layout and a header count without errors.
  void prepareFixedFields();
  [[noreturn, gnu::cold, gnu::noinline]] static void raiseKept(const KromaError& error);

  // One block of kPadBlock bytes from `from` to `to`. The builtin, not the fortified memcpy of
  // hardened builds: it knows nothing of the room at `to` and would only cost instructions.
  static void moveBlock(char* to, const char* from) { __builtin_memcpy(to, from, kPadBlock); }

  // `count` bytes from `from` to `to`: in whole blocks up to two blocks, which may move up to a
  // block more than count (there is room and readable bytes for it), else in one memcpy.
  static void moveBytes(char* to, const char* from, std::size_t count) {
    if (count > 2 * kPadBlock) {
      __builtin_memcpy(to, from, count);
      return;
    }
    moveBlock(to, from);
    if (count > kPadBlock) moveBlock(to + kPadBlock, from + kPadBlock);
  }

  // A text of up to two blocks of a fixed-field line, moved as two blocks whatever its length:
  // the line contains the text whole, so the blocks read within its pad, and they write within the
  // room's pad.
  static void moveTwoBlocks(char* to, const char* from) {
    moveBlock(to, from);
    moveBlock(to + kPadBlock, from + kPadBlock);
  }

  /// The composed field line with the field texts `texts` of the line at `line`, each code and
  /// text moved in whole blocks; bytes a block moves past its piece are overwritten by the next.
  std::size_t putFields(const char* line, const FieldTexts& texts, char* const to) const {
    return cutsInTwoBlocks_ ? putFieldsIn<true>(line, texts, to)
                            : putFieldsIn<false>(line, texts, to);
  }
  // putFields, each text moved as two blocks where no cut is longer (`twoBlocks`): the text lies
  // in the line, so the blocks read within its pad, and they write within the room's pad.
  template <bool twoBlocks>
  std::size_t putFieldsIn(const char* line, const FieldTexts& texts, char* const to) const {
    char* out = to;
    for (std::size_t k = 0; k < fieldCount_; ++k) {
      const CodeBlock& code = fieldCodes_[k];
      moveBlock(out, code.bytes.data());
      out += code.length;
      if constexpr (twoBlocks) {
        moveTwoBlocks(out, line + texts[k].from);
      } else {
        moveBytes(out, line + texts[k].from, texts[k].length);
      }
      out += texts[k].length;
    }
    moveBlock(out, backgroundCode_.bytes.data());
    out += backgroundCode_.length;
    return static_cast<std::size_t>(out - to);
  }

  /// putFields for a fixed-field line: every code and text has its place in the line prepared,
  /// so the moves depend on no length put before them.
  std::size_t putFixedFields(const char* line, char* const to) const {
    // A fixed-field text is its field's cut, so the cuts' bound holds for the texts too.
    if (cutsInTwoBlocks_) [[likely]] {
      for (std::size_t k = 0; k < fieldCount_; ++k) {
        const FixedPiece& piece = fixedPieces_[k];
        moveBlock(to + piece.codeAt, piece.code.data());
        moveTwoBlocks(to + piece.textAt, line + piece.from);
      }
    } else {
      for (std::size_t k = 0; k < fieldCount_; ++k) {
        const FixedPiece& piece = fixedPieces_[k];
        moveBlock(to + piece.codeAt, piece.code.data());
        moveBytes(to + piece.textAt, line + piece.from, piece.length);
      }
    }
    moveBlock(to + fixedBackgroundAt_, backgroundCode_.bytes.data());
    return fixedFieldsLength_;
  }

  /// Lays out what is the same for every field line, for a layout without errors.
  void prepareFields(const FieldLayout& fields);
  /// Cuts the fields out of line into `fields` and returns the length of the composed line.
  std::size_t cutFields(std::string_view line, FieldTexts& fields) const;

  FieldLayout layout_;
  std::int16_t headerCount_;
  std::optional<KromaError> headerColorError_;
  std::optional<KromaError> layoutError_;
  std::optional<KromaError> headerCountError_;
  // Set by prepareFields: the colour of each field, where its text is cut from a line (a field
  // that does not exist starts at the largest index, past the end of every line), and the
  // background code.
  std::array<CodeBlock, kFieldCount> fieldCodes_{};
  FieldTexts cuts_{};
  CodeBlock backgroundCode_;
  std::size_t fieldCount_ = 0;
  std::size_t codesLength_ = 0;  // the colours and the background code together
  // The fixed-field lines, set by prepareFixedFields: the lines of fixedFieldsFrom_ bytes or more
  // (none when they were not prepared) hold every field whole, at the positions of fixedFields_,
  // when they are not among the first headerLines_ lines; each is fixedFieldsLength_ bytes long.
  std::size_t fixedFieldsFrom_ = SIZE_MAX;
  std::uint64_t headerLines_ = 0;
  std::size_t fixedFieldsLength_ = 0;
  FieldTexts fixedFields_{};
  // A field of the fixed-field lines as it is put: its code in a block, where the code and the
  // text go in the composed line, and where the text is taken from the input line.
  struct FixedPiece {
    std::array<char, kPadBlock> code{};
    std::size_t codeAt = 0;
    std::size_t textAt = 0;
    std::size_t from = 0;
    std::size_t length = 0;
  };
  std::array<FixedPiece, kFieldCount> fixedPieces_{};
  bool cutsInTwoBlocks_ = false;  // no field's cut is longer than two blocks
  std::size_t fixedBackgroundAt_ = 0;
};

}  // namespace kroma
