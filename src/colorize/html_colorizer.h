// The colorize run's output as a web page: each line that LineColorizer plans is written as the
// line of a <pre> that shows what its ANSI line shows on a terminal, one <span> per run of bytes
// coloured alike, with the page's head and end around the lines.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/padded_bytes.h"
#include "colorize/line_colorizer.h"

namespace kroma {

/// The glyph (UTF-8) that the screen shows for byte b, for the bytes a page cannot show as text.
using GlyphOf = std::string_view (*)(unsigned char b);
/// One byte's glyph, in a block of its own so that it moves at once.
struct HtmlGlyph {
  std::array<char, 4> bytes{};
  std::size_t size = 0;
};

/// The page up to its first line: doctype, the title `title` (escaped as the lines are), the
/// colour classes and the opening <pre>; its lines end in LF, the last one left to the writer.
std::string htmlPageHead(std::string_view title, GlyphOf glyphOf);
/// What closes the page after its last line; its lines end in LF, the last one left to the writer.
inline constexpr std::string_view kHtmlPageEnd = "</pre>\n</body>\n</html>";

class HtmlColorizer {
 public:
  /// A page line's plan: the colorizer's plan of the line and a bound of the page line's length.
  struct Plan {
    std::size_t size;
    LineColorizer::Plan line;
  };

  explicit HtmlColorizer(GlyphOf glyphOf);

  /// Takes the plans of `lines` from now on (follow it before the first plan). The colour that
  /// the lines before left standing stays, as it does on a terminal.
  void follow(const LineColorizer& lines) {
    lines_ = &lines;
    colorsKnown_ = false;
    fixedKnown_ = false;
  }

  /// The colorizer's plan of line `number`, with its errors.
  Plan plan(PaddedView line, std::int64_t number) {
    Plan page{0, lines_->plan(line, number)};
    if (!colorsKnown_) [[unlikely]]
      learnColors();
    page.size = kMostGrowth * page.line.size + kSpansRoom;
    return page;
  }

  /// Puts the page line planned for `line` at `to` and returns its length (at most plan.size).
  /// May read and write within the pads behind the line and the room.
  std::size_t put(PaddedView line, const Plan& plan, PaddedRoom to);

  /// The colour of a field whose code leaves the colour that stands: no code, or the
  /// background code alone.
  static constexpr std::int8_t kColorStays = -1;
  /// The colour class that a colour code shows in (0..7, 9..15, 16 the page's default), or
  /// kColorStays.
  static std::int8_t colorOfCode(std::string_view code);

 private:
  // A byte of text becomes at most five (&amp;), and each field may open and close a span.
  static constexpr std::size_t kMostGrowth = 5;
  static constexpr std::size_t kSpansRoom = (kFieldCount + 1) * 32;

  void learnColors();
  /// Lays out the tags of the fixed-field lines, the same for every one of them.
  void learnFixedLine(const LineColorizer::FieldTexts& texts);
  /// The fixed-field line when its text is all plain bytes (printable ASCII but & < >), its
  /// tags laid out once; SIZE_MAX, with the room left to the general way, for any other.
  std::size_t putPlainFixedLine(const char* line, char* to) const;
  std::size_t putAnyLine(PaddedView line, const Plan& plan, PaddedRoom to);

  const LineColorizer* lines_ = nullptr;
  bool colorsKnown_ = false;
  std::int8_t headerColor_ = kColorStays;
  std::array<std::int8_t, kFieldCount> fieldColors_{};
  // Whether each field's code ends the run of bytes before it on a terminal (any code at all).
  std::array<bool, kFieldCount> fieldCoded_{};
  std::size_t fieldCount_ = 0;
  // The colour that stands after the last line put: the page's default before the first.
  std::int8_t standing_ = 16;
  std::array<HtmlGlyph, 256> glyphs_{};
  // The fixed-field lines, set by learnFixedLine: whether their tags do not depend on the colour
  // that stands before them, each field's text and the tags before it, the colour they leave.
  struct FieldTags {
    std::array<char, 2 * kPadBlock> bytes{};
    std::size_t size = 0;
  };
  bool fixedKnown_ = false;
  bool fixedTagsFixed_ = false;
  LineColorizer::FieldTexts fixedTexts_{};
  std::size_t fixedPlainLength_ = 0;  // the bytes of the line that the fields take, up to the last
  std::array<FieldTags, kFieldCount + 1> fixedTags_{};  // the last one closes the line
  std::int8_t fixedStanding_ = 16;
};

}  // namespace kroma
