// The lines kroma writes to standard error: one naming the error that ended a run (what was
// being done, with which word or file, the error's message and number), the warning for Unix
// text read as one line, and the lines for a missing command and an unknown option. Names and
// words appear as typed, with control bytes shown as '?'. The lines carry no line end.
#pragma once

#include <string>
#include <string_view>

#include "app/command_words.h"
#include "app/run_files.h"
#include "base/error.h"

namespace kroma {

/// The longest line the reader takes, in bytes.
inline constexpr int kLongestLine = kMaxTextLength - 1;

/// The line for the error that ended a run. `words` is null when the error came while the
/// command words were being made.
std::string errorLine(const KromaError& error, const CommandWords* words, const RunFiles& files);
/// The warning for a run whose input held LF line ends but no CR line end.
std::string unixTextWarning(const RunFiles& files);
/// The line for a run without any command words.
std::string noArgumentsLine();
/// The line for an option kroma does not know, named as typed.
std::string unknownOptionLine(std::string_view option);
/// The line for options that do not go with each other or with the words, saying why.
std::string misusedOptionsLine(std::string_view why);

/// Quotes `text` in single quotes, with bytes below 32 and byte 127 written as '?'.
std::string quoted(std::string_view text);

}  // namespace kroma
