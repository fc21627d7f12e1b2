#include "colorize/line_colorizer.h"

#include "core/color_table.h"
#include "core/error.h"

namespace kroma {

LineColorizer::LineColorizer(std::span<const Text> words)
    : words_(words.begin(), words.end()), backgroundCode_(colorCodes()[kBackgroundCode]) {}

std::string_view LineColorizer::headerCode() {
  if (layout_) return layout_->headerCode;
  return headerCodeOf(words_);
}

const FieldLayout& LineColorizer::layout() {
  if (!layout_) layout_ = deriveFieldLayout(words_);
  return *layout_;
}

std::int16_t LineColorizer::headerCount() {
  if (!headerCount_) headerCount_ = headerCountOf(words_);
  return *headerCount_;
}

std::size_t LineColorizer::cutFields(const FieldLayout& fields, std::string_view line,
                                     FieldTexts& texts) const {
  std::size_t composed = backgroundCode_.size();
  for (int k = 0; k < fields.lastField; ++k) {
    const FieldSpec& fieldSpec = fields.fields[static_cast<std::size_t>(k)];
    texts[static_cast<std::size_t>(k)] =
        fieldSpec.exists ? midView(line, fieldSpec.start, fieldSpec.length) : std::string_view{};
    composed += fieldSpec.code.size() + texts[static_cast<std::size_t>(k)].size();
  }
  return composed;
}

void LineColorizer::colorLine(std::string_view line, std::int64_t lineNo, Text& out) {
  std::span<const std::string_view> pieces = linePieces(line, lineNo);
  out.clear();
  for (std::string_view piece : pieces) out.append(piece);
}

std::span<const std::string_view> LineColorizer::linePieces(std::string_view line,
                                                            std::int64_t lineNo) {
  const FieldLayout& fields = layout();
  FieldTexts texts;
  // The composed line is checked against the text limit for every line, header and empty lines
  // included, before the header count is converted.
  if (cutFields(fields, line, texts) > static_cast<std::size_t>(kMaxTextLength))
    raiseError(errors::kIllegalFunctionCall);
  const std::int16_t count = headerCount();

  std::size_t used = 0;
  if (line.empty()) {
    pieces_[used++] = " ";
  } else if (lineNo >= 1 && lineNo <= count) {
    // Joining the two is a text operation with its own limit.
    if (fields.headerCode.size() + line.size() > static_cast<std::size_t>(kMaxTextLength))
      raiseError(errors::kIllegalFunctionCall);
    pieces_[used++] = fields.headerCode;
    pieces_[used++] = line;
  } else {
    for (int k = 0; k < fields.lastField; ++k) {
      pieces_[used++] = fields.fields[static_cast<std::size_t>(k)].code;
      pieces_[used++] = texts[static_cast<std::size_t>(k)];
    }
    pieces_[used++] = backgroundCode_;
  }
  return std::span<const std::string_view>(pieces_.data(), used);
}

}  // namespace kroma
