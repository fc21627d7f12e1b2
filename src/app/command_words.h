// The command words: the command text split at single blanks, numbered from 1. Each word is
// kept twice, upper-cased (what the program reads) and as typed (what the file layer prefers).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/word_positions.h"
#include "base/text_primitives.h"

namespace kroma {

class CommandWords {
 public:
  /// Highest word number the program reads.
  static constexpr int kWordsRead = word_positions::kLastField;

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
  /// How many words the split produced (none of them is empty).
  int count() const { return count_; }
  /// The process argument word n began in, when that argument holds a blank and was therefore
  /// split into more than one word; empty otherwise (and for words made by split()).
  const std::string& blankArgumentOf(int n) const;
  /// The index of the process argument word n began in; the number of arguments for a word the
  /// split did not produce (and for every word made by split()).
  std::size_t argumentOf(int n) const;
  /// The word that begins the first argument holding a blank that splits into two or more
  /// words with a file name (word 1 or 2) among them, when the words come from more than one
  /// argument; 0 when there is none.
  int firstWordOfSplitName() const;

 private:
  std::vector<Text> upper_;
  std::vector<Text> typed_;
  // Where each word starts in the typed text, from 0.
  std::vector<std::size_t> starts_;
  std::vector<std::size_t> arguments_;
  std::vector<std::string> blankArguments_;
  std::size_t argumentCount_ = 0;
  int count_ = 0;
};

/// True when the strip word chooses the strip run: exactly "S" or "STRIP" after upper-casing.
bool choosesStrip(const CommandWords& words);

/// Error 64 (its context naming the argument) when a file name would come from an argument
/// that holds a blank: `kroma "my file.txt" out.ans ...` would open "my" and write "file.txt".
void refuseSplitNames(const CommandWords& words);

}  // namespace kroma
