#include "app/command_words.h"

namespace kroma {
namespace {

const Text kEmpty;

}  // namespace

CommandWords CommandWords::split(std::string_view typedText) {
  Text text(typedText);
  while (!text.empty() && text.back() == ' ') text.pop_back();

  CommandWords result;
  int position = 1;
  for (;;) {
    int found = findFrom(position + 1, text, " ");
    if (found == 0) break;
    result.typed_.push_back(midOf(text, position, found - position));
    position = found + 1;
  }
  Text last = midOf(text, position, kMaxTextLength);
  if (!last.empty()) result.typed_.push_back(std::move(last));

  if (result.typed_.size() < kWordsRead) result.typed_.resize(kWordsRead);
  result.upper_.reserve(result.typed_.size());
  for (const Text& word : result.typed_) result.upper_.push_back(upperCased(word));
  return result;
}

CommandWords CommandWords::fromArguments(std::span<const char* const> arguments) {
  return split(typedCommandTail(arguments));
}

const Text& CommandWords::word(int n) const {
  if (n < 1 || n > static_cast<int>(upper_.size())) return kEmpty;
  return upper_[static_cast<std::size_t>(n - 1)];
}

const Text& CommandWords::typedWord(int n) const {
  if (n < 1 || n > static_cast<int>(typed_.size())) return kEmpty;
  return typed_[static_cast<std::size_t>(n - 1)];
}

bool choosesStrip(const CommandWords& words) {
  return textEquals(words.word(3), "S") || textEquals(words.word(3), "STRIP");
}

}  // namespace kroma
