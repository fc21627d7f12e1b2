/*
 * Turns print, colour and cursor calls into bytes for a sink, in one of two modes chosen at
 * construction. In stream mode text gathers in a buffer with its own column count and goes out
 * when the buffer has filled, or on flush or finish. In screen mode it changes the model at once,
 * while tick lets the renderer send the differences only now and then, so the last changes may
 * wait for flush or finish.
 */
#include "core/console.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "core/screen_model.h"
#include "core/signals.h"
#include "core/terminal.h"

namespace kroma {
namespace {

using Clock = std::chrono::steady_clock;

// Stream bytes are gathered up to this size before they are written.
constexpr std::size_t kStreamBufferSize = 64 * 1024;
// Screen mode looks at the clock only every this many operations, so an operation costs
// little more than its change to the model.
constexpr int kOperationsPerClockCheck = 64;
constexpr auto kFrameInterval = std::chrono::milliseconds(33);

// The sign byte, the digits and one blank; at most 21 bytes for a 64-bit number.
std::string_view numberText(std::int64_t n, char (&buffer)[24]) {
  // Filled from the end backwards, as the digits come out lowest first: -42 gives "-42 " and 7
  // gives " 7 ". The view points into the caller's buffer and must not outlive it.
  char* end = buffer + sizeof buffer;
  char* p = end;
  *--p = ' ';
  // Negated as unsigned, because the lowest 64-bit number has no positive counterpart in the
  // signed type.
  std::uint64_t magnitude =
      n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  *--p = n < 0 ? '-' : ' ';
  return std::string_view(p, static_cast<std::size_t>(end - p));
}

int spaceCount(int n) {
  // Whole rows drop out: 80 gives 0 and 85 gives 5, so the result stays within 0..79.
  return n < 0 ? 0 : n % ScreenModel::kColumns;
}

int terminalFdOf(ByteSink& out) {
  auto* fdSink = dynamic_cast<FdSink*>(&out);
  return fdSink != nullptr && isatty(fdSink->fd()) ? fdSink->fd() : -1;
}

}  // namespace

void FdSink::write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR && pendingSignal() == 0) {
      // Interrupted before a byte went out, with no signal pending: the same bytes are tried
      // again.
      continue;
    } else {
      return;  // a closed pipe, a full disk, or a signal while blocked: the rest is dropped
    }
  }
}

ConsoleMode consoleModeFor(int fd) {
  return isatty(fd) ? ConsoleMode::kScreen : ConsoleMode::kStream;
}

struct Console::Impl {
  Impl(ConsoleMode mode, ByteSink& out)
      : mode(mode), out(out), renderer(out), terminalFd(terminalFdOf(out)) {
    if (mode == ConsoleMode::kStream) streamBuffer.reserve(kStreamBufferSize);
  }

  // Screen mode: counts the operation and refreshes the terminal when a frame is due.
  void tick() {
    // The first 63 operations return here without reading the clock; the 64th may draw.
    if (++operationsSinceCheck < kOperationsPerClockCheck) return;
    operationsSinceCheck = 0;
    if (Clock::now() >= nextFrame) refresh();
  }

  void refresh() {
    // Asked anew before each frame, so a resized terminal is redrawn in full by the next one.
    if (terminalFd >= 0) renderer.setSize(terminalSize(terminalFd));
    renderer.render(model);
    nextFrame = Clock::now() + kFrameInterval;
  }

  void writeStream() {
    if (streamBuffer.empty()) return;
    out.write(streamBuffer);
    streamBuffer.clear();
  }

  void streamText(std::string_view text) {
    // From column 75 a text of 6 bytes stays on the line and one of 7 starts a new one. At column
    // 1 a line end would gain nothing, so a long text just runs on.
    if (!ScreenModel::fitsAt(streamColumn, static_cast<std::int64_t>(text.size())) &&
        streamColumn > 1) {
      streamLineEnd();
    }
    for (char c : text) streamByte(c);
    if (streamBuffer.size() >= kStreamBufferSize) writeStream();
  }

  void streamByte(char c) {
    switch (c) {
      case '\n':
      // Either byte ends a line by itself, so a CR LF pair in the text gives two line ends.
      case '\r':
        streamLineEnd();
        break;
      case '\v':
      case '\f':
        streamBuffer += c;
        streamColumn = 1;
        break;
      case '\t':
        streamBuffer += c;
        streamColumn = 1 + (streamColumn + 8) / 8 * 8;
        break;
      default:
        streamBuffer += c;
        ++streamColumn;
        break;
    }
  }

  void streamLineEnd() {
    streamBuffer += "\r\n";
    streamColumn = 1;
  }

  void print(std::string_view text) {
    if (mode == ConsoleMode::kStream) {
      streamText(text);
      return;
    }
    model.makeRoomFor(static_cast<std::int64_t>(text.size()));
    model.showBytes(text);
    tick();
  }

  ConsoleMode mode;
  ByteSink& out;
  ScreenModel model;
  ScreenRenderer renderer;
  int terminalFd;
  int operationsSinceCheck = 0;
  Clock::time_point nextFrame{};
  std::string streamBuffer;
  std::int64_t streamColumn = 1;
};

Console::Console(ConsoleMode mode, ByteSink& out) : impl_(std::make_unique<Impl>(mode, out)) {}

Console::~Console() {
  try {
    finish();
  } catch (...) {
    // Nothing can be reported from here; the output was best effort.
  }
}

ConsoleMode Console::mode() const {
  return impl_->mode;
}

void Console::clearScreen() {
  // In stream mode only the model is blanked; the stream column and the gathered bytes stay.
  impl_->model.clear();
  if (impl_->mode == ConsoleMode::kScreen) impl_->tick();
}

void Console::setColor(int foreground) {
  impl_->model.setColor(foreground);
}

void Console::setColor(int foreground, int background) {
  impl_->model.setColor(foreground, background);
}

void Console::moveCursor(int row, int column) {
  impl_->model.moveCursor(row, column);
}

void Console::printText(std::string_view text) {
  impl_->print(text);
}

void Console::printLine(std::string_view text) {
  impl_->print(text);
  if (impl_->mode == ConsoleMode::kStream) {
    impl_->streamLineEnd();
  } else {
    impl_->model.lineEnd();
  }
}

void Console::printNumber(std::int64_t n) {
  char buffer[24];
  // Printed as one text, so the fit rule moves sign, digits and blank together.
  impl_->print(numberText(n, buffer));
}

void Console::printSpaces(int n) {
  const int count = spaceCount(n);
  if (impl_->mode == ConsoleMode::kStream) {
    // No fit rule here: the blanks stay on the line even when the column passes 80.
    impl_->streamBuffer.append(static_cast<std::size_t>(count), ' ');
    impl_->streamColumn += count;
    if (impl_->streamBuffer.size() >= kStreamBufferSize) impl_->writeStream();
    return;
  }
  for (int i = 0; i < count; ++i) impl_->model.showByte(' ');
  impl_->tick();
}

void Console::flush() {
  if (impl_->mode == ConsoleMode::kStream) {
    impl_->writeStream();
  } else {
    impl_->refresh();
  }
}

void Console::invalidate() {
  impl_->renderer.invalidate();
}

void Console::finish() {
  if (impl_->mode == ConsoleMode::kStream) {
    impl_->writeStream();
    return;
  }
  // The size comes first, since the last frame and the final cursor position are cut to it.
  if (impl_->terminalFd >= 0) impl_->renderer.setSize(terminalSize(impl_->terminalFd));
  impl_->renderer.finish(impl_->model);
}

int Console::waitForKey(int inputFd) {
  // Brings out pending output, such as a prompt, before the wait blocks.
  flush();
  return kroma::waitForKey(inputFd);
}

const ScreenModel& Console::screen() const {
  return impl_->model;
}
int Console::foreground() const {
  return impl_->model.foreground();
}
int Console::background() const {
  return impl_->model.background();
}

}  // namespace kroma
