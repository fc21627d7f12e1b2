/*
 * Turns the leading arguments into an Options value and then judges whether those options fit each
 * other and the command words. Reading raises no complaint itself: an unknown option is recorded
 * as the action, and the rest of the arguments stay a view into the caller's array. The misuse
 * check needs the words already made, and gives the text of the first conflict it finds.
 */
#include "app/options.h"

#include "app/diagnostics.h"
#include "app/run_request.h"
#include "app/word_positions.h"
#include "base/color_table.h"
#include "base/error.h"

namespace kroma {
namespace {

bool isOption(std::string_view argument) {
  return argument.size() > 1 && argument.front() == '-';
}

// Applies one option; false when it decided the run, so reading stops there.
bool applyOption(std::string_view option, Options& options) {
  if (option == "--lf") {
    options.lfLines = true;
  } else if (option == "-q" || option == "--quiet") {
    options.quiet = true;
  } else if (option == "--auto") {
    options.autoColumns = true;
  } else if (option == "--all") {
    options.allSequences = true;
  } else if (option == "--html") {
    options.htmlPage = true;
  } else if (option == "-h" || option == "--help") {
    options.action = OptionAction::kHelp;
  } else if (option == "-V" || option == "--version") {
    options.action = OptionAction::kVersion;
  } else {
    options.action = OptionAction::kUnknownOption;
    options.unknownOption = option;
  }
  // The flags leave the action at kRun, so they can be repeated or combined in any order; only
  // help, version and an unknown option move it.
  return options.action == OptionAction::kRun;
}

// True when the colour word names a colour, or is a number that rounds to an entry of the
// colour table.
bool isColorWord(std::string_view word) {
  if (colorNumberOfName(word)) return true;
  try {
    const int n = roundToInt(valueOf(word));
    return n >= 0 && n < kColorCodeCount;
  } catch (const KromaError&) {
    // A conversion that raises means "not a colour" here, so the caller can name the word in its
    // own message.
    return false;
  }
}

std::optional<std::string> autoColumnsMisuse(const CommandWords& words) {
  if (choosesStrip(words)) return "--auto colours columns and does not go with a strip run";
  const std::span<const Text> colors = autoColorWords(words);
  if (colors.empty())
    return "--auto needs at least one colour word (word " +
           std::to_string(word_positions::kFirstAutoColor) + " on)";
  if (colors.size() > kFieldCount)
    return "--auto takes at most " + std::to_string(kFieldCount) + " colour words, one a column";
  for (std::size_t k = 0; k < colors.size(); ++k) {
    const int n = word_positions::kFirstAutoColor + static_cast<int>(k);
    if (!isColorWord(colors[k]))
      return "--auto: word " + std::to_string(n) + " is " + quoted(words.typedWord(n)) +
             ", not a colour from 0 to " + std::to_string(kColorCodeCount - 1) +
             " nor a colour's name";
  }
  return std::nullopt;
}

}  // namespace

Options readOptions(std::span<const char* const> arguments) {
  Options options;
  std::size_t next = 0;
  while (next < arguments.size()) {
    const std::string_view argument = arguments[next];
    if (!isOption(argument)) break;
    // Stepping past the argument before looking at it keeps "--" out of the words: for "--lf -- -a
    // b", next is 2 at the break and the words are "-a" and "b".
    ++next;
    if (argument == "--") {
      options.wordsMarked = true;
      break;
    }
    if (!applyOption(argument, options)) break;
  }
  options.words = arguments.subspan(next);
  return options;
}

std::optional<std::string> optionMisuse(const Options& options, const CommandWords& words) {
  if (options.autoColumns && options.allSequences)
    return "--auto colours and --all strips: they do not go together";
  if (options.allSequences && !choosesStrip(words))
    return "--all strips and does not go with a colorize run (word " +
           std::to_string(word_positions::kStrip) + " is not S)";
  if (options.htmlPage && choosesStrip(words))
    return "--html writes a coloured page and does not go with a strip run";
  // Checked last: a strip run with both --auto and --html gets the --html message.
  if (options.autoColumns) return autoColumnsMisuse(words);
  return std::nullopt;
}

}  // namespace kroma
