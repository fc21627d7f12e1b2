#include "colorize/html_colorizer.h"

#include <bit>
#include <cstring>

#include "base/color_table.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kroma {
namespace {

constexpr std::int8_t kNoSpan = -2;

// The colour classes of the page: the PC palette by colour number, 8 (written as black) left
// out, 16 the page's default.
constexpr std::array<std::string_view, 17> kClassColors{
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA", "",
    "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF", "#AAAAAA",
};

// The opening tag of each colour class's span, in a block of its own so that it moves at once.
struct SpanTag {
  std::array<char, 2 * kPadBlock> bytes{};
  std::size_t size = 0;
};
constexpr std::array<SpanTag, 17> makeSpanTags() {
  std::array<SpanTag, 17> tags{};
  for (std::size_t n = 0; n < tags.size(); ++n) {
    SpanTag& tag = tags[n];
    for (char c : std::string_view("<span class=\"c")) tag.bytes[tag.size++] = c;
    if (n >= 10) tag.bytes[tag.size++] = '1';
    tag.bytes[tag.size++] = static_cast<char>('0' + n % 10);
    for (char c : std::string_view("\">")) tag.bytes[tag.size++] = c;
  }
  return tags;
}
constexpr std::array<SpanTag, 17> kSpanTags = makeSpanTags();
constexpr std::string_view kSpanEnd = "</span>";

// A blank in a padded buffer of its own: the line an empty input line gives.
constexpr char kBlankLine[1 + kPad] = " ";

// Bytes that a page cannot take as they are: controls, DEL and every byte from 0x80 (taken as
// signed bytes below 0x20), and & < > (0x3C and 0x3E are the bytes that OR 2 makes 0x3E).
#if defined(__SSE2__)
inline unsigned specialBytesAt(const char* at) {
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i low = _mm_cmplt_epi8(block, _mm_set1_epi8(0x20));
  const __m128i del = _mm_cmpeq_epi8(block, _mm_set1_epi8(0x7F));
  const __m128i amp = _mm_cmpeq_epi8(block, _mm_set1_epi8('&'));
  const __m128i angle = _mm_cmpeq_epi8(_mm_or_si128(block, _mm_set1_epi8(2)), _mm_set1_epi8('>'));
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(low, del), _mm_or_si128(amp, angle))));
}
#endif

constexpr bool isPlainByte(unsigned char b) {
  return b >= 0x20 && b < 0x7F && b != '&' && b != '<' && b != '>';
}

// Whether the `length` bytes at `from` are all plain, tested a block at a time with the marks of
// all blocks gathered and looked at once.
inline bool allPlain(const char* from, std::size_t length) {
#if defined(__SSE2__)
  if (length == 0) return true;
  const std::size_t last = (length - 1) / kPadBlock * kPadBlock;
  unsigned special = 0;
  for (std::size_t done = 0; done < last; done += kPadBlock) special |= specialBytesAt(from + done);
  // Of the last block only the bytes of the text count, not those past its end.
  const std::size_t left = length - last;
  special |= specialBytesAt(from + last) & ((1u << left) - 1);
  return special == 0;
#else
  for (std::size_t k = 0; k < length; ++k)
    if (!isPlainByte(static_cast<unsigned char>(from[k]))) return false;
  return true;
#endif
}

// `count` bytes from `from` to `to`: in one or two whole blocks up to two blocks (there is room
// and there are readable bytes for them), else in one memcpy.
inline void moveBytes(char* to, const char* from, std::size_t count) {
  if (count > 2 * kPadBlock) {
    __builtin_memcpy(to, from, count);
    return;
  }
  __builtin_memcpy(to, from, kPadBlock);
  if (count > kPadBlock) __builtin_memcpy(to + kPadBlock, from + kPadBlock, kPadBlock);
}

// How many bytes a UTF-8 sequence that starts with `lead` has; 0 for a byte that starts none.
constexpr std::size_t sequenceLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether byte b may follow the first `size` bytes of a sequence that starts with `lead`: the
// second byte's range keeps out overlong forms, surrogates and code points past U+10FFFF.
constexpr bool continuesSequence(unsigned char lead, std::size_t size, unsigned char b) {
  if (size == 1) {
    if (lead == 0xE0) return b >= 0xA0 && b <= 0xBF;
    if (lead == 0xED) return b >= 0x80 && b <= 0x9F;
    if (lead == 0xF0) return b >= 0x90 && b <= 0xBF;
    if (lead == 0xF4) return b >= 0x80 && b <= 0x8F;
  }
  return b >= 0x80 && b <= 0xBF;
}

constexpr char32_t codePointOf(const unsigned char* bytes, std::size_t size) {
  char32_t point = bytes[0] & (0x7F >> size);
  for (std::size_t k = 1; k < size; ++k) point = (point << 6) | (bytes[k] & 0x3F);
  return point;
}

// C1 controls and noncharacters are shown as the glyphs of their bytes.
constexpr bool isShownAsText(char32_t point) {
  if (point >= 0x80 && point <= 0x9F) return false;
  if (point >= 0xFDD0 && point <= 0xFDEF) return false;
  return (point & 0xFFFE) != 0xFFFE;
}

// Text written into a page: & < > escaped, bytes that form valid UTF-8 within one run of bytes
// (the bytes between two codes of the ANSI line) as that text, a tab as it is, and every other
// byte as its glyph. A sequence cut by the end of a piece waits for the next piece of the run.
class PageText {
 public:
  PageText(char* to, const std::array<HtmlGlyph, 256>& glyphs) : out_(to), glyphs_(glyphs) {}

  /// Writes the text of `length` bytes at `from` (readable a pad past its end), within a run.
  void put(const char* from, std::size_t length) {
    const char* at = from;
    const char* const end = from + length;
    while (at < end) {
      if (sequenceSize_ == 0) {
        at += copyPlainBytes(at, static_cast<std::size_t>(end - at));
        if (at >= end) break;
      }
      takeByte(static_cast<unsigned char>(*at++));
    }
  }

  /// Ends the run: the bytes of a sequence it cut become their glyphs.
  void endRun() {
    for (std::size_t k = 0; k < sequenceSize_; ++k) putGlyph(sequence_[k]);
    sequenceSize_ = 0;
  }

  char*& out() { return out_; }

 private:
  // Copies the plain bytes from `at` up to the first other one or `left` bytes, whole blocks at a
  // time; returns how many there were.
  std::size_t copyPlainBytes(const char* at, std::size_t left) {
#if defined(__SSE2__)
    for (std::size_t done = 0;; done += kPadBlock) {
      __builtin_memcpy(out_ + done, at + done, kPadBlock);
      if (const unsigned special = specialBytesAt(at + done); special != 0) {
        const std::size_t count =
            std::min(left, done + static_cast<std::size_t>(std::countr_zero(special)));
        out_ += count;
        return count;
      }
      if (left - done <= kPadBlock) {
        out_ += left;
        return left;
      }
    }
#else
    std::size_t count = 0;
    while (count < left && isPlainByte(static_cast<unsigned char>(at[count]))) {
      out_[count] = at[count];
      ++count;
    }
    out_ += count;
    return count;
#endif
  }

  void takeByte(unsigned char b) {
    if (sequenceSize_ != 0) {
      if (continuesSequence(sequence_[0], sequenceSize_, b)) {
        sequence_[sequenceSize_++] = b;
        if (sequenceSize_ == needed_) putSequence();
        return;
      }
      endRun();
    }
    if (b < 0x80) {
      putAscii(b);
    } else if (const std::size_t length = sequenceLength(b); length != 0) {
      sequence_[0] = b;
      sequenceSize_ = 1;
      needed_ = length;
    } else {
      putGlyph(b);
    }
  }

  void putSequence() {
    if (isShownAsText(codePointOf(sequence_.data(), sequenceSize_))) {
      std::memcpy(out_, sequence_.data(), sequenceSize_);
      out_ += sequenceSize_;
      sequenceSize_ = 0;
    } else {
      endRun();
    }
  }

  void putAscii(unsigned char b) {
    if (isPlainByte(b) || b == '\t') {
      *out_++ = static_cast<char>(b);
    } else if (b == '&') {
      putBytes("&amp;");
    } else if (b == '<') {
      putBytes("&lt;");
    } else if (b == '>') {
      putBytes("&gt;");
    } else {
      putGlyph(b);
    }
  }

  void putBytes(std::string_view bytes) {
    std::memcpy(out_, bytes.data(), bytes.size());
    out_ += bytes.size();
  }

  void putGlyph(unsigned char b) {
    const HtmlGlyph& glyph = glyphs_[b];
    std::memcpy(out_, glyph.bytes.data(), glyph.bytes.size());
    out_ += glyph.size;
  }

  char* out_;
  const std::array<HtmlGlyph, 256>& glyphs_;
  // The bytes of the UTF-8 sequence read so far, and how many there are; needed_ is its length.
  std::array<unsigned char, 4> sequence_{};
  std::size_t sequenceSize_ = 0;
  std::size_t needed_ = 0;
};

// One line of the page: the text of each run in the span of its colour, a span opened only when
// the colour of the text changes and closed at the end of the line.
class PageLine {
 public:
  PageLine(char* to, std::int8_t standing, const std::array<HtmlGlyph, 256>& glyphs)
      : to_(to), text_(to, glyphs), color_(standing) {}

  /// A colour code of the ANSI line: a code at all (`coded`) ends the run before it; `color`
  /// is the colour it sets, or HtmlColorizer::kColorStays.
  void code(bool coded, std::int8_t color) {
    if (coded) text_.endRun();
    if (color != HtmlColorizer::kColorStays) color_ = color;
  }

  void text(const char* from, std::size_t length) {
    if (length == 0) return;
    if (open_ != color_) openSpan();
    text_.put(from, length);
  }

  /// Ends the line; returns its length.
  std::size_t finish() {
    text_.endRun();
    if (open_ != kNoSpan) putBytes(kSpanEnd);
    return static_cast<std::size_t>(text_.out() - to_);
  }

  std::int8_t standing() const { return color_; }

 private:
  void openSpan() {
    if (open_ != kNoSpan) putBytes(kSpanEnd);
    const SpanTag& tag = kSpanTags[static_cast<std::size_t>(color_)];
    std::memcpy(text_.out(), tag.bytes.data(), tag.bytes.size());
    text_.out() += tag.size;
    open_ = color_;
  }

  void putBytes(std::string_view bytes) {
    std::memcpy(text_.out(), bytes.data(), bytes.size());
    text_.out() += bytes.size();
  }

  char* const to_;
  PageText text_;
  std::int8_t color_;
  std::int8_t open_ = kNoSpan;
};

std::array<HtmlGlyph, 256> glyphTable(GlyphOf glyphOf) {
  std::array<HtmlGlyph, 256> glyphs{};
  for (std::size_t b = 0; b < glyphs.size(); ++b) {
    const std::string_view glyph = glyphOf(static_cast<unsigned char>(b));
    glyphs[b].size = std::min(glyph.size(), glyphs[b].bytes.size());
    std::memcpy(glyphs[b].bytes.data(), glyph.data(), glyphs[b].size);
  }
  return glyphs;
}

}  // namespace

std::string htmlPageHead(std::string_view title, GlyphOf glyphOf) {
  std::string page =
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"generator\" content=\"kroma\">\n<title>";
  // The title is escaped as a line's text is, from a padded copy of it.
  std::string padded(title);
  padded.resize(title.size() + kPad);
  std::string escaped(5 * title.size() + kPad, '\0');
  const std::array<HtmlGlyph, 256> glyphs = glyphTable(glyphOf);
  PageText text(escaped.data(), glyphs);
  text.put(padded.data(), title.size());
  text.endRun();
  page.append(escaped.data(), static_cast<std::size_t>(text.out() - escaped.data()));
  page +=
      "</title>\n<style>\n"
      "body { margin: 0; background: #000000; }\n"
      "pre { margin: 0; padding: 8px; background: #000000; color: #AAAAAA; }\n";
  for (std::size_t n = 0; n < kClassColors.size(); ++n) {
    if (kClassColors[n].empty()) continue;
    page += ".c" + std::to_string(n) + " { color: " + std::string(kClassColors[n]) + "; }\n";
  }
  page += "</style>\n</head>\n<body>\n<pre>";
  return page;
}

HtmlColorizer::HtmlColorizer(GlyphOf glyphOf) : glyphs_(glyphTable(glyphOf)) {}

std::int8_t HtmlColorizer::colorOfCode(std::string_view code) {
  const auto& codes = colorCodes();
  for (std::size_t n = 0; n < codes.size(); ++n) {
    if (code.empty() || code != codes[n]) continue;
    if (n == kBackgroundCode) return kColorStays;
    return static_cast<std::int8_t>(n == 8 ? 0 : n);
  }
  return kColorStays;
}

void HtmlColorizer::learnColors() {
  const FieldLayout& layout = lines_->layout();
  headerColor_ = colorOfCode(layout.headerCode);
  fieldCount_ = static_cast<std::size_t>(layout.lastField);
  for (std::size_t k = 0; k < fieldCount_; ++k) {
    fieldColors_[k] = colorOfCode(layout.fields[k].code);
    fieldCoded_[k] = !layout.fields[k].code.empty();
  }
  colorsKnown_ = true;
}

std::size_t HtmlColorizer::put(PaddedView line, const Plan& plan, PaddedRoom to) {
  if (plan.line.form == LineColorizer::Form::kFixedFields) [[likely]] {
    if (!fixedKnown_) [[unlikely]]
      learnFixedLine(lines_->fieldTextsOf(plan.line));
    if (const std::size_t size = putPlainFixedLine(line.data(), to.data()); size != SIZE_MAX) {
      standing_ = fixedStanding_;
      return size;
    }
  }
  return putAnyLine(line, plan, to);
}

void HtmlColorizer::learnFixedLine(const LineColorizer::FieldTexts& texts) {
  fixedTexts_ = texts;
  std::int8_t color = kNoSpan;
  std::int8_t open = kNoSpan;
  auto append = [](FieldTags& tags, std::string_view bytes) {
    std::memcpy(tags.bytes.data() + tags.size, bytes.data(), bytes.size());
    tags.size += bytes.size();
  };
  fixedTagsFixed_ = true;
  fixedPlainLength_ = 0;
  for (std::size_t k = 0; k < fieldCount_; ++k) {
    fixedTags_[k] = FieldTags{};
    if (texts[k].length != 0)
      fixedPlainLength_ = std::max(fixedPlainLength_, texts[k].from + texts[k].length);
    if (fieldColors_[k] != kColorStays) color = fieldColors_[k];
    if (texts[k].length == 0) continue;
    // Text before any colour is set shows in the colour that stands: the general way.
    if (color == kNoSpan) fixedTagsFixed_ = false;
    if (open == color) continue;
    if (open != kNoSpan) append(fixedTags_[k], kSpanEnd);
    const SpanTag& tag = kSpanTags[static_cast<std::size_t>(std::max<std::int8_t>(color, 0))];
    append(fixedTags_[k], std::string_view(tag.bytes.data(), tag.size));
    open = color;
  }
  fixedTags_[fieldCount_] = FieldTags{};
  if (open != kNoSpan) append(fixedTags_[fieldCount_], kSpanEnd);
  fixedStanding_ = color == kNoSpan ? standing_ : color;
  if (color == kNoSpan) fixedTagsFixed_ = false;
  fixedKnown_ = true;
}

std::size_t HtmlColorizer::putPlainFixedLine(const char* line, char* const to) const {
  if (!fixedTagsFixed_ || !allPlain(line, fixedPlainLength_)) return SIZE_MAX;
  char* out = to;
  for (std::size_t k = 0; k < fieldCount_; ++k) {
    const FieldTags& tags = fixedTags_[k];
    __builtin_memcpy(out, tags.bytes.data(), tags.bytes.size());
    out += tags.size;
    const LineColorizer::FieldText text = fixedTexts_[k];
    moveBytes(out, line + text.from, text.length);
    out += text.length;
  }
  const FieldTags& end = fixedTags_[fieldCount_];
  __builtin_memcpy(out, end.bytes.data(), end.bytes.size());
  return static_cast<std::size_t>(out + end.size - to);
}

std::size_t HtmlColorizer::putAnyLine(PaddedView line, const Plan& plan, PaddedRoom to) {
  PageLine page(to.data(), standing_, glyphs_);
  switch (plan.line.form) {
    case LineColorizer::Form::kBlank:
      page.text(kBlankLine, 1);
      break;
    case LineColorizer::Form::kHeader:
      page.code(true, headerColor_);
      page.text(line.data(), line.size());
      break;
    case LineColorizer::Form::kFields:
    case LineColorizer::Form::kFixedFields: {
      const LineColorizer::FieldTexts& texts = lines_->fieldTextsOf(plan.line);
      for (std::size_t k = 0; k < fieldCount_; ++k) {
        page.code(fieldCoded_[k], fieldColors_[k]);
        page.text(line.data() + texts[k].from, texts[k].length);
      }
      page.code(true, kColorStays);  // the background code that ends every field line
      break;
    }
  }
  standing_ = page.standing();
  return page.finish();
}

}  // namespace kroma
