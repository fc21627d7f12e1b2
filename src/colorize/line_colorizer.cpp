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

LineColorizer::LineColorizer(std::span<const Text> words) : words_(words.begin(), words.end()) {}

std::string_view LineColorizer::headerCodeOfWords() const {
  return headerCodeOf(words_);
}

const FieldLayout& LineColorizer::layout() {
  if (!layout_) deriveLayout();
  return *layout_;
}

// Out of line, so the layout's temporary does not give layout(), called for every line, the
// cost of a stack protector guard.
[[gnu::noinline]] void LineColorizer::deriveLayout() {
  layout_ = deriveFieldLayout(words_);
  planFields(*layout_);
}

void LineColorizer::planFields(const FieldLayout& fields) {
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
  for (std::size_t k = 0; k < fieldCount_; ++k) {
    const FieldSpec& fieldSpec = fields.fields[k];
    // The layout checked every existing field's start (at least 1) and length (not negative).
    cuts_[k] = fieldSpec.exists ? FieldCut{static_cast<std::size_t>(fieldSpec.start) - 1,
                                           static_cast<std::size_t>(fieldSpec.length)}
                                : FieldCut{std::string_view::npos, 0};
    fieldCodes_[k] = blockOf(fieldSpec.code);
    codesLength_ += fieldCodes_[k].length;
  }
}

std::int16_t LineColorizer::headerCount() {
  if (!headerCount_) headerCount_ = headerCountOf(words_);
  return *headerCount_;
}

std::size_t LineColorizer::cutFields(std::string_view line, FieldTexts& fields) const {
  std::size_t composed = codesLength_;
  for (std::size_t k = 0; k < fieldCount_; ++k) {
    // What midView gives for a valid start and length: empty from beyond the end, else up to
    // `length` bytes. An empty text is taken from index 0, so that it points into the line.
    const FieldCut cut = cuts_[k];
    const bool inLine = cut.from < line.size();
    const std::size_t length = inLine ? std::min(cut.length, line.size() - cut.from) : 0;
    fields[k] = FieldText{inLine ? cut.from : 0, length};
    composed += length;
  }
  return composed;
}

void LineColorizer::planFixedFields() {
  std::size_t from = 1;  // a fixed-field line is not empty
  std::size_t length = codesLength_;
  for (std::size_t k = 0; k < fieldCount_; ++k) {
    // A field that does not exist takes nothing, like an empty field.
    const FieldCut cut = cuts_[k];
    const std::size_t taken = cut.from == std::string_view::npos ? 0 : cut.length;
    fixedFields_[k] = FieldText{taken == 0 ? 0 : cut.from, taken};
    if (taken != 0) from = std::max(from, cut.from + taken);
    length += taken;
  }
  // A line too long to write always takes the general path, which raises for it.
  if (length > static_cast<std::size_t>(kMaxTextLength)) return;
  fixedFieldsLength_ = length;
  headerLines_ = static_cast<std::uint64_t>(std::max<std::int16_t>(*headerCount_, 0));
  fixedFieldsFrom_ = from;
}

LineColorizer::Plan LineColorizer::planOtherLine(std::string_view line, std::int64_t number) {
  const FieldLayout& fields = layout();
  // The composed line is checked against the text limit for every line, header and empty lines
  // included, before the header count is converted.
  Plan plan;
  plan.size = cutFields(line, plan.fields);
  if (plan.size > static_cast<std::size_t>(kMaxTextLength)) raiseLineTooLong(number);
  const std::int16_t count = headerCount();
  if (fixedFieldsFrom_ == SIZE_MAX) planFixedFields();

  if (line.empty()) {
    plan.form = Form::kBlank;
    plan.size = 1;
  } else if (number >= 1 && number <= count) {
    // Joining the two is a text operation with its own limit.
    plan.size = fields.headerCode.size() + line.size();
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
  const std::string_view code = layout_->headerCode;
  std::memcpy(to, code.data(), code.size());
  std::memcpy(to + code.size(), line.data(), line.size());
  return code.size() + line.size();
}

}  // namespace kroma
