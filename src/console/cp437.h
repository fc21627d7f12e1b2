// The glyphs of code page 437 as UTF-8: what every byte of a text looks like on the screen.
// Bytes 1..31 and 127 have their picture glyphs (faces, arrows, notes); 0 and 255 are blanks.
#pragma once

#include <string_view>

namespace kroma {

/// The UTF-8 encoding (1 to 3 bytes) of the glyph that the screen shows for byte b.
std::string_view cp437Glyph(unsigned char b);

}  // namespace kroma
