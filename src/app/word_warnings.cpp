#include "app/word_warnings.h"

#include <algorithm>
#include <optional>

#include "app/diagnostics.h"
#include "app/word_positions.h"
#include "base/color_table.h"

namespace kroma {
namespace {

using namespace word_positions;

constexpr std::string_view kWarning = "kroma: warning: ";

std::string warning(const std::string& text) {
  return std::string(kWarning) + text;
}

bool present(const CommandWords& words, int n) {
  return !words.word(n).empty();
}

// Whole lines in the header colour, field 1's colour word unread.
bool isOneColourForm(const CommandWords& words) {
  return word_positions::isOneColourForm(words.word(startWordOf(1)), words.word(lengthWordOf(1)));
}

// A word with no decimal digit that the number reading turns into 0 ("x", "eleven", "-"); a
// radix form such as "&HFF" has a value, and a word the reading refuses raises in the run.
bool readAsZeroWithoutDigit(std::string_view word) {
  for (char c : word)
    if (c >= '0' && c <= '9') return false;
  try {
    return valueOf(word) == 0;
  } catch (const KromaError&) {
    return false;
  }
}

// What word n means in the words of --auto: the header count and colour, then the colours.
std::string autoWordMeaning(int n) {
  if (n < kFirstAutoColor) return wordMeaning(n);
  return "colour " + std::to_string(n - kFirstAutoColor + 1) + " of the columns";
}

// Word n gives a colour: the header colour, a field's colour, or (--auto) a column's colour.
bool isColourWord(int n, bool autoColumns) {
  if (autoColumns) return n >= kHeaderColor;
  return word_positions::isColorWord(n);
}

std::optional<std::string> numberWarning(const CommandWords& words, bool autoColumns) {
  for (int n = kHeaderCount; n <= kLastField && n <= words.count(); ++n) {
    if (n == colorWordOf(1) && !autoColumns && isOneColourForm(words)) continue;  // not read
    if (isColourWord(n, autoColumns) && colorNumberOfName(words.word(n))) continue;
    if (!readAsZeroWithoutDigit(words.typedWord(n))) continue;
    return warning(quoted(words.typedWord(n)) + " (word " + std::to_string(n) + ", " +
                   (autoColumns ? autoWordMeaning(n) : wordMeaning(n)) +
                   ") is not a number and was read as 0");
  }
  return std::nullopt;
}

// An output named by 1 to 5 digits alone: most likely a layout word slid into its place because
// the "-" for standard output was left out ('ps aux | kroma --lf - 1 15 ...').
std::optional<std::string> numberedOutputWarning(const CommandWords& words) {
  const std::string_view name = words.typedWord(kOutput);
  if (name.empty() || name.size() > 5) return std::nullopt;
  for (char c : name)
    if (c < '0' || c > '9') return std::nullopt;
  return warning(quoted(name) + " (word " + std::to_string(kOutput) +
                 ", the output file) is a plain number: most likely the - for standard "
                 "output was left out (kroma - - ...)");
}

// The words are never empty in between, so only the last field given can lack its length.
std::optional<std::string> missingLengthWarning(const CommandWords& words) {
  for (int field = 1; field <= kFieldCount; ++field) {
    const int start = startWordOf(field);
    const int length = lengthWordOf(field);
    if (!present(words, start) || present(words, length)) continue;
    return warning("field " + std::to_string(field) + " has a start (word " +
                   std::to_string(start) + ") but no length (word " + std::to_string(length) +
                   "), so it takes nothing");
  }
  return std::nullopt;
}

std::optional<std::string> missingFirstColourWarning(const CommandWords& words) {
  if (!present(words, startWordOf(1)) || present(words, colorWordOf(1)) || isOneColourForm(words))
    return std::nullopt;
  return warning("field 1 has no colour (word " + std::to_string(colorWordOf(1)) +
                 "), so it is drawn in colour 0, black on black");
}

// "word 29 ('x') is not read" or "words 29 to 31 ('x' ...) are not read".
std::string wordsFrom(const CommandWords& words, int first) {
  const std::string number = std::to_string(first);
  if (words.count() == first)
    return "word " + number + " (" + quoted(words.typedWord(first)) + ") is not read";
  return "words " + number + " to " + std::to_string(words.count()) + " (" +
         quoted(words.typedWord(first)) + " ...) are not read";
}

void addUnreadWarnings(const CommandWords& words, bool strips, std::vector<std::string>& lines) {
  if (strips) {
    if (words.count() >= kFirstAfterStrip)
      lines.push_back(
          warning(wordsFrom(words, kFirstAfterStrip) + ": the strip form takes only IN OUT S"));
    return;
  }
  const int firstColor = colorWordOf(1);
  if (isOneColourForm(words) && present(words, firstColor))
    lines.push_back(warning(
        "word " + std::to_string(firstColor) + " (" + quoted(words.typedWord(firstColor)) +
        ") is not read: words " + std::to_string(startWordOf(1)) + " and " +
        std::to_string(lengthWordOf(1)) + " '1 80' colour whole lines in the header colour"));
  if (words.count() > kLastField)
    lines.push_back(warning(wordsFrom(words, kLastField + 1) + ": " + std::to_string(kFieldCount) +
                            " fields at most, words " + std::to_string(kFirstField) + " to " +
                            std::to_string(kLastField)));
}

// The first argument is where the words begin, never an option that came too late; after "--"
// the arguments that hold the two file names are names.
std::optional<std::string> lateOptionWarning(const CommandWords& words,
                                             std::span<const char* const> wordArguments,
                                             bool wordsMarked) {
  const std::size_t first = wordsMarked ? words.argumentOf(kHeaderCount) : 1;
  for (std::size_t i = std::max<std::size_t>(first, 1); i < wordArguments.size(); ++i) {
    if (!looksLikeOption(wordArguments[i])) continue;
    return warning(quoted(wordArguments[i]) +
                   " after the words was read as a word; options go before the words");
  }
  return std::nullopt;
}

void addIfAny(const std::optional<std::string>& line, std::vector<std::string>& lines) {
  if (line) lines.push_back(*line);
}

// The first kept sequence as text: ESC as "ESC", other control bytes as '?', cut after its first
// bytes with "..." when it is longer.
std::string keptSequenceShown(const KeptSequences& kept) {
  const std::size_t shown = std::min(kept.firstLength, KeptSequences::kShownBytes);
  std::string text;
  for (std::size_t at = 0; at < shown; ++at) {
    const auto c = static_cast<unsigned char>(kept.first[at]);
    if (c == kEsc)
      text += "ESC";
    else
      text.push_back(c < 32 || c == 127 ? '?' : static_cast<char>(c));
  }
  if (kept.firstLength > shown) text += "...";
  return text;
}

}  // namespace

std::optional<std::string> keptSequencesWarning(const KeptSequences& kept,
                                                std::string_view inputName) {
  if (kept.count == 0) return std::nullopt;
  const std::string where =
      "line " + std::to_string(kept.firstLine) + ": '" + keptSequenceShown(kept) + "'";
  const std::string what =
      kept.count == 1
          ? "1 escape sequence that is not one of kroma's colours, and it was kept (in " + where +
                ")"
          : std::to_string(kept.count) +
                " escape sequences that are not kroma's colours, and they were kept (the first "
                "in " +
                where + ")";
  return warning(quoted(inputName) + " held " + what + "; --all strips every sequence");
}

bool looksLikeOption(std::string_view argument) {
  if (argument.starts_with("--")) return true;
  if (argument.size() != 2 || argument[0] != '-') return false;
  const char letter = argument[1];
  return (letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z');
}

std::vector<std::string> wordWarnings(const RunRequest& request) {
  const CommandWords& words = *request.words;
  const bool autoColumns = request.options.autoColumns;
  std::vector<std::string> lines;
  addIfAny(numberedOutputWarning(words), lines);
  if (autoColumns) {
    addIfAny(numberWarning(words, autoColumns), lines);
  } else {
    if (!request.strips()) {
      addIfAny(numberWarning(words, autoColumns), lines);
      addIfAny(missingLengthWarning(words), lines);
      addIfAny(missingFirstColourWarning(words), lines);
    }
    addUnreadWarnings(words, request.strips(), lines);
  }
  addIfAny(lateOptionWarning(words, request.options.words, request.options.wordsMarked), lines);
  return lines;
}

}  // namespace kroma
