// SIGINT, SIGTERM and SIGHUP end a run cleanly: the handler only records the signal, and the
// next check point throws SignalExit, so unwinding closes files, removes the temporary file and
// main restores the terminal before it exits with 128 + the signal number.
#pragma once

namespace kroma {

/// Thrown at a check point once a terminating signal has arrived.
struct SignalExit {
  int signal;
};

/// Installs the handlers (without SA_RESTART, so a blocked read or write returns EINTR) and
/// ignores SIGPIPE, so a closed standard output cannot kill a run.
void installSignalHandlers();
/// The signal that arrived, or 0.
int pendingSignal();
/// Throws SignalExit when a terminating signal has arrived.
inline void throwIfSignalled() {
  if (int signal = pendingSignal(); signal != 0) throw SignalExit{signal};
}

}  // namespace kroma
