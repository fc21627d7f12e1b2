// Whether a number of the text files has a file open under it, as a test sees it from outside:
// every call on a number that is not open raises 52, and holding an output for its lines changes
// nothing (an input it refuses with 54).
#pragma once

#include "base/error.h"
#include "files/line_pump.h"
#include "files/text_files.h"

namespace kroma::testing_support {

inline bool isOpen(TextFiles& files, int number) {
  try {
    files.lineOutput(number);
  } catch (const KromaError& error) {
    return error.number() != errors::kBadFileNameOrNumber;
  }
  return true;
}

}  // namespace kroma::testing_support
