// The command words: the command text split at single blanks, numbered from 1. Each word is
// kept twice, upper-cased (what the program reads) and as typed (what the file layer prefers).
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "base/text_primitives.h"

namespace kroma {

class CommandWords {
 public:
  /// Highest word number the program reads.
  static constexpr int kWordsRead = 28;

  /// Splits the typed command text (leading blanks already removed). Trailing blanks are dropped;
  /// a blank directly after a separator starts the next word, so 'A  B' gives 'A' and ' B'.
  static CommandWords split(std::string_view typedText);
  static CommandWords fromArguments(std::span<const char* const> arguments);

  /// Word n (from 1), upper-cased; the empty text when the split did not produce it.
  const Text& word(int n) const;
  /// Word n in the letter case the user typed.
  const Text& typedWord(int n) const;
  /// Words 1.. upper-cased, at least kWordsRead of them (absent ones empty); index 0 is word 1.
  std::span<const Text> words() const { return upper_; }

 private:
  std::vector<Text> upper_;
  std::vector<Text> typed_;
};

/// True when word 3 chooses the strip run: exactly "S" or "STRIP" after upper-casing.
bool choosesStrip(const CommandWords& words);

}  // namespace kroma
