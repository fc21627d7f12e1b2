// The reference of the --html page, byte by byte and without blocks, for the browser test and
// the fuzz target: which bytes of a run of text a page shows as text and which as their glyph,
// and the whole page line that an ANSI line of the colorize run stands for.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/color_table.h"

namespace kroma::testing_support {

/// The glyph (UTF-8) the screen shows for a byte.
using GlyphOfByte = std::string_view (*)(unsigned char);

/// The length of the valid UTF-8 sequence at `at` of `run` that a page shows as text (no C1
/// control, no noncharacter), or 0.
inline std::size_t shownSequenceAt(std::string_view run, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(run[at + k]); };
  const unsigned char lead = byte(0);
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
  if (length == 0 || at + length > run.size()) return 0;
  char32_t point = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0;
    point = point << 6 | (byte(k) & 0x3F);
  }
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < kLeast[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
  if (point <= 0x9F || (point >= 0xFDD0 && point <= 0xFDEF) || (point & 0xFFFE) == 0xFFFE) return 0;
  return length;
}

/// A run of text bytes as a page shows it: printable ASCII, tabs and the valid UTF-8 it shows
/// as text, every other byte as its glyph; with `escaped`, & < > as the page writes them.
inline std::string shownText(std::string_view run, GlyphOfByte glyphOf, bool escaped) {
  std::string shown;
  for (std::size_t at = 0; at < run.size();) {
    const auto b = static_cast<unsigned char>(run[at]);
    if (escaped && (b == '&' || b == '<' || b == '>')) {
      shown += b == '&' ? "&amp;" : b == '<' ? "&lt;" : "&gt;";
      ++at;
    } else if ((b >= 0x20 && b < 0x7F) || b == '\t') {
      shown += run[at++];
    } else if (const std::size_t length = shownSequenceAt(run, at); length != 0) {
      shown += run.substr(at, length);
      at += length;
    } else {
      shown += glyphOf(b);
      ++at;
    }
  }
  return shown;
}

/// The length of the colour code of the table at `at` of `line`, or 0 where text stands.
inline std::size_t colorCodeAt(std::string_view line, std::size_t at) {
  for (std::string_view code : colorCodes())
    if (line.substr(at, code.size()) == code) return code.size();
  return 0;
}

/// The page line for an ANSI line (without its line end) whose text holds no ESC: each run of
/// text between two codes shown as text or glyphs, in one span per run of bytes coloured alike.
/// `standing` is the colour class that stands before the line (16 the default), and after it.
inline std::string pageLineOf(std::string_view ansi, int& standing, GlyphOfByte glyphOf) {
  std::string page;
  int open = -1;
  std::size_t runStart = 0;
  for (std::size_t at = 0; at <= ansi.size();) {
    const std::size_t code = at < ansi.size() ? colorCodeAt(ansi, at) : 0;
    if (code == 0 && at < ansi.size()) {
      ++at;
      continue;
    }
    if (at > runStart) {
      if (open != standing) {
        if (open >= 0) page += "</span>";
        page += "<span class=\"c" + std::to_string(standing) + "\">";
        open = standing;
      }
      page += shownText(ansi.substr(runStart, at - runStart), glyphOf, true);
    }
    if (at == ansi.size()) break;
    const std::string_view sequence = ansi.substr(at, code);
    for (int n = 0; n < kColorCodeCount; ++n) {
      if (sequence != colorCode(n)) continue;
      if (n != kBackgroundCode) standing = n == 8 ? 0 : n;
      break;
    }
    at += code;
    runStart = at;
  }
  if (open >= 0) page += "</span>";
  return page;
}

}  // namespace kroma::testing_support
