// Whether a number of the text files has a file open under it, as a test sees it from outside:
// every call on a number that is not open raises 52, and lineRoom changes nothing for an output
// (nor for an input, which it refuses with 54).
#pragma once

#include "base/error.h"
#include "files/text_files.h"

namespace kroma::testing_support {

inline bool isOpen(TextFiles& files, int number) {
  try {
    files.lineRoom(number, 0);
  } catch (const KromaError& error) {
    return error.number() != errors::kBadFileNameOrNumber;
  }
  return true;
}

}  // namespace kroma::testing_support
