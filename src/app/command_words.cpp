/*
 * Cuts command text into words and traces each word back to the process argument it began in.
 * fromArguments() runs split() on the joined text, then uses the start offsets recorded there to
 * fill the per-argument lists. Those lists hold real words only, while the word lists are padded
 * with empty entries, so the accessors check different bounds.
 */
#include "app/command_words.h"

#include <algorithm>

#include "base/error.h"

namespace kroma {
namespace {

const Text kEmpty;
const std::string kNoArgument;

}  // namespace

CommandWords CommandWords::split(std::string_view typedText) {
  Text text(typedText);
  while (!text.empty() && text.back() == ' ') text.pop_back();

  CommandWords result;
  int position = 1;
  for (;;) {
    // Searching from position + 1 keeps a word from being empty: in "A  B" the blank at 2 ends
    // "A", position becomes 3, and the blank there is passed over, leaving " B".
    int found = findFrom(position + 1, text, " ");
    if (found == 0) break;
    result.typed_.push_back(midOf(text, position, found - position));
    result.starts_.push_back(static_cast<std::size_t>(position - 1));
    position = found + 1;
  }
  Text last = midOf(text, position, kMaxTextLength);
  if (!last.empty()) {
    result.typed_.push_back(std::move(last));
    result.starts_.push_back(static_cast<std::size_t>(position - 1));
  }
  // Taken before the padding below, so absent words read as empty text without raising count().
  result.count_ = static_cast<int>(result.typed_.size());

  if (result.typed_.size() < kWordsRead) result.typed_.resize(kWordsRead);
  result.upper_.reserve(result.typed_.size());
  for (const Text& word : result.typed_) result.upper_.push_back(upperCased(word));
  return result;
}

CommandWords CommandWords::fromArguments(std::span<const char* const> arguments) {
  CommandWords result = split(typedCommandTail(arguments));
  // The tail joins the arguments with one blank each and drops its leading blanks; the same
  // sums give where each argument starts in it, and so which argument each word began in.
  std::size_t dropped = 0;
  std::vector<std::size_t> argumentStarts;
  std::size_t at = 0;
  bool leading = true;
  for (const char* argument : arguments) {
    argumentStarts.push_back(at);
    const std::string_view text(argument);
    for (char c : text) {
      if (leading && c == ' ') ++dropped;
      leading = leading && c == ' ';
    }
    at += text.size() + 1;
    if (leading) ++dropped;  // the blank that joins it to the next
  }
  for (std::size_t word = 0; word < result.starts_.size(); ++word) {
    // Turns an offset in the tail into one in the full join. For "", " a b", "c" the starts are 0,
    // 1, 6 and two blanks are dropped, so "b" at 2 becomes 4, inside argument 1.
    const std::size_t position = result.starts_[word] + dropped;
    // A word at exactly an argument's start belongs to that argument, hence upper_bound; the first
    // start is 0, so the subtraction cannot wrap.
    auto after = std::upper_bound(argumentStarts.begin(), argumentStarts.end(), position);
    const auto argument = static_cast<std::size_t>(after - argumentStarts.begin()) - 1;
    const std::string_view text(arguments[argument]);
    result.arguments_.push_back(argument);
    result.blankArguments_.emplace_back(text.find(' ') != std::string_view::npos ? text : "");
  }
  result.argumentCount_ = arguments.size();
  return result;
}

std::size_t CommandWords::argumentOf(int n) const {
  if (n < 1 || n > static_cast<int>(arguments_.size())) return argumentCount_;
  return arguments_[static_cast<std::size_t>(n - 1)];
}

const std::string& CommandWords::blankArgumentOf(int n) const {
  if (n < 1 || n > static_cast<int>(blankArguments_.size())) return kNoArgument;
  return blankArguments_[static_cast<std::size_t>(n - 1)];
}

const Text& CommandWords::word(int n) const {
  if (n < 1 || n > static_cast<int>(upper_.size())) return kEmpty;
  return upper_[static_cast<std::size_t>(n - 1)];
}

const Text& CommandWords::typedWord(int n) const {
  if (n < 1 || n > static_cast<int>(typed_.size())) return kEmpty;
  return typed_[static_cast<std::size_t>(n - 1)];
}

int CommandWords::firstWordOfSplitName() const {
  // A single argument is taken as the whole command, so its blanks are ordinary separators.
  if (argumentCount_ < 2) return 0;
  for (int name = word_positions::kInput; name <= word_positions::kOutput && name <= count_;
       ++name) {
    const std::size_t argument = argumentOf(name);
    int first = name;
    while (first > 1 && argumentOf(first - 1) == argument) --first;
    int last = name;
    while (last < count_ && argumentOf(last + 1) == argument) ++last;
    // With "in" "my file.txt", word 2 shares its argument with word 3, so 2 is returned.
    if (last > first) return first;
  }
  return 0;
}

void refuseSplitNames(const CommandWords& words) {
  // The index is stored plus 1, because 0 in the context means no argument.
  if (const int word = words.firstWordOfSplitName(); word > 0)
    raiseError(errors::kBadFileName,
               ErrorContext{.argument = static_cast<int>(words.argumentOf(word)) + 1});
}

bool choosesStrip(const CommandWords& words) {
  const Text& word = words.word(word_positions::kStrip);
  return textEquals(word, "S") || textEquals(word, "STRIP");
}

}  // namespace kroma
