// What kroma writes to standard output in stream mode, for the end-to-end tests: the usage
// screen, the banner of the colorize run and the counts of the lines.
#pragma once

#include <cstdint>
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

// `text` printed at `column` (from 1), which it moves on: a line end first where the text does
// not fit behind it on the row, unless it stands at column 1.
inline std::string fitted(std::string_view text, int& column) {
  const auto size = static_cast<int>(text.size());
  const bool lineEnd = column + size > 81 && column > 1;
  column = (lineEnd ? 1 : column) + size;
  return std::string(lineEnd ? "\r\n" : "") + std::string(text);
}

// The counts from `first` to `last`, each one up or down from the one before, as stream mode
// prints them from `column` on: "Line # :", the number between blanks and one more blank, with
// the line ends the fit rule puts before the label, before the number or behind the blank.
inline std::string countRecords(std::int64_t first, std::int64_t last, int& column) {
  std::string bytes;
  for (std::int64_t n = first;; n += first <= last ? 1 : -1) {
    bytes += fitted("Line # :", column);
    std::string number(1, ' ');
    number.append(std::to_string(n)).push_back(' ');
    bytes += fitted(number, column);
    bytes += ' ';
    ++column;
    bytes += fitted("", column);
    if (n == last) return bytes;
  }
}

}  // namespace kroma::testing_texts
