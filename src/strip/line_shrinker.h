// The strip passes as transforms of the line pump: a pass never makes a line longer, so its plan
// is the line's own size, and the line is put with one call of the pass.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/padded_bytes.h"

namespace kroma {

/// The pump transform of `Shrink`, which puts a line at a room of the line's size and returns
/// how many bytes it put.
template <std::size_t (*Shrink)(PaddedView, PaddedRoom)>
class LineShrinker {
 public:
  struct Plan {
    std::size_t size;
  };
  Plan plan(PaddedView line, std::int64_t /*number*/) const { return {line.size()}; }
  std::size_t put(PaddedView line, const Plan& /*plan*/, PaddedRoom to) const {
    return Shrink(line, to);
  }
};

}  // namespace kroma
