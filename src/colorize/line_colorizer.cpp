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

void LineColorizer::appendComposed(const FieldLayout& fields, const FieldTexts& texts,
                                   Text& out) const {
  for (int k = 0; k < fields.lastField; ++k) {
    out.append(fields.fields[static_cast<std::size_t>(k)].code);
    out.append(texts[static_cast<std::size_t>(k)]);
  }
  out.append(backgroundCode_);
}

void LineColorizer::colorLine(std::string_view line, std::int64_t lineNo, Text& out) {
  const FieldLayout& fields = layout();
  FieldTexts texts;
  // The composed line is checked against the text limit for every line, header and empty lines
  // included, before the header count is converted.
  if (cutFields(fields, line, texts) > static_cast<std::size_t>(kMaxTextLength))
    raiseError(errors::kIllegalFunctionCall);
  const std::int16_t count = headerCount();

  out.clear();
  if (line.empty()) {
    out.push_back(' ');
  } else if (lineNo >= 1 && lineNo <= count) {
    appendText(out, fields.headerCode);
    appendText(out, line);
  } else {
    appendComposed(fields, texts, out);
  }
}

}  // namespace kroma
