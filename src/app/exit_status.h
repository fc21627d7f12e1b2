// The exit statuses of kroma: success after a finished run, failure after the usage screen or a
// fatal report. A run that a terminating signal ended has none: the process ends by the signal.
#pragma once

namespace kroma {

enum class ExitStatus : int {
  kSuccess = 0,
  kFailure = 1,
};

constexpr int toInt(ExitStatus status) {
  return static_cast<int>(status);
}

}  // namespace kroma
