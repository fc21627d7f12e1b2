#include "app/program.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/colorize_run.h"
#include "app/command_words.h"
#include "app/console_bridge.h"
#include "app/diagnostics.h"
#include "app/error_trap.h"
#include "app/exit_status.h"
#include "app/help_text.h"
#include "app/options.h"
#include "app/run_files.h"
#include "app/run_request.h"
#include "app/run_screen.h"
#include "app/strip_run.h"
#include "app/usage_screen.h"
#include "app/word_warnings.h"
#include "base/signals.h"
#include "console/console.h"
#include "console/terminal.h"
#include "files/file_names.h"
#include "files/file_system.h"
#include "files/standard_descriptors.h"
#include "files/text_files.h"

namespace kroma {
namespace {

constexpr std::string_view kVersionLine = "kroma " KROMA_VERSION "\n";
constexpr std::string_view kOutOfMemoryLine = "kroma: out of memory (error 7)\n";
// How long the clean-up after a signal may wait for the terminal to take its last bytes.
constexpr auto kCleanUpWriteLimit = std::chrono::seconds(1);

// Memory set aside before anything else is made and given back at the first allocation that
// fails, so that the failure's own way out (the exception that carries it, the usage screen, the
// error line) still finds room: without any, not even that exception could be made, and the
// process would abort.
class MemoryReserve {
 public:
  MemoryReserve() : previous_(std::set_new_handler(&giveBack)) { gBlock = std::malloc(kSize); }
  ~MemoryReserve() {
    std::set_new_handler(previous_);
    std::free(gBlock);
    gBlock = nullptr;
  }
  MemoryReserve(const MemoryReserve&) = delete;
  MemoryReserve& operator=(const MemoryReserve&) = delete;

  /// False when not even the reserve could be had: nothing can be shown.
  bool reserved() const { return gBlock != nullptr; }

 private:
  // More than any one allocation of the start-up (the console's stream buffer is 128 KiB).
  static constexpr std::size_t kSize = 256 * 1024;

  // The allocation is tried again once the reserve is back; when that fails too, it fails.
  static void giveBack() {
    if (gBlock == nullptr) throw std::bad_alloc();
    std::free(gBlock);
    gBlock = nullptr;
  }

  static inline void* gBlock = nullptr;
  std::new_handler previous_;
};

class TerminalKeyWait : public KeyWait {
 public:
  void waitForKey() override { kroma::waitForKey(STDIN_FILENO); }
};

// Where the console of a quiet run goes.
class DiscardingSink : public ByteSink {
 public:
  void write(std::string_view /*bytes*/) override {}
};

// How the program shows itself: the console on standard output (drawn as a screen on a
// terminal) and the run screen on it, or nothing at all for a quiet run.
struct Display {
  explicit Display(bool quietRun)
      : quiet(quietRun),
        screenMode(!quietRun && isatty(STDOUT_FILENO) == 1),
        console(screenMode ? ConsoleMode::kScreen : ConsoleMode::kStream, consoleSink(),
                {.terminalFd = screenMode ? STDOUT_FILENO : ScreenDevices::kNoTerminal}),
        screen(console, quiet) {}

  // What the console and the fatal report write to.
  ByteSink& consoleSink() { return quiet ? static_cast<ByteSink&>(discard) : standardOutput; }

  FdSink standardOutput{STDOUT_FILENO};
  DiscardingSink discard;
  bool quiet;
  bool screenMode;
  Console console;
  RunScreen screen;
};

// Writes lines to standard error once the console has finished, all in one write. On a
// terminal they start at column 1 of a row below what the screen shows; `atLineStart` says that
// raw output after the console (a fatal report) already ended a line there.
void writeDiagnostics(const std::vector<std::string>& lines, Display& display,
                      bool atLineStart = false) {
  if (lines.empty()) return;
  std::string text;
  if (display.screenMode && !atLineStart && isatty(STDERR_FILENO) == 1)
    text = display.screen.moveBelow(terminalSize(STDOUT_FILENO));
  for (const std::string& line : lines) {
    text += line;
    text.push_back('\n');
  }
  FdSink(STDERR_FILENO).write(text);
}

// True when this run writes to standard output: through the console, or through a CONS: or "-"
// output, which write there even when the console is quiet. A strip run opens its output only
// after the input is closed, so this check is the one that keeps "-" apart from the input.
bool reachesStandardOutput(const RunRequest& request, const Display& display) {
  const Device output = deviceOf(request.output.upper).device;
  return !display.quiet || output == Device::kConsole || output == Device::kStandardStream;
}

// `writesStandardOutput`: the console (or a device) writes to standard output in this run; it
// is false only when nothing goes there, and then standard output may be any file.
void openInputAndRun(const RunRequest& request, TextFiles& files, RunScreen& screen,
                     RunFiles& runFiles, bool writesStandardOutput) {
  runFiles.name(RunFiles::kInput, FileRole::kInput, request.input.typed);
  files.openInput(request.input.upper, RunFiles::kInput, request.input.typed);
  // Before the banner: a standard output that is the input or the output file is refused
  // before a byte goes there.
  if (writesStandardOutput) {
    const int output = request.strips() ? kStripOutputFile : kColorizeOutputFile;
    runFiles.name(output, FileRole::kOutput, request.output.typed);
    files.requireStandardOutputApart(RunFiles::kInput, request.output.upper, output,
                                     request.output.typed);
  }
  if (request.strips()) {
    runStrip(request, files, screen, runFiles);
  } else {
    runColorize(request, files, screen, runFiles);
  }
}

// Runs `work`; the first error it raises shows the usage screen, any later one a fatal report.
// The input's line ends are noted while it is still open, for the line that names the error.
template <typename Work>
void runTrapped(ErrorTrap& trap, Console& console, RunFiles& runFiles, const TextFiles& files,
                Work&& work) {
  try {
    try {
      work();
    } catch (const std::bad_alloc&) {
      // An allocation that no operation turned into a numbered error itself.
      raiseError(errors::kOutOfMemory);
    }
  } catch (const KromaError& error) {
    runFiles.noteInputLineEnds(files);
    if (!trap.take(error)) return;
    try {
      showUsage(console);
    } catch (const KromaError& late) {
      trap.reportFatal(late);
    }
  }
}

// A terminating signal: the files are closed with their buffered output dropped, the console
// text still pending is dropped and the terminal is put back; nothing is reported. Then the
// process ends by the signal, and a second one ends it at once. A run past its point of no
// return (the input of an in-place strip replaced) has done its work: it ends with success.
ProgramEnd endBySignal(int signal, Console& console, TextFiles& files) {
  const bool workDone = pastPointOfNoReturn();
  if (!workDone) restoreDefaultSignalActions();
  files.abandonFiles();
  {
    // A terminal whose output is stopped (Ctrl-S) does not keep the process alive.
    const CallDeadline deadline(kCleanUpWriteLimit);
    console.finish();
  }
  if (workDone) return {.status = toInt(ExitStatus::kSuccess)};
  return {.status = toInt(ExitStatus::kFailure), .signal = signal};
}

// The standard error lines of a finished run: the warnings about its words, then the error
// that ended it or the warning that the input was Unix text read as one line.
void reportRun(const ErrorTrap& trap, const RunRequest& request, const RunFiles& runFiles,
               Display& display) {
  const CommandWords* words = request.words ? &*request.words : nullptr;
  std::vector<std::string> lines;
  if (words) lines = wordWarnings(request);
  if (const RunFile* input = runFiles.find(RunFiles::kInput)) {
    if (auto kept = keptSequencesWarning(runFiles.keptSequences(), input->typedName))
      lines.push_back(*kept);
  }
  if (const std::optional<KromaError>& error = trap.firstError()) {
    lines.push_back(request.options.words.empty() ? noArgumentsLine()
                                                  : errorLine(*error, words, runFiles));
  } else if (runFiles.inputReadAsOneLine()) {
    lines.push_back(unixTextWarning(runFiles));
  }
  writeDiagnostics(lines, display, trap.reportedFatal());
}

// The colorize or the strip run on the command words, through the trap to its end.
ProgramEnd runWords(const RunRequest& request, Display& display) {
  const Options& options = request.options;
  // CONS: writes standard output itself, checked, also when the console is quiet.
  ConsoleBridge consoleDevice(display.console, display.standardOutput);
  TextFiles files(&consoleDevice);
  if (options.lfLines) files.setLineMode(LineMode::kLf);
  if (!display.quiet) files.setWaitNotice(&consoleDevice);
  TerminalKeyWait keyWait;
  const bool interactive =
      !display.quiet && isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
  ErrorTrap trap(display.console, files, display.consoleSink(), interactive ? &keyWait : nullptr);
  RunFiles runFiles;
  try {
    trap.arm();
    runTrapped(trap, display.console, runFiles, files, [&] {
      if (request.wordsError) throw *request.wordsError;
      refuseSplitNames(*request.words);
      openInputAndRun(request, files, display.screen, runFiles,
                      reachesStandardOutput(request, display));
    });
    throwIfSignalled();
    ExitStatus status = trap.endRun();
    throwIfSignalled();
    runFiles.noteOutputFate(files);
    reportRun(trap, request, runFiles, display);
    return {.status = toInt(status)};
  } catch (const SignalExit& exit) {
    return endBySignal(exit.signal, display.console, files);
  }
}

// `text` on standard output, for --help and --version. A write that fails, and standard output
// closed at the start (it stands on /dev/null, which would take the text), end with the error
// line and status 1; a pipe closed by its reader ends the program quietly by SIGPIPE.
ProgramEnd writeToStandardOutput(std::string_view text) {
  errno = EBADF;  // a standard output closed at the start: as a write to it would have failed
  if (!wasClosedAtStart(STDOUT_FILENO) && FdSink(STDOUT_FILENO).writeChecked(text))
    return {.status = toInt(ExitStatus::kSuccess)};
  if (errno == EPIPE) return {.status = toInt(ExitStatus::kFailure), .signal = SIGPIPE};
  const int number = errno == EIO ? errors::kDeviceIoError : errors::kDiskFull;
  FdSink(STDERR_FILENO)
      .write("kroma: cannot write standard output: " + std::string(errorMessage(number)) +
             " (error " + std::to_string(number) + ")\n");
  return {.status = toInt(ExitStatus::kFailure)};
}

// -h, --help: the help text on standard output, the colour numbers in colour on a terminal.
ProgramEnd showHelp() {
  return writeToStandardOutput(helpText(isatty(STDOUT_FILENO) == 1));
}

// An option kroma does not know, or options that do not go with the words: the error line on
// standard error below the usage screen.
int refuseOptions(std::string_view line, Display& display) {
  showUsage(display.console);
  display.console.finish();
  writeDiagnostics({std::string(line)}, display);
  return toInt(ExitStatus::kFailure);
}

// Why the options do not go with the words; none when they do, or when the words cannot be made
// (the run then raises that error itself).
std::optional<std::string> misuseOf(const RunRequest& request) {
  const Options& options = request.options;
  if (options.words.empty() || (!options.autoColumns && !options.allSequences && !options.htmlPage))
    return {};
  if (!request.words) return {};
  return optionMisuse(options, *request.words);
}

// What the options ask for, from the console on.
ProgramEnd runOptions(std::span<const char* const> arguments) {
  const Options options = readOptions(arguments);
  if (options.action == OptionAction::kVersion) return writeToStandardOutput(kVersionLine);
  if (options.action == OptionAction::kHelp) return showHelp();

  const RunRequest request = readRunRequest(options);
  Display display(options.quiet || request.writesToStandardOutput());
  switch (options.action) {
    case OptionAction::kUnknownOption:
      return {.status = refuseOptions(unknownOptionLine(options.unknownOption), display)};
    default:
      if (const std::optional<std::string> misuse = misuseOf(request))
        return {.status = refuseOptions(misusedOptionsLine(*misuse), display)};
      return runWords(request, display);
  }
}

// No memory where the trap cannot take the failure: for the console itself, or for the report
// of an error. Nothing more is shown; the line is one fixed text, written without memory.
ProgramEnd endOutOfMemory() {
  FdSink(STDERR_FILENO).write(kOutOfMemoryLine);
  return {.status = toInt(ExitStatus::kFailure)};
}

}  // namespace

ProgramEnd runProgram(std::span<const char* const> arguments) {
  keepStandardDescriptorsTaken(systemFileSystem());
  installSignalHandlers();
  const MemoryReserve reserve;
  if (!reserve.reserved()) return endOutOfMemory();
  try {
    return runOptions(arguments);
  } catch (const std::bad_alloc&) {
    return endOutOfMemory();
  }
}

}  // namespace kroma
