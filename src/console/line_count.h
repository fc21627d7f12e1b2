// The line count the runs show for every line, beside the console: "Line # :" and the number on
// row 12 from column 5, through Console::printCount (one record into the stream, or the count
// cells of the screen model).
#pragma once

#include <cstdint>
#include <string_view>

#include "base/padded_bytes.h"
#include "console/console.h"

namespace kroma {

/// The count of lines a run shows on row 12 from column 5, in the current colour; the cursor
/// stays behind it.
class LineCount {
 public:
  explicit LineCount(Console& console) : console_(console) {}

  /// Inline: the runs show it for every line.
  [[gnu::always_inline]] void show(std::int64_t count) {
    console_.moveCursor(12, 5);
    console_.printCount(std::string_view(kLabel, 8), count);
  }

 private:
  // The label with the readable bytes behind it that a count record copies in whole blocks.
  static constexpr char kLabel[8 + kPadBlock] = "Line # :";
  Console& console_;
};

}  // namespace kroma
