#include "strip/strip_run.h"

namespace kroma {

// Not built yet: behaves like a bad command line.
void runStrip(const CommandWords&, TextFiles&, Console&) {
  raiseError(errors::kIllegalFunctionCall);
}

}  // namespace kroma
