#include "colorize/line_colorizer.h"

#include <source_location>

#include "core/color_table.h"
#include "core/error.h"

namespace kroma {
namespace {

// The coloured form of line lineNo would be longer than a text can be: error 5, with the line's
// number in the error so that the line can be named.
[[noreturn, gnu::cold, gnu::noinline]] void raiseLineTooLong(
    std::int64_t lineNo, std::source_location where = std::source_location::current()) {
  try {
    raiseError(errors::kIllegalFunctionCall, where);
  } catch (KromaError& error) {
    error.context().lineNumber = lineNo;
    throw;
  }
}

}  // namespace

LineColorizer::LineColorizer(std::span<const Text> words)
    : words_(words.begin(), words.end()), backgroundCode_(colorCodes()[kBackgroundCode]) {}

std::string_view LineColorizer::headerCode() {
  if (layout_) return layout_->headerCode;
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
  planFieldPieces(*layout_);
}

void LineColorizer::planFieldPieces(const FieldLayout& fields) {
  std::size_t used = 0;
  codesLength_ = backgroundCode_.size();
  for (int k = 0; k < fields.lastField; ++k) {
    const FieldSpec& fieldSpec = fields.fields[static_cast<std::size_t>(k)];
    // The layout checked every existing field's start (at least 1) and length (not negative).
    cuts_[static_cast<std::size_t>(k)] =
        fieldSpec.exists ? FieldCut{static_cast<std::size_t>(fieldSpec.start) - 1,
                                    static_cast<std::size_t>(fieldSpec.length)}
                         : FieldCut{std::string_view::npos, 0};
    fieldPieces_[used++] = fieldSpec.code;
    fieldPieces_[used++] = std::string_view{};
    codesLength_ += fieldSpec.code.size();
  }
  fieldPieces_[used++] = backgroundCode_;
  fieldPieceCount_ = used;
}

std::int16_t LineColorizer::headerCount() {
  if (!headerCount_) headerCount_ = headerCountOf(words_);
  return *headerCount_;
}

std::size_t LineColorizer::cutFields(std::string_view line) {
  std::size_t composed = codesLength_;
  const std::size_t fieldCount = fieldPieceCount_ / 2;
  for (std::size_t k = 0; k < fieldCount; ++k) {
    // What midView gives for a valid start and length: empty from beyond the end, else up to
    // `length` bytes.
    const FieldCut cut = cuts_[k];
    const std::string_view text =
        cut.from >= line.size() ? std::string_view{} : line.substr(cut.from, cut.length);
    fieldPieces_[2 * k + 1] = text;
    composed += text.size();
  }
  return composed;
}

std::span<const std::string_view> LineColorizer::linePieces(std::string_view line,
                                                            std::int64_t lineNo) {
  const FieldLayout& fields = layout();
  // The composed line is checked against the text limit for every line, header and empty lines
  // included, before the header count is converted.
  if (cutFields(line) > static_cast<std::size_t>(kMaxTextLength)) raiseLineTooLong(lineNo);
  const std::int16_t count = headerCount();

  static constexpr std::string_view kBlank = " ";
  if (line.empty()) return std::span<const std::string_view>(&kBlank, 1);
  if (lineNo >= 1 && lineNo <= count) {
    // Joining the two is a text operation with its own limit.
    if (fields.headerCode.size() + line.size() > static_cast<std::size_t>(kMaxTextLength))
      raiseLineTooLong(lineNo);
    headerPieces_ = {fields.headerCode, line};
    return headerPieces_;
  }
  return std::span<const std::string_view>(fieldPieces_.data(), fieldPieceCount_);
}

}  // namespace kroma
