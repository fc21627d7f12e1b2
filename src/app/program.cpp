#include "app/program.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>
#include <new>

#include "app/colorize_run.h"
#include "app/command_words.h"
#include "app/console_bridge.h"
#include "app/error_trap.h"
#include "app/exit_status.h"
#include "app/strip_run.h"
#include "app/usage_screen.h"
#include "core/console.h"
#include "core/file_system.h"
#include "core/signals.h"
#include "core/terminal.h"
#include "core/text_files.h"

namespace kroma {
namespace {

class TerminalKeyWait : public KeyWait {
 public:
  void waitForKey() override { kroma::waitForKey(STDIN_FILENO); }
};

// `writesStandardOutput`: the console (or a device) writes to standard output in this run; it
// is false only when the console is quiet, and then standard output may be any file.
void openInputAndRun(std::span<const char* const> arguments, TextFiles& files, Console& console,
                     bool writesStandardOutput) {
  CommandWords words = CommandWords::fromArguments(arguments);
  files.openInput(words.word(1), 1, words.typedWord(1));
  // Before the banner: a standard output that is the input or the output file is refused
  // before a byte goes there.
  if (writesStandardOutput)
    files.requireStandardOutputApart(1, words.word(2),
                                     choosesStrip(words) ? kStripOutputFile : kColorizeOutputFile,
                                     words.typedWord(2));
  if (choosesStrip(words)) {
    runStrip(words, files, console);
  } else {
    runColorize(words, files, console);
  }
}

// Runs `work`; the first error it raises shows the usage screen, any later one a fatal report.
template <typename Work>
void runTrapped(ErrorTrap& trap, Console& console, Work&& work) {
  try {
    try {
      work();
    } catch (const std::bad_alloc&) {
      // An allocation that no operation turned into a numbered error itself.
      raiseError(errors::kOutOfMemory);
    }
  } catch (const KromaError& error) {
    if (!trap.take(error)) return;
    try {
      showUsage(console);
    } catch (const KromaError& late) {
      trap.reportFatal(late);
    }
  }
}

// A terminating signal: the terminal is put back and the files closed as well as they can be;
// nothing is reported. A second signal now ends the process at once.
int endBySignal(int signal, Console& console, TextFiles& files) {
  for (int each : {SIGINT, SIGTERM, SIGHUP}) std::signal(each, SIG_DFL);
  console.finish();
  for (int attempt = 0; attempt < 256; ++attempt) {
    try {
      files.closeFiles({});
      break;
    } catch (const KromaError&) {
    }
  }
  return signalExitStatus(signal);
}

// A standard descriptor that the process was started without is opened on /dev/null, so that no
// file the run opens can take its number and receive console bytes or be read as the keyboard.
void keepStandardDescriptorsTaken(FileSystem& fileSystem) {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fileSystem.isOpenDescriptor(fd)) continue;
    int opened = fileSystem.open("/dev/null", O_RDWR, 0);
    if (opened >= 0 && opened != fd) fileSystem.close(opened);  // fd was taken meanwhile
  }
}

}  // namespace

int runProgram(std::span<const char* const> arguments) {
  keepStandardDescriptorsTaken(systemFileSystem());
  installSignalHandlers();
  const bool stdoutIsTerminal = isatty(STDOUT_FILENO) == 1;
  const bool stdinIsTerminal = isatty(STDIN_FILENO) == 1;

  FdSink standardOutput(STDOUT_FILENO);
  Console console(stdoutIsTerminal ? ConsoleMode::kScreen : ConsoleMode::kStream, standardOutput,
                  {.terminalFd = stdoutIsTerminal ? STDOUT_FILENO : ScreenDevices::kNoTerminal});
  ConsoleBridge consoleDevice(console, standardOutput);
  TextFiles files(&consoleDevice);
  TerminalKeyWait keyWait;
  ErrorTrap trap(console, files, standardOutput,
                 stdinIsTerminal && stdoutIsTerminal ? &keyWait : nullptr);
  try {
    trap.arm();
    // A quiet console (nothing written to standard output) passes false here.
    const bool writesStandardOutput = true;
    runTrapped(trap, console,
               [&] { openInputAndRun(arguments, files, console, writesStandardOutput); });
    throwIfSignalled();
    ExitStatus status = trap.endRun();
    throwIfSignalled();
    return toInt(status);
  } catch (const SignalExit& exit) {
    return endBySignal(exit.signal, console, files);
  }
}

}  // namespace kroma
