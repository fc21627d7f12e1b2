#include "console/cp437.h"

#include <array>
#include <cstddef>

namespace kroma {
namespace {

// The 256 glyphs in byte order, 16 to a line. Byte 0 is a plain blank, byte 255 a no-break
// space; both show as empty cells.
constexpr std::string_view kGlyphText =
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼"
    "►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
    " !\"#$%&'()*+,-./"
    "0123456789:;<=>?"
    "@ABCDEFGHIJKLMNO"
    "PQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmno"
    "pqrstuvwxyz{|}~⌂"
    "ÇüéâäàåçêëèïîìÄÅ"
    "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    "áíóúñÑªº¿⌐¬½¼¡«»"
    "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧"
    "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    "αßΓπΣσµτΦΘΩδ∞φε∩"
    "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0";

struct GlyphSpan {
  unsigned short offset = 0;
  unsigned char size = 0;
};

constexpr std::size_t utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// Cuts the glyph text into one span per code point, at compile time.
constexpr std::array<GlyphSpan, 256> splitGlyphs() {
  std::array<GlyphSpan, 256> spans{};
  std::size_t offset = 0;
  for (auto& span : spans) {
    std::size_t size = utf8SequenceLength(static_cast<unsigned char>(kGlyphText[offset]));
    span.offset = static_cast<unsigned short>(offset);
    span.size = static_cast<unsigned char>(size);
    offset += size;
  }
  if (offset != kGlyphText.size()) throw "the glyph text must hold exactly 256 code points";
  return spans;
}

constexpr std::array<GlyphSpan, 256> kGlyphSpans = splitGlyphs();

}  // namespace

std::string_view cp437Glyph(unsigned char b) {
  const GlyphSpan& span = kGlyphSpans[b];
  return kGlyphText.substr(span.offset, span.size);
}

}  // namespace kroma
