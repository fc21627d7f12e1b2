// The error trap: the one place where raised errors are taken. The first error after arming
// leads to the usage screen; any later one, above all one raised while the run is being closed,
// is written to standard output as a fatal report. The closing steps end every run.
#pragma once

#include <optional>
#include <string>

#include "app/exit_status.h"
#include "base/error.h"
#include "console/console.h"
#include "files/text_files.h"

namespace kroma {

/// Waits for one key at the end of a run that ended with a fatal report.
class KeyWait {
 public:
  virtual ~KeyWait() = default;
  /// Discards what was typed ahead and returns after one key, without echo.
  virtual void waitForKey() = 0;
};

class ErrorTrap {
 public:
  /// Makes a trap that reports through `console` and `rawOutput` (standard output itself, not the
  /// console); `keyWait` is null unless both
  /// standard input and standard output are terminals.
  ErrorTrap(Console& console, TextFiles& files, ByteSink& rawOutput, KeyWait* keyWait);

  /// From now on the first error taken leads to the usage screen.
  void arm();

  /// Takes a raised error. True when the trap was armed: it is now in use and the caller shows
  /// the usage screen. False for the refusal of a standard output that is a file of the run
  /// (context().standardOutput), which ends the run as failed without writing anything; and
  /// when the trap was not armed, after the error has been reported as fatal.
  bool take(const KromaError& error);
  /// Hands the terminal back (console finished), writes the one-line report of `error` to
  /// standard output and marks the run as failed.
  void reportFatal(const KromaError& error);
  /// The closing steps: every file closed (a failure there gets its own fatal report), the key
  /// prompt after a fatal report, the console finished. Returns the exit status of the run.
  ExitStatus endRun();

  /// The first error taken or reported: the one that ended the run. None after a normal run.
  const std::optional<KromaError>& firstError() const { return firstError_; }
  /// True when a fatal report was written: standard output then stands at the start of a line.
  bool reportedFatal() const { return pendingFatal_ != 0; }

 private:
  void closeAllFiles();
  void promptForKey();
  void keepFirst(const KromaError& error);

  Console& console_;
  TextFiles& files_;
  ByteSink& rawOutput_;
  KeyWait* keyWait_;
  /// Unarmed until arm(); armed until it takes an error or the run ends; then in use.
  enum class State { kUnarmed, kArmed, kInUse };
  State state_ = State::kUnarmed;
  bool tookError_ = false;
  int pendingFatal_ = 0;
  std::optional<KromaError> firstError_;
};

/// The fatal report line of `error`, with its line ends, as it is written to standard output.
std::string fatalReport(const KromaError& error);

}  // namespace kroma
