// The warnings about words that kroma reads otherwise than they were most likely meant: a number
// word without a digit (read as 0), an output named by a plain number, a field cut short, words
// that nothing reads, and an option given after the words; and the escape sequences a strip kept.
// They change nothing in the run; each kind is named at most once.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/run_request.h"
#include "strip/color_stripper.h"

namespace kroma {

/// The warning lines for the words of a run (request.words is set), in a fixed order, each
/// "kroma: warning: ..." without a line end. Words marked by "--" mean file names that start with
/// "-"; the words of --auto have no fields to cut short and no words left unread.
std::vector<std::string> wordWarnings(const RunRequest& request);

/// The warning for the other programs' escape sequences a strip run without --all kept in the
/// input named `inputName` (as typed); none when it kept none.
std::optional<std::string> keptSequencesWarning(const KeptSequences& kept,
                                                std::string_view inputName);

/// True when `argument` looks like an option: it starts with "--", or is "-" and one letter.
bool looksLikeOption(std::string_view argument);

}  // namespace kroma
