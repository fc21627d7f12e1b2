// The columns of fixed-column text found from its first lines instead of typed: a gutter is a
// byte position that holds a blank, or lies past the line's end, in every non-empty body line
// looked at (in the last header line when no body line is non-empty); each run of gutters between
// two other positions starts a new column. Each column runs up to the next start, the last to the
// end of every line.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "base/text_primitives.h"
#include "colorize/field_layout.h"

namespace kroma {

/// The length of the last column: to the end of every line.
inline constexpr int kToLineEnd = kMaxTextLength;

/// Gathers the gutters of the lines it is given, one line at a time.
class ColumnFinder {
 public:
  /// One body line; an empty one counts for nothing.
  void addBodyLine(std::string_view line);
  /// One header line; only the last one given counts, and only while no body line is non-empty.
  void addHeaderLine(std::string_view line);
  /// The column starts (1 = first byte of a line) in order: 1 first, at most kFieldCount of
  /// them, further columns joining the last.
  std::vector<int> columnStarts() const;

 private:
  // Per position (index 0 = position 1): true where some line looked at has a byte other than
  // a blank. Positions past the end are gutters.
  std::vector<bool> bodyTaken_;
  std::vector<bool> lastHeaderTaken_;
  bool anyBodyLine_ = false;
};

/// The layout of the columns starting at `starts` (from columnStarts): column k in the colour
/// columnCodes[k % size], the header lines in headerCode. `columnCodes` is not empty.
FieldLayout foundFieldLayout(std::string_view headerCode,
                             std::span<const std::string_view> columnCodes,
                             std::span<const int> starts);

}  // namespace kroma
