// Draws the demo screen on the terminal it runs in, then waits for one key. Used by the
// terminal test through tmux: argv[1] is a path prefix for the files that report progress.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "base/signals.h"
#include "console/console.h"
#include "console/terminal.h"
#include "console_demo_screen.h"

namespace {

void touch(const std::string& path, const std::string& content) {
  std::ofstream(path + ".tmp") << content;
  std::rename((path + ".tmp").c_str(), path.c_str());
}

bool exists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string prefix = argv[1];
  kroma::installSignalHandlers();
  kroma::FdSink out(STDOUT_FILENO);
  const bool onTerminal = isatty(STDOUT_FILENO) == 1;
  kroma::Console console(
      onTerminal ? kroma::ConsoleMode::kScreen : kroma::ConsoleMode::kStream, out,
      {.terminalFd = onTerminal ? STDOUT_FILENO : kroma::ScreenDevices::kNoTerminal});
  kroma::testing::drawDemoScreen(console);
  console.finish();
  touch(prefix + ".drawn", "");
  // Keys typed before the wait must be dropped: the test types one, then says go.
  while (!exists(prefix + ".go")) usleep(10000);
  const int key = kroma::waitForKey(STDIN_FILENO);
  touch(prefix + ".key", std::to_string(key));
  return 0;
}
