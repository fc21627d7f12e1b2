#include "console/deferred_count.h"

namespace kroma {

void DeferredCount::putInto(ScreenModel& model) {
  const int row = model.cursorRow();
  const int column = model.cursorColumn();
  // The cells as the count's run of glyphs writes them, over the place it was shown in.
  model.moveCursor(row_, column_);
  model.putGlyphsInRow(std::string_view(text_, size_));
  model.countCoveredWrites(writes_ - size_);
  // A cursor moved since stands where it was moved to, within the screen.
  if (!cursorBehind_) model.moveCursor(row, column);
  size_ = 0;
  writes_ = 0;
  cursorBehind_ = false;
}

}  // namespace kroma
