#include "strip/replace_all.h"

namespace kroma {

// The result is built in one pass over source: the text that follows an inserted replacement is
// always the untouched rest of source, so searching the growing text just behind the replacement
// is searching source just behind the match. `workLength` is the length the text has after each
// replacement; it is checked at every step, so the error comes exactly when the text would first
// pass the limit.
Text replaceAll(std::string_view source, std::string_view find, std::string_view replacement) {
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

}  // namespace kroma
