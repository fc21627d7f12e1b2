#include "app/options.h"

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
  } else if (option == "-h" || option == "--help") {
    options.action = OptionAction::kHelp;
  } else if (option == "-V" || option == "--version") {
    options.action = OptionAction::kVersion;
  } else {
    options.action = OptionAction::kUnknownOption;
    options.unknownOption = option;
  }
  return options.action == OptionAction::kRun;
}

}  // namespace

Options readOptions(std::span<const char* const> arguments) {
  Options options;
  std::size_t next = 0;
  while (next < arguments.size()) {
    const std::string_view argument = arguments[next];
    if (!isOption(argument)) break;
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

}  // namespace kroma
