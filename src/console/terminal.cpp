#include "console/terminal.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/signals.h"
#include "console/cp437.h"

namespace kroma {
namespace {

// Console colour numbers run black, blue, green, cyan, red, magenta, brown, white; the SGR
// colour numbers run black, red, green, yellow, blue, magenta, cyan, white.
constexpr std::array<int, 8> kSgrColor = {0, 4, 2, 6, 1, 5, 3, 7};

// Puts the saved terminal settings back when the key wait ends, by a key or by a signal; while
// it waits, a stop puts them back for the shell and the continue changes them again.
class TerminalSettingsGuard {
 public:
  TerminalSettingsGuard(int fd, const termios& saved, const termios& changed)
      : fd_(fd), saved_(saved) {
    noteTerminalSettings(fd, saved, changed);
  }
  ~TerminalSettingsGuard() {
    forgetTerminalSettings();
    tcsetattr(fd_, TCSANOW, &saved_);
  }
  TerminalSettingsGuard(const TerminalSettingsGuard&) = delete;
  TerminalSettingsGuard& operator=(const TerminalSettingsGuard&) = delete;

 private:
  int fd_;
  termios saved_;
};

int readOneByte(int fd) {
  for (;;) {
    unsigned char b = 0;
    // Also a signal that came before the wait began, or comes just before the read.
    ssize_t n = callUnlessSignalled([&] { return ::read(fd, &b, 1); });
    if (n == 1) return b;
    if (n == 0) return -1;
    if (errno != EINTR) return -1;
    throwIfSignalled();
  }
}

}  // namespace

TerminalSize terminalSize(int fd) {
  winsize window{};
  if (ioctl(fd, TIOCGWINSZ, &window) != 0 || window.ws_row == 0 || window.ws_col == 0) {
    return TerminalSize{};
  }
  return TerminalSize{window.ws_row, window.ws_col};
}

int waitForKey(int fd) {
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) return readOneByte(fd);
  termios keyMode = saved;
  keyMode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  keyMode.c_cc[VMIN] = 1;
  keyMode.c_cc[VTIME] = 0;
  TerminalSettingsGuard restore(fd, saved, keyMode);
  // TCSAFLUSH drops whatever was typed before the prompt.
  tcsetattr(fd, TCSAFLUSH, &keyMode);
  return readOneByte(fd);
}

void ScreenRenderer::setSize(TerminalSize size) {
  if (size.rows < 1 || size.columns < 1) size = TerminalSize{};
  if (size == size_) return;
  size_ = size;
  frontValid_ = false;
  clearPending_ = true;
}

void ScreenRenderer::render(const ScreenModel& model) {
  if (frontValid_ && model.version() == drawnVersion_ && model.bellCount() == bellsSounded_) {
    return;
  }
  frame_.clear();
  cursorRow_ = 0;  // unknown until the first move of the frame
  if (!frontValid_) beginFullFrame();
  const int rows = std::min(size_.rows, ScreenModel::kRows);
  const int columns = std::min(size_.columns, ScreenModel::kColumns);
  for (int row = 1; row <= rows; ++row) {
    Cell* front = &front_[(row - 1) * ScreenModel::kColumns];
    for (int column = 1; column <= columns; ++column) {
      const Cell& cell = model.cell(row, column);
      if (frontValid_ && front[column - 1] == cell) continue;
      drawCell(row, column, cell);
      front[column - 1] = cell;
    }
  }
  // Bells that sounded within one frame ring once.
  if (model.bellCount() != bellsSounded_) frame_ += '\a';
  frontValid_ = true;
  everDrawn_ = true;
  drawnVersion_ = model.version();
  bellsSounded_ = model.bellCount();
  if (!frame_.empty()) out_.write(frame_);
}

void ScreenRenderer::finish(const ScreenModel& model) {
  if (finished_) return;
  finished_ = true;
  if (!everDrawn_ && model.version() == 0) return;
  render(model);
  frame_.clear();
  const int rows = std::min(size_.rows, ScreenModel::kRows);
  const int columns = std::min(size_.columns, ScreenModel::kColumns);
  moveTerminalCursor(std::min(model.cursorRow(), rows), std::min(model.cursorColumn(), columns));
  frame_ += terminal_codes::kShowCursor;
  frame_ += terminal_codes::kResetAttributes;
  out_.write(frame_);
}

void ScreenRenderer::beginFullFrame() {
  // The first frame, and the first after a change of size, blanks the whole terminal so nothing
  // of what it showed before stands beside or below the screen.
  if (clearPending_) {
    frame_ += terminal_codes::kResetAttributes;
    frame_ += terminal_codes::kClearTerminal;
    clearPending_ = false;
  }
  frame_ += terminal_codes::kHideCursor;
  attributeSent_ = -1;
}

void ScreenRenderer::drawCell(int row, int column, const Cell& cell) {
  if (row != cursorRow_ || column != cursorColumn_) moveTerminalCursor(row, column);
  if (cell.attribute != attributeSent_) {
    frame_ += "\x1b[0;";
    if (cell.blink()) frame_ += "5;";
    const int foreground = cell.foreground();
    appendNumber((foreground < 8 ? 30 : 90) + kSgrColor[foreground & 7]);
    frame_ += ';';
    appendNumber(40 + kSgrColor[cell.background()]);
    frame_ += 'm';
    attributeSent_ = cell.attribute;
  }
  frame_ += cp437Glyph(cell.byte);
  // After the last column the terminal's cursor waits to wrap; and the picture glyphs of the
  // control bytes are drawn two cells wide by some terminals. In both cases the next cell gets
  // an explicit move.
  const bool narrowGlyph = cell.byte >= 32 && cell.byte != 127;
  if (narrowGlyph && column < size_.columns) {
    cursorColumn_ = column + 1;
  } else {
    cursorRow_ = 0;
  }
}

void ScreenRenderer::moveTerminalCursor(int row, int column) {
  frame_ += "\x1b[";
  appendNumber(row);
  frame_ += ';';
  appendNumber(column);
  frame_ += 'H';
  cursorRow_ = row;
  cursorColumn_ = column;
}

void ScreenRenderer::appendNumber(int n) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (count > 0) frame_ += digits[--count];
}

}  // namespace kroma
