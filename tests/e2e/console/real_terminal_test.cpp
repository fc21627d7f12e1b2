// The console on a real terminal: the demo program draws its screen in tmux at several sizes,
// and the pane shows what the screen model holds, with its colours and the cursor where the
// console left it; a key typed during the key wait is read, one typed ahead of it dropped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "console/console.h"
#include "console/console_test_support.h"
#include "console_demo_screen.h"
#include "support/child_process.h"
#include "support/tmux_session.h"

namespace kroma {
namespace {

using testing_support::shellOutput;
using testing_support::shellQuoted;

using testing::differences;
using testing::FakeTerminal;
using testing::MemorySink;
using testing::sgrBackground;
using testing::sgrForeground;

struct SizeCase {
  int rows, columns;
};

void PrintTo(const SizeCase& size, std::ostream* out) {
  *out << size.rows << "x" << size.columns;
}

bool haveTmux() {
  return testing_support::runProcess({"/bin/sh", "-c", "command -v tmux >/dev/null 2>&1"}).status ==
         0;
}

bool waitForFile(const std::string& path) {
  for (int i = 0; i < 1000; ++i) {
    if (access(path.c_str(), F_OK) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Reads `tmux capture-pane -p -e -N` output into a fake terminal of the same size, by feeding
// it row by row (the capture carries its colours from one row into the next).
FakeTerminal parseCapture(const std::string& capture, int rows, int columns) {
  FakeTerminal terminal(rows, columns);
  std::istringstream lines(capture);
  std::string line;
  std::string stream;
  for (int row = 1; row <= rows && std::getline(lines, line); ++row) {
    stream += "\x1b[" + std::to_string(row) + ";1H" + line;
  }
  terminal.feed(stream);
  return terminal;
}

class RealTerminalTest : public ::testing::TestWithParam<SizeCase> {
 protected:
  void SetUp() override {
    if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
    dir_ = std::filesystem::temp_directory_path() /
           ("kroma_console_" + std::to_string(getpid()) + "_" + std::to_string(GetParam().columns));
    std::filesystem::create_directories(dir_);
    socket_ = "kroma_test_" + std::to_string(getpid()) + "_" + std::to_string(GetParam().rows) +
              "x" + std::to_string(GetParam().columns);
  }
  void TearDown() override {
    if (!socket_.empty()) shellOutput(tmux("kill-server") + " 2>/dev/null");
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  std::string tmux(const std::string& arguments) const {
    return "tmux -u -L " + socket_ + " -f /dev/null " + arguments;
  }

  std::filesystem::path dir_;
  std::string socket_;
};

TEST_P(RealTerminalTest, ShowsTheScreenWithColoursAndLeavesTheCursorAtTheConsoleCursor) {
  const SizeCase& size = GetParam();
  const std::string prefix = (dir_ / "demo").string();
  const std::string program = KROMA_CONSOLE_DEMO;
  shellOutput(tmux("new-session -d -x " + std::to_string(size.columns) + " -y " +
                   std::to_string(size.rows) + " " +
                   shellQuoted(shellQuoted(program) + " " + shellQuoted(prefix))));
  ASSERT_TRUE(waitForFile(prefix + ".drawn")) << "the demo program did not draw its screen";

  const std::string capture = shellOutput(tmux("capture-pane -p -e -N"));
  const std::string cursor =
      shellOutput(tmux("display -p '#{cursor_x} #{cursor_y} #{cursor_flag}'"));

  MemorySink sink;
  Console expected(ConsoleMode::kScreen, sink);
  testing::drawDemoScreen(expected);
  const FakeTerminal shown = parseCapture(capture, size.rows, size.columns);
  EXPECT_EQ(differences(shown, expected.screenNow()), "") << capture;
  // A few cells checked by hand: the frame corner, the escape glyph, blink, row 25.
  EXPECT_EQ(shown.cell(1, 5).glyph, "←");
  EXPECT_EQ(shown.cell(1, 5).foreground, sgrForeground(15));
  EXPECT_EQ(shown.cell(1, 5).background, sgrBackground(4));
  if (size.columns >= 80) {
    EXPECT_EQ(shown.cell(25, 77).glyph, "o");
  }
  if (size.rows >= 25) {
    EXPECT_EQ(shown.cell(25, 70).foreground, sgrForeground(10));
  }
  const int cursorColumn = std::min(33, size.columns) - 1;
  const int cursorRow = std::min(18, size.rows) - 1;
  EXPECT_EQ(cursor, std::to_string(cursorColumn) + " " + std::to_string(cursorRow) + " 1\n");

  // A key typed ahead of the wait is dropped; the key typed during it is read.
  shellOutput(tmux("send-keys a"));
  std::ofstream(prefix + ".go") << "";
  const std::string keyPath = prefix + ".key";
  for (int i = 0; i < 200 && access(keyPath.c_str(), F_OK) != 0; ++i) {
    shellOutput(tmux("send-keys q"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(waitForFile(keyPath)) << "the demo program read no key";
  std::ifstream keyFile(keyPath);
  std::string key;
  keyFile >> key;
  EXPECT_EQ(key, std::to_string('q'));
}

INSTANTIATE_TEST_SUITE_P(Sizes, RealTerminalTest,
                         ::testing::Values(SizeCase{25, 80}, SizeCase{30, 100}, SizeCase{20, 60}),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace kroma
