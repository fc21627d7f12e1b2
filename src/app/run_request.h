// The run request: the arguments read once into what the run does. The command words are read
// here and nowhere else; the runs, the warnings and the error lines take the request. A word that
// cannot be read is kept as its error, raised where the run first needs that word.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "app/command_words.h"
#include "app/options.h"
#include "base/error.h"
#include "colorize/field_layout.h"

namespace kroma {

enum class RunMode {
  /// Colours the fields typed in the words.
  kColorizeTyped,
  /// Colours the columns found in the text (--auto).
  kColorizeFound,
  /// Takes the colour table's sequences out.
  kStrip,
  /// Takes every escape sequence out (--all).
  kStripAll,
};

/// A file named by a word: as typed (what the file layer prefers) and upper-cased.
struct NamedFile {
  Text typed;
  Text upper;
};

/// A colour from a word: its sequence, or the error that reading the word raised.
struct WordColor {
  std::string_view code;
  std::optional<KromaError> error;
};

/// What --auto reads from the words: the header count and colour and the colours the columns
/// take in turn; the columns themselves come from the text.
struct FoundColumns {
  std::int16_t headerCount = 0;
  std::optional<KromaError> headerCountError;
  WordColor headerColor;
  std::vector<WordColor> columnColors;

  /// The header lines read before the columns are found: none for a bad count, which the first
  /// body line then raises.
  std::int64_t headerLines() const { return headerCountError ? 0 : headerCount; }
};

/// What the words ask for: the mode, the two files, the options and the layout, read once.
struct RunRequest {
  /// The words, or (words is empty) the error that splitting the command line raised.
  std::optional<CommandWords> words;
  std::optional<KromaError> wordsError;
  Options options;
  RunMode mode = RunMode::kColorizeTyped;
  NamedFile input;
  NamedFile output;
  /// kColorizeTyped: the fields typed.
  ColorizeLayout typedLayout;
  /// kColorizeFound: what the found columns are coloured by.
  FoundColumns found;

  bool strips() const { return mode == RunMode::kStrip || mode == RunMode::kStripAll; }
  /// The output is standard output ("-").
  bool writesToStandardOutput() const { return words && textEquals(output.upper, "-"); }
};

/// Reads the command words of `options` once into the run they ask for.
RunRequest readRunRequest(const Options& options);
/// The run that `words`, read already, ask for.
RunRequest runRequestOf(CommandWords words, const Options& options);

/// The layout of typed fields in `words` (words[0] is word 1, upper-cased; an empty or missing
/// entry is an absent word), with the errors of its words.
ColorizeLayout typedLayoutOf(std::span<const Text> words);
/// The layout of the columns found at `starts`, with the errors of the words that colour them.
ColorizeLayout foundLayoutOf(const FoundColumns& found, std::span<const int> starts);

/// The colour words of --auto: word 5 on, up to the first absent word.
std::span<const Text> autoColorWords(const CommandWords& words);

}  // namespace kroma
