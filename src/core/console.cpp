#include "core/console.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iterator>
#include <string>

#include "core/byte_words.h"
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

// The bytes that stream mode does not pass through as they are: line breaks become CR LF, and
// tabs, vertical tabs and form feeds move the stream column in their own way.
constexpr std::array<bool, 256> kStreamSpecial = [] {
  std::array<bool, 256> table{};
  for (char c : {'\t', '\n', '\v', '\f', '\r'}) table[static_cast<unsigned char>(c)] = true;
  return table;
}();

bool holdsStreamSpecial(std::string_view text) {
  for (char c : text)
    if (kStreamSpecial[static_cast<unsigned char>(c)]) return true;
  return false;
}

// Whether every byte of text goes out as it is. Every special byte lies below 14, so words
// without such a byte are passed over whole.
bool isPlainStreamText(std::string_view text) {
  while (text.size() >= byte_words::kWordSize) {
    if (byte_words::holdsByteBelow(byte_words::load(text.data()), '\r' + 1))
      return !holdsStreamSpecial(text);
    text.remove_prefix(byte_words::kWordSize);
  }
  return !holdsStreamSpecial(text);
}

// The number text: the sign byte, the digits and one blank; at most 21 bytes for a 64-bit
// number. The runs print counts that go up or down by one, so the text of the last number is
// kept and stepped digit by digit; any other number is formatted afresh. Both give the same text.
class NumberText {
 public:
  std::string_view of(std::int64_t n) {
    if (valid_ && value_ >= 0 && n >= 0) {
      if (n - value_ == 1) return stepUp(n);
      if (value_ - n == 1) return stepDown(n);
      if (n == value_) return text();
    }
    return format(n);
  }

 private:
  std::string_view text() const {
    return std::string_view(begin_, static_cast<std::size_t>(std::end(buffer_) - begin_));
  }
  // The digits run from just behind the sign byte to just before the trailing blank.
  char* lastDigit() { return std::end(buffer_) - 2; }

  std::string_view format(std::int64_t n) {
    char* p = std::end(buffer_);
    *--p = ' ';
    std::uint64_t magnitude =
        n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    do {
      *--p = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    *--p = n < 0 ? '-' : ' ';
    begin_ = p;
    value_ = n;
    valid_ = true;
    return text();
  }

  std::string_view stepUp(std::int64_t n) {
    char* digit = lastDigit();
    while (digit != begin_ && *digit == '9') *digit-- = '0';
    if (digit == begin_) {  // all nines: one more digit, where the sign byte stood
      *digit = '1';
      *--begin_ = ' ';
    } else {
      ++*digit;
    }
    value_ = n;
    return text();
  }

  std::string_view stepDown(std::int64_t n) {
    char* digit = lastDigit();
    while (*digit == '0') *digit-- = '9';  // value_ > 0, so a digit above 0 stands further left
    --*digit;
    // No leading zero: 10 becomes 9, not 09 (0 itself keeps its one digit).
    if (digit == begin_ + 1 && *digit == '0' && digit != lastDigit()) *++begin_ = ' ';
    value_ = n;
    return text();
  }

  char buffer_[24];
  char* begin_ = std::end(buffer_);
  std::int64_t value_ = 0;
  bool valid_ = false;
};

// Stream mode: the printed bytes gathered in a buffer of fixed size, and the stream column.
class ByteStream {
 public:
  explicit ByteStream(ByteSink& out)
      : out_(out), buffer_(std::make_unique<char[]>(kStreamBufferSize)) {}

  /// The fit rule, then the bytes of text.
  void printText(std::string_view text) {
    makeRoomFor(text);
    // Without a byte of its own kind every byte goes out as it is and moves the column by one:
    // the same bytes and column as byte by byte, in one copy.
    if (isPlainStreamText(text)) {
      putPlain(text);
    } else {
      for (char c : text) putByte(c);
    }
  }

  /// printText for a text known to hold no special byte, such as a number text.
  void printPlainText(std::string_view text) {
    makeRoomFor(text);
    putPlain(text);
  }

  void lineEnd() {
    makeRoom(2);
    buffer_[fill_++] = '\r';
    buffer_[fill_++] = '\n';
    column_ = 1;
  }

  void spaces(int count) {
    makeRoom(static_cast<std::size_t>(count));
    std::memset(buffer_.get() + fill_, ' ', static_cast<std::size_t>(count));
    fill_ += static_cast<std::size_t>(count);
    column_ += count;
  }

  void writeOut() {
    if (fill_ == 0) return;
    out_.write(std::string_view(buffer_.get(), fill_));
    fill_ = 0;
  }

 private:
  // The fit rule: a line end first when the text does not fit behind the stream column.
  void makeRoomFor(std::string_view text) {
    if (!ScreenModel::fitsAt(column_, static_cast<std::int64_t>(text.size())) && column_ > 1)
      lineEnd();
  }

  // Room for `count` more bytes (at most the buffer size), writing out what is gathered first.
  void makeRoom(std::size_t count) {
    if (kStreamBufferSize - fill_ < count) writeOut();
  }

  void putPlain(std::string_view text) {
    column_ += static_cast<std::int64_t>(text.size());
    while (!text.empty()) {
      makeRoom(std::min(text.size(), kStreamBufferSize));
      const std::size_t count = std::min(text.size(), kStreamBufferSize - fill_);
      std::memcpy(buffer_.get() + fill_, text.data(), count);
      fill_ += count;
      text.remove_prefix(count);
    }
  }

  void putByte(char c) {
    switch (c) {
      case '\n':
      case '\r':
        lineEnd();
        return;
      case '\v':
      case '\f':
        column_ = 1;
        break;
      case '\t':
        column_ = 1 + (column_ + 8) / 8 * 8;
        break;
      default:
        ++column_;
        break;
    }
    makeRoom(1);
    buffer_[fill_++] = c;
  }

  ByteSink& out_;
  std::unique_ptr<char[]> buffer_;
  std::size_t fill_ = 0;
  std::int64_t column_ = 1;
};

int spaceCount(int n) {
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
    if (mode == ConsoleMode::kStream) stream = std::make_unique<ByteStream>(out);
  }

  // Screen mode: counts the operation and refreshes the terminal when a frame is due.
  void tick() {
    if (++operationsSinceCheck < kOperationsPerClockCheck) return;
    operationsSinceCheck = 0;
    if (Clock::now() >= nextFrame) refresh();
  }

  void refresh() {
    if (terminalFd >= 0) renderer.setSize(terminalSize(terminalFd));
    renderer.render(model);
    nextFrame = Clock::now() + kFrameInterval;
  }

  void print(std::string_view text) {
    if (stream) {
      stream->printText(text);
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
  std::unique_ptr<ByteStream> stream;  // stream mode only
  NumberText numberText;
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
  if (impl_->stream) {
    impl_->stream->lineEnd();
  } else {
    impl_->model.lineEnd();
  }
}

void Console::printNumber(std::int64_t n) {
  const std::string_view text = impl_->numberText.of(n);
  // A sign byte, digits and a blank: nothing the stream treats specially.
  if (impl_->stream) {
    impl_->stream->printPlainText(text);
  } else {
    impl_->print(text);
  }
}

void Console::printSpaces(int n) {
  const int count = spaceCount(n);
  if (impl_->stream) {
    impl_->stream->spaces(count);
    return;
  }
  // Blanks are no control bytes: showing them together is showing them one after another.
  static constexpr std::string_view kBlanks = std::string_view(
      "                                                                                ",
      ScreenModel::kColumns);
  impl_->model.showBytes(kBlanks.substr(0, static_cast<std::size_t>(count)));
  impl_->tick();
}

void Console::flush() {
  if (impl_->stream) {
    impl_->stream->writeOut();
  } else {
    impl_->refresh();
  }
}

void Console::invalidate() {
  impl_->renderer.invalidate();
}

void Console::finish() {
  if (impl_->stream) {
    impl_->stream->writeOut();
    return;
  }
  if (impl_->terminalFd >= 0) impl_->renderer.setSize(terminalSize(impl_->terminalFd));
  impl_->renderer.finish(impl_->model);
}

int Console::waitForKey(int inputFd) {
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
