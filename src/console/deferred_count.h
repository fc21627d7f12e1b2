// Screen mode's last count, deferred: the console puts its cells into the screen model only before
// anything else changes or reads the model, so the cells of a count that the next one covers are
// never written. The model itself only ever holds cells and a cursor that are up to date.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/padded_bytes.h"
#include "console/screen_model.h"

namespace kroma {

class DeferredCount {
 public:
  /// The longest label and number a deferred count may have; longer ones are put at once.
  static constexpr std::size_t kMostLabel = 16;
  static constexpr std::size_t kMostNumber = 21;

  /// Whether a count of these parts can be deferred.
  static bool canDefer(std::string_view label, std::string_view number) {
    return label.size() <= kMostLabel && number.size() <= kMostNumber;
  }

  bool empty() const { return size_ == 0; }
  /// The console's cursor lies behind the deferred count, where the model's cursor stands at the
  /// count's first cell. The cursor is moved otherwise only by a moveCursor, which ends this.
  bool cursorBehind() const { return cursorBehind_; }
  /// The model's cursor was moved: it is the console's cursor again.
  void noteCursorMoved() { cursorBehind_ = false; }

  /// Whether a count of `size` at the model's cursor can replace the one deferred now without
  /// putting it: none is deferred, or it lies at the cursor and the new one covers all its cells.
  bool canReplace(const ScreenModel& model, std::size_t size) const {
    return size_ == 0 ||
           (model.cursorRow() == row_ && model.cursorColumn() == column_ && size >= size_);
  }

  /// Defers the count of `label`, `number` and one blank at the model's cursor, which is the
  /// console's (not cursorBehind()), with the count fitting behind it on its row, canDefer() and
  /// canReplace(). The label and the number are each followed by kPadBlock readable bytes, copied
  /// in whole blocks.
  void defer(const ScreenModel& model, std::string_view label, std::string_view number) {
    std::memcpy(text_, label.data(), kMostLabel);
    char* numberText = text_ + label.size();
    std::memcpy(numberText, number.data(), kPadBlock);
    if (number.size() > kPadBlock)
      std::memcpy(numberText + kPadBlock, number.data() + kPadBlock, kPadBlock);
    numberText[number.size()] = ' ';
    row_ = model.cursorRow();
    column_ = model.cursorColumn();
    size_ = label.size() + number.size() + 1;
    writes_ += size_;
    cursorBehind_ = true;
  }

  /// Counts `cells` writes of counts that this one covered without being deferred one by one.
  void countCoveredWrites(std::uint64_t cells) { writes_ += cells; }

  /// Puts the deferred count's cells into the model in the current colours (a colour change puts
  /// the count first), counts the writes the later counts covered, leaves the model's cursor where
  /// the console's is, and is empty after.
  void putInto(ScreenModel& model);

 private:
  // The text of the count, with room for the block copies of both parts behind it.
  char text_[kMostLabel + kMostNumber + kPadBlock] = {};
  // Where its first cell is; its length (0: none deferred).
  int row_ = 1;
  int column_ = 1;
  std::size_t size_ = 0;
  // The cell writes of every count deferred since the last put, this one's included.
  std::uint64_t writes_ = 0;
  // Only while a count is deferred.
  bool cursorBehind_ = false;
};

}  // namespace kroma
