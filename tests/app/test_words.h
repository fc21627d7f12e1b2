// Helpers for the colorizer tests: command words from one line of text.
#pragma once

#include <string_view>
#include <vector>

#include "base/text_primitives.h"

namespace kroma::testing_words {

/// Splits at every single blank, so two blanks in a row give an empty (absent) word.
inline std::vector<Text> wordsOf(std::string_view text) {
  std::vector<Text> words;
  std::size_t from = 0;
  for (;;) {
    std::size_t blank = text.find(' ', from);
    words.emplace_back(text.substr(from, blank - from));
    if (blank == std::string_view::npos) break;
    from = blank + 1;
  }
  return words;
}

}  // namespace kroma::testing_words
