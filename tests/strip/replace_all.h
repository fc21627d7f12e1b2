// Replace-all on texts: every occurrence of a find text, taken left to right without overlap,
// replaced by another text. The oracle of the strip marker: replacing each stripped colour
// sequence in turn is what the marker's one scan must give.
#pragma once

#include <string_view>

#include "base/color_table.h"
#include "base/error.h"
#include "base/text_primitives.h"
#include "strip/color_stripper.h"

namespace kroma {

/// A copy of source with every occurrence of find replaced; the search resumes right behind each
/// inserted replacement, so a replacement is never searched again. Error 5 when the text would
/// grow beyond kMaxTextLength. An empty find returns source unchanged.

// The result is built in one pass over source: the text that follows an inserted replacement is
// always the untouched rest of source, so searching the growing text just behind the replacement
// is searching source just behind the match. `workLength` is the length the text has after each
// replacement; it is checked at every step, so the error comes exactly when the text would first
// pass the limit.
inline Text replaceAll(std::string_view source, std::string_view find,
                       std::string_view replacement) {
  // An empty find would match at every position without end; leaving source as it is is the
  // one answer that neither loops nor invents text.
  if (find.empty()) return Text(source);
  const int findLength = length(find);
  const int replacementLength = length(replacement);
  long workLength = static_cast<long>(source.size());
  Text result;
  int copiedUpTo = 0;  // bytes of source already in result
  int position = 1;
  while ((position = findFrom(position, source, find)) != 0) {
    workLength += replacementLength - findLength;
    if (workLength > kMaxTextLength) raiseError(errors::kIllegalFunctionCall);
    result.append(source.substr(static_cast<std::size_t>(copiedUpTo),
                                static_cast<std::size_t>(position - 1 - copiedUpTo)));
    result.append(replacement);
    copiedUpTo = position - 1 + findLength;
    position = copiedUpTo + 1;
  }
  if (copiedUpTo == 0) return Text(source);
  result.append(source.substr(static_cast<std::size_t>(copiedUpTo)));
  return result;
}

/// The marking of the strip run done the slow way: every stripped entry replaced in turn.
inline Text markOneByOne(std::string_view line) {
  Text work(line);
  const Text marker(1, kColorCodeMarker);
  for (int n = kFirstStrippedCode; n <= kLastStrippedCode; ++n)
    work = replaceAll(work, colorCode(n), marker);
  return work;
}

}  // namespace kroma
