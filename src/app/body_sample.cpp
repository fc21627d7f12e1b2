#include "app/body_sample.h"

#include "base/error.h"
#include "base/signals.h"

namespace kroma {

bool BodySample::holdNextLine(LineInput& input, ColumnFinder& finder) {
  Text scratch;
  std::string_view line;
  if (!input.readNextLine(scratch, line)) return false;
  finder.addBodyLine(line);
  Text& held = lines_.emplace_back(line);
  sizes_.push_back(line.size());
  held.resize(line.size() + kBufferSlack);
  return true;
}

void BodySample::read(LineInput& input, ColumnFinder& finder) {
  lines_.reserve(kMostLines);
  sizes_.reserve(kMostLines);
  bool nonEmptyHeld = false;
  try {
    while (size() < kMostLines) {
      throwIfSignalled();
      // A wait ends the sample only once a non-empty line is held, so the columns do not depend
      // on how fast a pipe fills.
      if (nonEmptyHeld && input.nextLineWouldWait()) break;
      if (!holdNextLine(input, finder)) break;
      nonEmptyHeld = nonEmptyHeld || sizes_.back() != 0;
    }
  } catch (const KromaError&) {
    readError_ = std::current_exception();
  }
}

}  // namespace kroma
