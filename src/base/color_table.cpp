/*
 * Looks up colours in two parallel tables, names and escape sequences, that share one index. A
 * number out of range gives an empty name, but raises an error when its sequence is asked for.
 */
#include "base/color_table.h"

#include "base/error.h"

namespace kroma {
namespace {

// The names in the PC's colour order (1 blue, 4 red). Entry 8 has none: a name must not promise
// the grey that the table cannot write.
constexpr std::array<std::string_view, kColorCodeCount> kColorNames{
    "black",     "blue",          "green",  "cyan",         "red",         "magenta",
    "brown",     "white",         "",       "light-blue",   "light-green", "light-cyan",
    "light-red", "light-magenta", "yellow", "bright-white", "reset",       "black-background",
};

// Folds only `word`, so `name` must be in lower case already; bytes outside A to Z have to match
// exactly.
bool equalsIgnoringCase(std::string_view word, std::string_view name) {
  if (word.size() != name.size()) return false;
  for (std::size_t at = 0; at < word.size(); ++at) {
    char c = word[at];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != name[at]) return false;
  }
  return true;
}

}  // namespace

std::string_view colorName(int n) {
  if (n < 0 || n >= kColorCodeCount) return {};
  return kColorNames[static_cast<std::size_t>(n)];
}

std::optional<int> colorNumberOfName(std::string_view word) {
  // Without this test an empty word would match the empty name of entry 8 and return 8.
  if (word.empty()) return std::nullopt;
  for (int n = 0; n < kColorCodeCount; ++n)
    if (equalsIgnoringCase(word, kColorNames[static_cast<std::size_t>(n)])) return n;
  return std::nullopt;
}

std::string_view colorCode(int n) {
  if (n < 0 || n >= kColorCodeCount) raiseError(errors::kIllegalFunctionCall);
  return kColorCodes[static_cast<std::size_t>(n)];
}

const std::array<std::string_view, kColorCodeCount>& colorCodes() {
  // The table has static storage, so the reference stays valid.
  return kColorCodes;
}

}  // namespace kroma
