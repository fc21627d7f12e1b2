#include "app/console_bridge.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "support/memory_sink.h"

namespace kroma {
namespace {

using testing_support::MemorySink;

TEST(ConsoleBridge, ScreenDeviceLinesEndOnceAtEachLineEnd) {
  MemorySink sink;
  Console console(ConsoleMode::kStream, sink);
  ConsoleBridge bridge(console, sink);
  // Blocks of a buffered device can split a CR LF pair.
  bridge.showOnScreen("ab\r");
  bridge.showOnScreen("\ncd\r\n\r\nef");
  console.flush();
  EXPECT_EQ(sink.bytes(), "ab\r\ncd\r\n\r\nef");
}

TEST(ConsoleBridge, ConsoleDeviceBytesFollowWhatTheConsoleAlreadyPrinted) {
  MemorySink sink;
  Console console(ConsoleMode::kStream, sink);
  ConsoleBridge bridge(console, sink);
  console.printText("shown");
  bridge.writeRawOutput("raw\x1b[0m\r\n");
  console.printText("after");
  console.flush();
  EXPECT_EQ(sink.bytes(), "shownraw\x1b[0m\r\nafter");
}

// Keeps the console's own bytes, and refuses checked writes as a pipe without a reader does.
class ClosedPipeSink : public MemorySink {
 public:
  bool writeChecked(std::string_view) override {
    errno = EPIPE;
    return false;
  }
};

TEST(ConsoleBridge, ConsoleDeviceReportsBytesThatStandardOutputRefused) {
  ClosedPipeSink sink;
  Console console(ConsoleMode::kStream, sink);
  ConsoleBridge bridge(console, sink);
  console.printText("shown");
  errno = 0;
  EXPECT_FALSE(bridge.writeRawOutput("raw\r\n"));
  EXPECT_EQ(errno, EPIPE);
  // The console's own text went out first, the unchecked way.
  EXPECT_EQ(sink.bytes(), "shown");
}

}  // namespace
}  // namespace kroma
