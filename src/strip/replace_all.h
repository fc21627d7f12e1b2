// Replace-all on texts: every occurrence of a find text, taken left to right without overlap,
// replaced by another text. The strip run uses it to take colour sequences out of lines.
#pragma once

#include <string_view>

#include "base/text_primitives.h"

namespace kroma {

/// A copy of source with every occurrence of find replaced; the search resumes right behind each
/// inserted replacement, so a replacement is never searched again. Error 5 when the text would
/// grow beyond kMaxTextLength. An empty find returns source unchanged.
Text replaceAll(std::string_view source, std::string_view find, std::string_view replacement);

}  // namespace kroma
