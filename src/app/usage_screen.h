// The usage screen: the command syntax, an example and a swatch of each of the fifteen colours.
// It is kroma's one answer to every error the trap takes (and to a run without words).
#pragma once

#include <string_view>

#include "console/console.h"

namespace kroma {

/// Clears the screen in the colours in effect and draws the usage screen from row 1; the
/// cursor is left on row 23, column 1. Raises no error.
void showUsage(Console& console);

}  // namespace kroma
