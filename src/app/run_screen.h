// The screen a run shows on the console: the banner with the two file names, the count of lines
// on row 12 and "Done!" behind it, and where the drawn rows end, below which the lines on
// standard error start.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/number_text.h"
#include "base/padded_bytes.h"
#include "console/console.h"
#include "console/terminal.h"

namespace kroma {

/// One file line of a banner: its colour, its label and the file name.
struct BannerFile {
  int color;
  std::string_view label;
  std::string_view name;
};

class RunScreen {
  static constexpr int kCountColor = 15;

 public:
  /// Shows the run on `console`; with `quiet` (-q) its bytes go nowhere, so no count is made.
  explicit RunScreen(Console& console, bool quiet = false) : console_(console), quiet_(quiet) {}

  /// Clears the screen and shows the title, the notice and contact lines, and the two files.
  void showBanner(std::string_view title, const BannerFile& first, const BannerFile& second);

  /// The count of lines a pass shows for every line: "Line # :" and the number on row 12 from
  /// column 5, the cursor left behind it. The pass keeps it as a local value beside its loop,
  /// so the count's state lives in the loop's own stack frame; every part of it is inline.
  class LineCount {
   public:
    /// The count in its colour, bright white, set first.
    [[gnu::always_inline]] void show(std::int64_t count) {
      if (quiet_) return;
      console_.printCountAt(kInCountColor, text_, count);
    }
    /// The count in the colour as it stands, for the counts after useCountColor().
    [[gnu::always_inline]] void showInColorSet(std::int64_t count) {
      if (quiet_) return;
      console_.printCountAt(kInColorSet, text_, count);
    }

   private:
    friend class RunScreen;
    LineCount(Console& console, bool quiet) : console_(console), quiet_(quiet) {}

    // The label with the readable bytes behind it that a count copies in whole blocks.
    static constexpr char kLabel[8 + kPadBlock] = "Line # :";
    static constexpr CountPlace kInCountColor{12, 5, kCountColor, std::string_view(kLabel, 8)};
    static constexpr CountPlace kInColorSet{12, 5, CountPlace::kColorAsSet,
                                            std::string_view(kLabel, 8)};

    Console& console_;
    bool quiet_;
    // The count's text, stepped from the one before.
    NumberText text_;
  };

  /// The count for a pass over the lines.
  LineCount lineCount() { return LineCount(console_, quiet_); }
  /// -q: nothing is shown, and the counts make nothing.
  bool quiet() const { return quiet_; }
  /// The count's colour, set for the counts that follow.
  void useCountColor() { console_.setColor(kCountColor); }
  /// The end of a pass's counts: those the console gathered go into its output now.
  void endCounts() { console_.putCountRun(); }

  /// "Done!" in light red where the cursor stands, then the colour back to white.
  void showDone();

  /// What moves the terminal cursor, which the finished console left at its own cursor, to
  /// column 1 of a row below every drawn row the terminal shows; line feeds on its last row
  /// scroll the screen up to make that row. Empty when the cursor already stands there.
  std::string moveBelow(TerminalSize terminal);

 private:
  Console& console_;
  bool quiet_;
};

}  // namespace kroma
