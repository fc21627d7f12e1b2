// The options that may stand in front of the command words: how lines end, whether the console
// shows anything, and the runs that only answer (help, version). Everything from the first
// argument that is not an option on is left to the command words.
#pragma once

#include <span>
#include <string_view>

namespace kroma {

/// What the options ask the program to do.
enum class OptionAction { kRun, kHelp, kVersion, kUnknownOption };

struct Options {
  OptionAction action = OptionAction::kRun;
  /// --lf: lines end in LF on the way in and out.
  bool lfLines = false;
  /// -q, --quiet: nothing on the console.
  bool quiet = false;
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

}  // namespace kroma
