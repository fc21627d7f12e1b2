// The terminal side of screen mode: a renderer that keeps a front buffer of what the terminal
// shows and sends only the cells where the screen model differs, one write per frame, and the
// few terminal device calls the console needs (size, key wait, cursor and attribute codes).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/screen_model.h"

namespace kroma {

/// Terminal control sequences used around the frames.
namespace terminal_codes {
inline constexpr std::string_view kHideCursor = "\x1b[?25l";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";
inline constexpr std::string_view kResetAttributes = "\x1b[0m";
inline constexpr std::string_view kClearTerminal = "\x1b[H\x1b[2J";
}  // namespace terminal_codes

struct TerminalSize {
  int rows = ScreenModel::kRows;
  int columns = ScreenModel::kColumns;
  bool operator==(const TerminalSize&) const = default;
};

/// The size of the terminal on fd; 25x80 when fd is no terminal or does not say.
TerminalSize terminalSize(int fd);

/// Discards typed-ahead input on fd, then reads one byte with echo and line editing off and puts
/// the settings back. Returns the byte, or -1 at the end of the input. A terminating signal
/// during the wait throws SignalExit (after the settings are restored).
int waitForKey(int fd);

/// Brings a terminal up to date with a screen model, drawn at the terminal's top left.
class ScreenRenderer {
 public:
  explicit ScreenRenderer(ByteSink& out) : out_(out) {}

  /// Cells beyond this size are never written; a change of size redraws everything.
  void setSize(TerminalSize size);
  /// The next frame redraws every cell, as if the terminal showed something unknown.
  void invalidate() { frontValid_ = false; }
  /// Writes the cells that differ from the front buffer, and any bell, in one write.
  void render(const ScreenModel& model);
  /// A last frame, then the terminal cursor at the model's cursor, shown, attributes reset.
  /// Writes nothing when no frame was ever drawn, and nothing when called again.
  void finish(const ScreenModel& model);

 private:
  void beginFullFrame();
  void drawCell(int row, int column, const Cell& cell);
  void moveTerminalCursor(int row, int column);
  void appendNumber(int n);

  ByteSink& out_;
  TerminalSize size_;
  std::array<Cell, ScreenModel::kRows * ScreenModel::kColumns> front_{};
  bool frontValid_ = false;
  bool everDrawn_ = false;
  bool finished_ = false;
  bool clearPending_ = true;
  std::uint64_t drawnVersion_ = 0;
  std::uint64_t bellsSounded_ = 0;
  // What the terminal is known to hold while a frame is composed.
  int attributeSent_ = -1;
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
  std::string frame_;
};

}  // namespace kroma
