// The progress a run's pass gives the line pump: the signal check point, then the pass's own step
// for the line (its count, and for a colorize pass the error of a bad header colour), before
// anything of the line is written.
#pragma once

#include <cstdint>

#include "base/signals.h"

namespace kroma {

/// Calls throwIfSignalled(), then step(n), for line n (from 1) of the pump.
template <typename Step>
struct LineProgress {
  void operator()(std::int64_t number) {
    throwIfSignalled();
    step(number);
  }
  Step step;
};
template <typename Step>
LineProgress(Step) -> LineProgress<Step>;

}  // namespace kroma
