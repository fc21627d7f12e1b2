// The console: an 80x25 text screen with 16 colours, a cursor with deferred wrap and a
// scrolling window of rows 1..24. In screen mode the terminal is brought up to date from the
// model; in stream mode the printed bytes go to the output as a plain byte stream.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace kroma {

/// Where console bytes go; written in whole frames or blocks, never byte by byte.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write(std::string_view bytes) = 0;
};

/// Writes to a file descriptor; bytes that cannot be written are dropped without a report.
class FdSink : public ByteSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  void write(std::string_view bytes) override;
  int fd() const { return fd_; }

 private:
  int fd_;
};

enum class ConsoleMode { kScreen, kStream };

/// Screen mode when fd is a terminal, stream mode otherwise.
ConsoleMode consoleModeFor(int fd);

class ScreenModel;

class Console {
 public:
  Console(ConsoleMode mode, ByteSink& out);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  ConsoleMode mode() const;

  /// Every cell blank in the current colours; cursor to row 1, column 1.
  void clearScreen();
  /// Foreground 0..31 (16..31 blink); error 5 otherwise. The background is kept.
  void setColor(int foreground);
  /// Foreground 0..31 and background 0..15; error 5 otherwise.
  void setColor(int foreground, int background);
  /// Row 1..25, column 1..80; error 5 otherwise.
  void moveCursor(int row, int column);
  /// The fit rule, then each byte shown in turn.
  void printText(std::string_view text);
  /// printText, then a line end.
  void printLine(std::string_view text);
  /// Sign byte (blank or "-"), the digits, one blank; printed as printText prints a text.
  void printNumber(std::int64_t n);
  /// n modulo 80 blanks (none for negative n); no fit rule.
  void printSpaces(int n);

  /// Writes out what is pending: buffered stream bytes, or a terminal refresh.
  void flush();
  /// Forces the next refresh to redraw the whole screen (after raw bytes reached the terminal).
  void invalidate();
  /// The end of the run: a last refresh; the terminal cursor put at the console cursor and shown
  /// again, attributes reset. Safe to call more than once.
  void finish();
  /// Brings the output up to date, then waits for one key on inputFd (see kroma::waitForKey).
  int waitForKey(int inputFd);

  /// The screen state, for tests and for the renderer.
  const ScreenModel& screen() const;
  int foreground() const;
  int background() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kroma
