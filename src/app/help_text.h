// The help text that -h and --help write to standard output: plain UTF-8 with LF line ends, at
// most 24 lines of at most 80 columns, so it fits a terminal of 80x25 without scrolling and reads
// cleanly through a pager or grep. The usage screen stays what errors show.
#pragma once

#include <string>

namespace kroma {

/// The most lines and columns the help text may take.
inline constexpr int kHelpLines = 24;
inline constexpr int kHelpColumns = 80;

/// The help text, every line ended by LF. With `colouredNumbers` each colour number is drawn in
/// its own colour (its entry of the colour table, then a reset): for a terminal only.
std::string helpText(bool colouredNumbers);

}  // namespace kroma
