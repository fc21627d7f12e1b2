// What kroma writes to standard output in stream mode, for the end-to-end tests: the usage
// screen and the banner of the colorize run.
#pragma once

#include <string>
#include <string_view>

#include "app/banner_texts.h"

namespace kroma::testing_texts {

inline std::string swatch(int color) {
  return std::string(color < 10 ? 8 : 7, ' ') + " " + std::to_string(color) + " \xDB\xDB";
}

inline std::string swatches(int first, int last) {
  std::string row;
  for (int color = first; color <= last; ++color) row += swatch(color);
  return row;
}

// The usage screen as stream mode writes it, starting at column 1.
inline std::string usageScreen() {
  std::string text = "     Amber Lanterns ASCII File Colorizer \xAE\xAF Stripper  Version  1.3\r\n";
  text += std::string(kNoticeLine) + "\r\n\r\n";
  text += "     Syntax : KROMA in out hd# c#1 fld#1in fld#1len c#2..( etc.)\r\n";
  text += "              Up to 8 fields AND 9 colors supported.(Header + 8)\r\n";
  text += "    Example : i.e. KROMA TOP15.TXT BLT14G 1 11 1 15 10 16 27 14\r\n";
  text += "\r\n";
  text += "                Hd#      = # of lines in header (inc blanks)\r\n";
  text += "                c#x      = Color # (1 to 15)  c#1 = Hd Color\r\n";
  text += "                fld#xin  = Start of field #x (usually 1)\r\n";
  text += "                fld#xlen = Length of field #x (field# 1-8)\r\n";
  text += "\r\n";
  text += "            Single color   KROMA infile outfile 0 c# 1 80\r\n";
  text += "            Strip Ansi     KROMA infile outfile S (or STRIP)\r\n";
  text += "\r\n";
  text += "                       Colors Available (Black = 0)\r\n";
  text += "\r\n";
  text += swatches(1, 5) + "\r\n\r\n";
  text += swatches(6, 9) + "        10 \xDB\xDB\r\n\r\n";
  text += swatches(11, 15) + "\r\n";
  return text;
}

inline std::string banner(const std::string& input, const std::string& output) {
  std::string text = "Amber Lanterns ASCII File Colorizer  \xAE\xAF  1.3\r\n";
  text += std::string(kNoticeLine) + "\r\n\r\n\r\n\r\n";
  for (std::string_view line : kContactLines) text += std::string(line) + "\r\n";
  text += "\r\n";
  text += "Ascii File : " + input + "\r\n";
  text += " Ansi File : " + output + "\r\n";
  return text;
}

}  // namespace kroma::testing_texts
