#include "colorize/line_colorizer.h"

#include <algorithm>
#include <cstring>
#include <source_location>

#include "base/color_table.h"
#include "base/error.h"

namespace kroma {
namespace {

// The coloured form of line lineNo would be longer than a text can be: error 5, with the line's
// number in the error so that the line can be named.
[[noreturn, gnu::cold, gnu::noinline]] void raiseLineTooLong(
    std::int64_t lineNo, std::source_location where = std::source_location::current()) {
  raiseError(errors::kIllegalFunctionCall, ErrorContext{.lineNumber = lineNo}, where);
}

}  // namespace

LineColorizer::LineColorizer(const ColorizeLayout& layout)
    : layout_(layout.layout),
      headerCount_(layout.headerCount),
      headerColorError_(layout.headerColorError),
      layoutError_(layout.layoutError),
      headerCountError_(layout.headerCountError) {
  if (layoutError_) return;
  prepareFields(layout_);
  // With a bad header count every line takes the general path, which raises for it.
  if (!headerCountError_) prepareFixedFields();
}

void LineColorizer::raiseKept(const KromaError& error) {
  throw error;
}

void LineColorizer::prepareFields(const FieldLayout& fields) {
  auto blockOf = [](std::string_view code) {
    // Every colour sequence of the table is shorter than a block.
    CodeBlock block;
    block.length = std::min(code.size(), kPadBlock);
    // An uncoloured field has no code at all (and no bytes to point to).
    std::copy_n(code.begin(), block.length, block.bytes.begin());
    return block;
  };
  backgroundCode_ = blockOf(colorCodes()[kBackgroundCode]);
  codesLength_ = backgroundCode_.length;
  fieldCount_ = static_cast<std::size_t>(fields.lastField);
  cutsInTwoBlocks_ = true;
  for (std::size_t k = 0; k < fieldCount_; ++k) {
    const FieldSpec& entry = fields.fields[k];
    // The layout checked every existing field's start (at least 1) and length (not negative).
    cuts_[k] = entry.exists ? FieldText{static_cast<std::size_t>(entry.start) - 1,
                                        static_cast<std::size_t>(entry.length)}
                            : FieldText{std::string_view::npos, 0};
    cutsInTwoBlocks_ = cutsInTwoBlocks_ && cuts_[k].length <= 2 * kPadBlock;
    fieldCodes_[k] = blockOf(entry.code);
    codesLength_ += fieldCodes_[k].length;
  }
}

std::size_t LineColorizer::cutFields(std::string_view line, FieldTexts& fields) const {
  std::size_t composed = codesLength_;
  for (std::size_t k = 0; k < fieldCount_; ++k) {
    // What midView gives for a valid start and length: empty from beyond the end, else up to
    // `length` bytes. An empty text is taken from index 0, so that it points into the line.
    const FieldText cut = cuts_[k];
    const bool inLine = cut.from < line.size();
    const std::size_t length = inLine ? std::min(cut.length, line.size() - cut.from) : 0;
    fields[k] = FieldText{inLine ? cut.from : 0, length};
    composed += length;
  }
  return composed;
}

void LineColorizer::prepareFixedFields() {
  std::size_t from = 1;  // a fixed-field line is not empty
  std::size_t length = codesLength_;
  for (std::size_t k = 0; k < fieldCount_; ++k) {
    // A field that does not exist takes nothing, like an empty field.
    const FieldText cut = cuts_[k];
    const std::size_t taken = cut.from == std::string_view::npos ? 0 : cut.length;
    fixedFields_[k] = FieldText{taken == 0 ? 0 : cut.from, taken};
    if (taken != 0) from = std::max(from, cut.from + taken);
    length += taken;
  }
  // A line too long to write always takes the general path, which raises for it.
  if (length > static_cast<std::size_t>(kMaxTextLength)) return;
  std::size_t at = 0;
  for (std::size_t k = 0; k < fieldCount_; ++k) {
    FixedPiece& piece = fixedPieces_[k];
    piece.code = fieldCodes_[k].bytes;
    piece.codeAt = at;
    piece.textAt = at + fieldCodes_[k].length;
    piece.from = fixedFields_[k].from;
    piece.length = fixedFields_[k].length;
    at = piece.textAt + piece.length;
  }
  fixedBackgroundAt_ = at;
  fixedFieldsLength_ = length;
  headerLines_ = static_cast<std::uint64_t>(std::max<std::int16_t>(headerCount_, 0));
  fixedFieldsFrom_ = from;
}

LineColorizer::Plan LineColorizer::planOtherLine(std::string_view line, std::int64_t number) const {
  if (layoutError_) [[unlikely]]
    raiseKept(*layoutError_);
  // The composed line is checked against the text limit for every line, header and empty lines
  // included, before a bad header count is raised.
  Plan plan;
  plan.size = cutFields(line, plan.fields);
  if (plan.size > static_cast<std::size_t>(kMaxTextLength)) raiseLineTooLong(number);
  if (headerCountError_) [[unlikely]]
    raiseKept(*headerCountError_);
  const std::int16_t count = headerCount_;

  if (line.empty()) {
    plan.form = Form::kBlank;
    plan.size = 1;
  } else if (number >= 1 && number <= count) {
    // Joining the two is a text operation with its own limit.
    plan.size = layout_.headerCode.size() + line.size();
    if (plan.size > static_cast<std::size_t>(kMaxTextLength)) raiseLineTooLong(number);
    plan.form = Form::kHeader;
  } else {
    plan.form = Form::kFields;
  }
  return plan;
}

std::size_t LineColorizer::putOtherLine(PaddedView line, const Plan& plan, char* to) const {
  switch (plan.form) {
    case Form::kFixedFields:
      return putFields(line.data(), fixedFields_, to);
    case Form::kFields:
      return putFields(line.data(), plan.fields, to);
    case Form::kBlank:
      *to = ' ';
      return 1;
    case Form::kHeader:
      break;
  }
  const std::string_view code = layout_.headerCode;
  std::memcpy(to, code.data(), code.size());
  std::memcpy(to + code.size(), line.data(), line.size());
  return code.size() + line.size();
}

}  // namespace kroma
