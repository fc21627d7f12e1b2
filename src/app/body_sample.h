// The first body lines of a colorize run that finds its columns, held before any of them is
// written: up to 200 lines, fewer at the end of the input, or where the next line would wait (a
// pipe with nothing more yet) once a non-empty line is held. Each line held is given to the
// column finder; the lines are then written with the columns found, and the rest flows on.
#pragma once

#include <cstddef>
#include <exception>
#include <string_view>
#include <vector>

#include "base/text_primitives.h"
#include "colorize/auto_layout.h"
#include "files/line_handles.h"

namespace kroma {

class BodySample {
 public:
  /// The most body lines held: with lines of at most 32766 bytes, the memory stays bounded.
  static constexpr std::size_t kMostLines = 200;

  /// Reads and holds the body lines from `input`, each given to `finder`. An error raised while
  /// reading is kept (the lines before it stay held) until raiseReadError.
  void read(LineInput& input, ColumnFinder& finder);

  std::size_t size() const { return sizes_.size(); }
  /// Line n (from 0) of the sample, followed by kBufferSlack readable bytes.
  std::string_view line(std::size_t n) const { return {lines_[n].data(), sizes_[n]}; }

  /// Raises again the error that ended the reading, if one did.
  void raiseReadError() const {
    if (readError_) std::rethrow_exception(readError_);
  }

 private:
  bool holdNextLine(LineInput& input, ColumnFinder& finder);

  std::vector<Text> lines_;  // each with kBufferSlack bytes behind the line
  std::vector<std::size_t> sizes_;
  std::exception_ptr readError_;
};

}  // namespace kroma
