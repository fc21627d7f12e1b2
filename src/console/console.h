// The console: an 80x25 text screen with 16 colours, a cursor with deferred wrap and a
// scrolling window of rows 1..24. In screen mode the terminal is brought up to date from the
// model; in stream mode the printed bytes go to the output as a plain byte stream.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/number_text.h"
#include "base/signals.h"
#include "console/deferred_count.h"
#include "console/screen_model.h"
#include "console/stream_output.h"

namespace kroma {

/// Where console bytes go; written in whole frames or blocks, never byte by byte.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write(std::string_view bytes) = 0;
  /// Writes bytes whose loss must be known: false, with errno saying why, when they did not
  /// all arrive. A sink that takes every byte keeps this default.
  virtual bool writeChecked(std::string_view bytes) {
    write(bytes);
    return true;
  }
};

/// Writes to a file descriptor; bytes that cannot be written are dropped without a report, or
/// reported by writeChecked.
class FdSink : public ByteSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  void write(std::string_view bytes) override;
  /// Retries after an interruption unless a terminating signal is pending; stops (EINTR) when
  /// one comes while the bytes go out.
  bool writeChecked(std::string_view bytes) override;

 private:
  int fd_;
};

/// The time that paces screen mode's frames.
class FrameClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~FrameClock() = default;
  virtual TimePoint now() = 0;
};

/// The process's steady clock.
FrameClock& steadyClock();

/// What screen mode draws for besides its sink: the terminal whose size each frame is fitted to
/// (none: frames of 25x80, as for a sink that is no terminal) and that is put back before the
/// process stops, the clock that paces the frames, and the count of continues after a stop (a
/// new count: the terminal may show anything, so the next frame draws every cell).
struct ScreenDevices {
  static constexpr int kNoTerminal = -1;
  int terminalFd = kNoTerminal;
  FrameClock* clock = &steadyClock();
  int (*continues)() = &continueCount;
};

enum class ConsoleMode { kScreen, kStream };

/// Where a run shows its count for every line: the colour set first (unless kColorAsSet), the
/// cursor moved to the row and column, and the label the number follows. The label holds no byte
/// below 32, has at most ByteStream::kCountLabelSize bytes and is followed by kPadBlock readable
/// bytes. A place is a constant that outlives the consoles it is shown on: stream mode knows the
/// place of its counts by its address.
struct CountPlace {
  static constexpr int kColorAsSet = -1;
  int row;
  int column;
  int color;
  std::string_view label;
};

class Console {
 public:
  Console(ConsoleMode mode, ByteSink& out, ScreenDevices devices = {});
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  /// Every cell blank in the current colours; cursor to row 1, column 1.
  void clearScreen();
  // The printing operations are inline for stream mode, which the runs use for every line;
  // screen mode changes the model out of line.

  /// Foreground 0..31 (16..31 blink); error 5 otherwise. The background is kept.
  void setColor(int foreground) {
    // The colour already set, as the runs set it for every line: nothing changes.
    if (foreground == model_->foreground()) return;
    putHeldCounts();  // in the colours they were shown in
    model_->setColor(foreground);
  }
  /// Foreground 0..31 and background 0..15; error 5 otherwise.
  void setColor(int foreground, int background) {
    putHeldCounts();
    model_->setColor(foreground, background);
  }
  /// Row 1..25, column 1..80; error 5 otherwise.
  void moveCursor(int row, int column) {
    putCountRun();
    model_->moveCursor(row, column);
    deferredCount_.noteCursorMoved();
  }
  /// The fit rule, then each byte shown in turn.
  void printText(std::string_view text) {
    if (stream_ != nullptr) {
      putCountRun();
      stream_->printText(text);
    } else {
      showText(text);
    }
  }
  /// Prints `text` as printText does, then a line end.
  void printLine(std::string_view text);
  /// Sign byte (blank or "-"), the digits, one blank; printed as printText prints a text.
  void printNumber(std::int64_t n) {
    NumberText number;
    const std::string_view text = number.of(n);
    // A sign byte, digits and a blank: nothing the stream treats specially.
    if (stream_ != nullptr) {
      putCountRun();
      stream_->printPlainText(text);
    } else {
      showText(text);
    }
  }
  /// Prints a count in one step, as printText(label), printNumber(n), printSpaces(1) and
  /// printText("") would, with n's text stepped in `text` from the count before. The label holds
  /// no byte below 32 and is followed by kPadBlock readable bytes. It lives in the console because
  /// both fast paths use the console's own state: stream mode copies the count into the stream's
  /// buffer as one record, screen mode defers it (DeferredCount), which only the console can do,
  /// as it sees every operation that changes or reads the cells. Always inline: the compiler
  /// leaves it out of line in a loop of many calls otherwise, and the call adds about a seventh to
  /// what a line count costs.
  [[gnu::always_inline]] void printCount(std::string_view label, NumberText& text, std::int64_t n) {
    // The text is made in each branch, which keeps fewer values alive across the test.
    if (stream_ != nullptr) {
      putCountRun();
      stream_->printCount(label, text.of(n));
    } else {
      showCount(label, text.of(n));
    }
  }
  /// The count of a run's line at its place: setColor(place.color) unless it is kColorAsSet,
  /// moveCursor(place.row, place.column), then printCount(place.label, text, n).
  ///
  /// Both modes gather the counts at one place that follow each other by one, up or down (a run
  /// of counts): the count that continues the run costs a compare and a store here. Nothing else
  /// changes the model or the stream between two counts of a run, so the model already stands as
  /// the count leaves it, and the run's counts are put before any other operation of the console.
  /// Stream mode makes their records later in one loop (ByteStream::printCounts), every
  /// kCountsPerPut counts. Screen mode gathers only the counts that it would defer one by one,
  /// those of one size before the next clock check, and puts them by deferring the last of them
  /// (the cells of the others are never drawn); the count at the check takes the full path.
  [[gnu::always_inline]] void printCountAt(const CountPlace& place, NumberText& text,
                                           std::int64_t n) {
    if (n == countRun_.next && &place == countRun_.place) {
      countRun_.next = n + countRun_.step;
      if (--countRun_.due == 0) putCountsDue();
      return;
    }
    openCountRun(place, text, n);
  }
  /// The most counts a run gathers before they are put: the stream's writes come at most this
  /// many counts after they would for counts put one by one.
  static constexpr int kCountsPerPut = 1024;
  /// Puts the counts of a run gathered so far. Every other operation of the console does so
  /// first; a pass calls it at its end too (RunScreen::endCounts), so that the standard output's
  /// writes come about where they would for counts printed one by one.
  void putCountRun() {
    if (countRun_.place != nullptr) closeCountRun();
  }
  /// Prints n modulo 80 blanks (none for negative n); no fit rule.
  void printSpaces(int n) {
    const int count = n < 0 ? 0 : n % ScreenModel::kColumns;
    if (stream_ != nullptr) {
      putCountRun();
      stream_->spaces(count);
    } else {
      showSpaces(count);
    }
  }

  /// Writes out what is pending: buffered stream bytes, or a terminal refresh.
  void flush();
  /// Forces the next refresh to redraw the whole screen (after raw bytes reached the terminal).
  void invalidate();
  /// The end of the run: a last refresh; the terminal cursor put at the console cursor and shown
  /// again, attributes reset. Safe to call more than once.
  void finish();

  /// The screen as shown so far, a deferred count included (which this puts into the model).
  const ScreenModel& screenNow();
  /// Stream mode: the printed bytes reach the output as they are.
  bool streamMode() const { return stream_ != nullptr; }

 private:
  struct Impl;
  // Screen mode: the fit rule, the bytes shown on the model, and a refresh when one is due.
  void showText(std::string_view text);
  void showSpaces(int count);
  // Screen mode's printCount: showText(label), showText(number), showSpaces(1), showText("").
  void showCount(std::string_view label, std::string_view number);
  // showCount once a count deferred before is put: deferred in turn, or its four operations one
  // after the other.
  [[gnu::noinline]] void showCountAfterDeferredOne(std::string_view label, std::string_view number);
  bool defersCount(std::string_view label, std::string_view number, std::size_t size) const;
  void showCountAcrossCheck(std::string_view label, std::string_view number);
  // Puts a deferred count into the model, before anything else changes or reads it.
  void putDeferredCount() {
    if (!deferredCount_.empty()) deferredCount_.putInto(*model_);
  }
  // Puts every count held back: a run's, then the deferred one (none in stream mode).
  void putHeldCounts() {
    putCountRun();
    putDeferredCount();
  }

  // A run of counts at one place, noted by printCountAt and put by the functions below; no run
  // is open while the place is null. `next` is the count that continues the run, `first` the
  // first one not put yet, and `due` how many more may be noted before they are put. The run is
  // closed before a count or a step could overflow.
  struct CountRun {
    const CountPlace* place = nullptr;
    std::int64_t next = 0;
    std::int64_t step = 1;
    std::int64_t first = 0;
    int due = 0;
    // How many counts were noted since the last put.
    std::int64_t gathered() const { return (next - first) * step; }
  };
  // The step of a run opened from n: -1 when n is one below the count before, +1 otherwise.
  std::int64_t stepFrom(std::int64_t n) const {
    return n == countRun_.next - countRun_.step - 1 ? -1 : 1;
  }
  // The run put, the place's colour set (unless it keeps the colour as set) and the cursor
  // moved there, as the calls a count at the place stands for begin.
  void moveToPlace(const CountPlace& place);
  // printCountAt for a count that does not continue the run: the run put, the count printed as
  // printCount does, and a run opened from it.
  void printCountOpeningRun(const CountPlace& place, std::int64_t n);
  [[gnu::noinline]] void openCountRun(const CountPlace& place, NumberText& text, std::int64_t n);
  // Screen mode's printCountOpeningRun: the count shown one by one, and a run opened from it
  // for as many of the counts that follow as would be deferred one by one.
  void showCountOpeningRun(const CountPlace& place, NumberText& text, std::int64_t n);
  // How many of the counts after n, each `step` from the one before and as long as n's text of
  // `digits` digits, a run at the place n was just shown at may take: those that the console
  // would defer one by one, and the one at the next clock check.
  int countsForRun(std::int64_t n, std::int64_t step, std::size_t digits) const;
  // Puts the counts gathered, and goes on with the run.
  [[gnu::noinline]] void putCountsDue();
  // Screen mode's putCountsDue.
  void showCountsDue();
  // Puts the counts gathered and closes the run.
  [[gnu::noinline]] void closeCountRun();
  // Screen mode's put of `count` counts of a run: the model, the deferred count, the operation
  // counter and the frames as the counts shown one by one leave them.
  void deferCountRun(const CountRun& run, std::int64_t count);
  // The counts of a run up to `last`, `count` of them, deferred as the last one.
  void deferCounts(const CountPlace& place, std::int64_t last, std::int64_t count);

  std::unique_ptr<Impl> impl_;
  ScreenModel* model_;  // the model in impl_
  ByteStream* stream_;  // the stream in impl_; null in screen mode
  CountRun countRun_;
  NumberText runText_;           // screen mode: the text of the counts at a place
  DeferredCount deferredCount_;  // screen mode only
};

}  // namespace kroma
