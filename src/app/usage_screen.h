// The usage screen: the command syntax, an example and a swatch of each of the fifteen colours.
// It is kroma's help text and its one answer to every error the trap takes.
#pragma once

#include <string_view>

#include "console/console.h"

namespace kroma {

/// Clears the screen in the colours in effect and draws the usage screen from row 1; the
/// cursor is left on row 23, column 1. Raises no error.
void showUsage(Console& console);

/// The options, one a line ended by LF, as --help writes them to standard output behind the
/// usage screen.
std::string_view optionList();

}  // namespace kroma
