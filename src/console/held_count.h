// Screen mode's count held back from the screen model: the runs show a count for every line in
// one place, and the cells of one that the next count covers need never be written. The console
// keeps the last count here and puts it into the model before anything else changes or reads the
// model: a frame, any other printing operation, a colour change, a flush, the finish or a look at
// the screen. The model itself only ever holds cells and a cursor that are up to date.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/padded_bytes.h"
#include "console/screen_model.h"

namespace kroma {

class HeldCount {
 public:
  /// The longest label and number a count may have to be held; longer ones are put at once.
  static constexpr std::size_t kMostLabel = 16;
  static constexpr std::size_t kMostNumber = 21;

  /// Whether a count of these parts can be held.
  static bool canHold(std::string_view label, std::string_view number) {
    return label.size() <= kMostLabel && number.size() <= kMostNumber;
  }

  bool empty() const { return size_ == 0; }
  /// The console's cursor lies behind the held count, where the model's cursor stands at the
  /// count's first cell. The cursor is moved otherwise only by a moveCursor, which ends this.
  bool cursorBehind() const { return cursorBehind_; }
  /// The model's cursor was moved: it is the console's cursor again.
  void noteCursorMoved() { cursorBehind_ = false; }

  /// Whether a count of `size` at the model's cursor can be held without putting the one held
  /// now: nothing is held, or it lies at the cursor and the new one covers all its cells.
  bool holdsOver(const ScreenModel& model, std::size_t size) const {
    return size_ == 0 ||
           (model.cursorRow() == row_ && model.cursorColumn() == column_ && size >= size_);
  }

  /// Holds the count of `label`, `number` and one blank at the model's cursor, which is the
  /// console's (not cursorBehind()), with the count fitting behind it on its row, canHold() and
  /// holdsOver(). The label and the number are each followed by kPadBlock readable bytes, copied
  /// in whole blocks.
  void hold(const ScreenModel& model, std::string_view label, std::string_view number) {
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

  /// Puts the held count's cells into the model in the current colours (a colour change puts the
  /// count first), counts the writes the later counts covered, leaves the model's cursor where
  /// the console's is, and holds nothing more.
  void putInto(ScreenModel& model);

 private:
  // The text of the count, with room for the block copies of both parts behind it.
  char text_[kMostLabel + kMostNumber + kPadBlock] = {};
  // Where its first cell is; its length (0: nothing held).
  int row_ = 1;
  int column_ = 1;
  std::size_t size_ = 0;
  // The cell writes of every count held since the last put, this one's included.
  std::uint64_t writes_ = 0;
  // Only while a count is held.
  bool cursorBehind_ = false;
};

}  // namespace kroma
