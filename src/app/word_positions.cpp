/*
 * Turns a word's number into the phrase that warnings describe it by.
 */
#include "app/word_positions.h"

namespace kroma::word_positions {

std::string wordMeaning(int n) {
  if (n == kHeaderCount) return "the header count";
  if (n == kHeaderColor) return "the header colour";
  if (n < kFirstField || n > kLastField) return {};
  const std::string ofField = " of field " + std::to_string(fieldOfWord(n));
  if (isStartWord(n)) return "the start" + ofField;
  if (isLengthWord(n)) return "the length" + ofField;
  // Within 5 to 28 only colour words remain: word 10 gives field (10 - 2) / 3 = 2.
  return "the colour" + ofField;
}

}  // namespace kroma::word_positions
