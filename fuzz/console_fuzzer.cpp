// The console under random operation sequences, in both modes at once. In screen mode the
// cursor and every cell stay in range, bad arguments raise error 5 and change nothing, and the
// terminal, fed every frame the renderer sends, shows exactly the screen model. In stream mode
// the bytes are those of a plain reference of the stream rules (fit rule, line ends as CR LF,
// the stream column), so no LF or CR ever goes out alone.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "console/console.h"
#include "console/screen_model.h"
#include "support/byte_reader.h"
#include "support/fuzz_check.h"
#include "tests/console/console_test_support.h"

namespace {

using kroma::Console;
using kroma::ConsoleMode;
using kroma::ScreenModel;
using kroma::fuzzing::ByteReader;

/// The stream rules written out plainly: what the stream mode must send for each operation.
class ReferenceStream {
 public:
  std::string bytes;

  void text(std::string_view t) {
    std::int64_t length = static_cast<std::int64_t>(t.size());
    bool fits = length < 256 && column_ <= 81 && length <= 81 - column_;
    if (!fits && column_ > 1) lineEnd();
    for (char c : t) show(c);
  }
  void line(std::string_view t) {
    text(t);
    lineEnd();
  }
  void spaces(int n) {
    for (int k = n < 0 ? 0 : n % 80; k > 0; --k) show(' ');
  }

 private:
  void lineEnd() {
    bytes += "\r\n";
    column_ = 1;
  }
  void show(char c) {
    if (c == '\n' || c == '\r') return lineEnd();
    bytes += c;
    if (c == '\v' || c == '\f')
      column_ = 1;
    else if (c == '\t')
      column_ = 1 + (column_ + 8) / 8 * 8;
    else
      ++column_;
  }
  std::int64_t column_ = 1;
};

std::string numberText(std::int64_t n) {
  std::string digits = std::to_string(n);
  if (n >= 0) digits.insert(digits.begin(), ' ');
  return digits + ' ';
}

void checkModel(const ScreenModel& model) {
  FUZZ_CHECK(model.cursorRow() >= 1 && model.cursorRow() <= ScreenModel::kRows);
  FUZZ_CHECK(model.cursorColumn() >= 1 && model.cursorColumn() <= ScreenModel::kColumns + 1);
  FUZZ_CHECK(model.foreground() >= 0 && model.foreground() <= 31);
  FUZZ_CHECK(model.background() >= 0 && model.background() <= 15);
}

struct State {
  int row, column, foreground, background;
  bool operator==(const State&) const = default;
};
State stateOf(const ScreenModel& m) {
  return {m.cursorRow(), m.cursorColumn(), m.foreground(), m.background()};
}

/// Runs one operation on both consoles; false when it raised error 5 (in both alike).
template <typename Operation>
bool onBoth(Console& screen, Console& stream, Operation operation) {
  State before = stateOf(screen.screenNow());
  int screenError = 0, streamError = 0;
  try {
    operation(screen);
  } catch (const kroma::KromaError& error) {
    screenError = error.number();
  }
  try {
    operation(stream);
  } catch (const kroma::KromaError& error) {
    streamError = error.number();
  }
  FUZZ_CHECK(screenError == streamError);
  FUZZ_CHECK(screenError == 0 || screenError == 5);
  if (screenError != 0) FUZZ_CHECK(stateOf(screen.screenNow()) == before);
  return screenError == 0;
}

std::string_view someText(ByteReader& in) {
  unsigned length = in.byte();
  if (length >= 200) length = (length - 200) * 8;  // up to 440 bytes: past every row and fit
  return in.text(length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader in(data, size);
  kroma::testing::MemorySink screenBytes, streamBytes;
  kroma::testing::FakeTerminal terminal(ScreenModel::kRows, ScreenModel::kColumns);
  ReferenceStream reference;
  {
    Console screen(ConsoleMode::kScreen, screenBytes);
    Console stream(ConsoleMode::kStream, streamBytes);
    std::size_t fed = 0;
    auto present = [&] {
      screen.flush();
      terminal.feed(std::string_view(screenBytes.bytes()).substr(fed));
      fed = screenBytes.bytes().size();
      FUZZ_CHECK(terminal.outsideWrites == 0);
      FUZZ_CHECK(kroma::testing::differences(terminal, screen.screenNow()).empty());
    };
    for (int operations = 0; !in.empty() && operations < 2000; ++operations) {
      switch (in.byte() % 9) {
        case 0:
          onBoth(screen, stream, [](Console& c) { c.clearScreen(); });
          break;
        case 1: {
          int foreground = static_cast<int>(in.integer(2));
          onBoth(screen, stream, [&](Console& c) { c.setColor(foreground); });
          break;
        }
        case 2: {
          int foreground = static_cast<int>(in.integer(1));
          int background = static_cast<int>(in.integer(2));
          onBoth(screen, stream, [&](Console& c) { c.setColor(foreground, background); });
          break;
        }
        case 3: {
          int row = static_cast<int>(in.integer(1));
          int column = static_cast<int>(in.integer(2));
          onBoth(screen, stream, [&](Console& c) { c.moveCursor(row, column); });
          break;
        }
        case 4: {
          std::string_view text = someText(in);
          FUZZ_CHECK(onBoth(screen, stream, [&](Console& c) { c.printText(text); }));
          reference.text(text);
          break;
        }
        case 5: {
          std::string_view text = someText(in);
          FUZZ_CHECK(onBoth(screen, stream, [&](Console& c) { c.printLine(text); }));
          reference.line(text);
          break;
        }
        case 6: {
          std::int64_t n = in.integer(static_cast<int>(in.byte() % 8) + 1);
          FUZZ_CHECK(onBoth(screen, stream, [&](Console& c) { c.printNumber(n); }));
          reference.text(numberText(n));
          break;
        }
        case 7: {
          int n = static_cast<int>(in.integer(2));
          FUZZ_CHECK(onBoth(screen, stream, [&](Console& c) { c.printSpaces(n); }));
          reference.spaces(n);
          break;
        }
        default:
          present();
          break;
      }
      checkModel(screen.screenNow());
    }
    present();
    screen.finish();
    stream.finish();
    terminal.feed(std::string_view(screenBytes.bytes()).substr(fed));
    if (!screenBytes.bytes().empty()) {
      FUZZ_CHECK(terminal.cursorVisible);
      FUZZ_CHECK(terminal.pen.foreground == -1 && terminal.pen.background == -1);
    }
  }
  FUZZ_CHECK(streamBytes.bytes() == reference.bytes);
  return 0;
}
