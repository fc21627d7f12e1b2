// The exit statuses of kroma: success after a finished run, failure after the usage screen or a
// fatal report, and 128 + the signal number when a terminating signal ended the run.
#pragma once

namespace kroma {

enum class ExitStatus : int {
  kSuccess = 0,
  kFailure = 1,
  /// Added to the signal number for a run ended by a signal (SIGINT gives 130).
  kSignalBase = 128,
};

/// The status of a run ended by `signal`.
constexpr int signalExitStatus(int signal) {
  return static_cast<int>(ExitStatus::kSignalBase) + signal;
}

constexpr int toInt(ExitStatus status) {
  return static_cast<int>(status);
}

}  // namespace kroma
