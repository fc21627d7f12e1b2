// The options that may stand in front of the command words: how lines end, whether the console
// shows anything, columns found in the text, every escape sequence stripped, and the runs that
// only answer (help, version). Everything from the first argument that is not an option on is
// left to the command words.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/command_words.h"

namespace kroma {

/// What the options ask the program to do.
enum class OptionAction { kRun, kHelp, kVersion, kUnknownOption };

struct Options {
  OptionAction action = OptionAction::kRun;
  /// --lf: lines end in LF on the way in and out.
  bool lfLines = false;
  /// -q, --quiet: nothing on the console.
  bool quiet = false;
  /// --auto: the colorize run finds its columns in the text; the words are IN OUT HEADERS
  /// HEADERCOLOR COLOR...
  bool autoColumns = false;
  /// --all: the strip run removes every ANSI escape sequence, not only the colour table's.
  bool allSequences = false;
  /// --html: the colorize run writes its output as a web page.
  bool htmlPage = false;
  /// "--" ended the options: what follows is words by the user's own choice.
  bool wordsMarked = false;
  /// The option that decided kUnknownOption, as typed.
  std::string_view unknownOption;
  /// The arguments that make up the command words.
  std::span<const char* const> words;
};

/// Reads the options from the front of `arguments`, left to right. The first argument that does
/// not start with "-", or is "-" alone, ends them; "--" ends them and is dropped. The first
/// -h/--help, -V/--version or unknown option decides the run; short options are not bundled.
Options readOptions(std::span<const char* const> arguments);

/// Why the options do not go with each other or with the command words, for an error line; none
/// when they do. Looks at the words only, before any file is opened.
std::optional<std::string> optionMisuse(const Options& options, const CommandWords& words);

}  // namespace kroma
