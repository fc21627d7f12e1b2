// SIGINT, SIGTERM, SIGHUP and SIGQUIT end a run cleanly: the handler only records the signal,
// and the next check point throws SignalExit, so unwinding removes the temporary file and main
// drops the buffered output and restores the terminal before it exits with 128 + the signal
// number. SIGTSTP puts the terminal back before the process stops; SIGCONT is counted, so the
// screen is drawn whole again.
#pragma once

#include <termios.h>

#include <csignal>

namespace kroma {

/// Thrown at a check point once a terminating signal has arrived.
struct SignalExit {
  int signal;
};

/// Installs the handlers. The terminating ones go without SA_RESTART, so a blocked read or write
/// returns EINTR, and act once: the same signal again ends the process at once. A stop and the
/// continue resume what they interrupted. SIGPIPE and SIGXFSZ are ignored, so a closed standard
/// output or the file size limit is a failed write, not the end of the process.
void installSignalHandlers();
/// Gives the terminating signals their default action back: any further one ends the process.
void restoreDefaultSignalActions();
namespace signal_state {
// Set by the handlers, read at every check point; inline there, as the runs check every line.
extern volatile std::sig_atomic_t gPendingSignal;
}  // namespace signal_state

/// The signal that arrived, or 0.
inline int pendingSignal() {
  return signal_state::gPendingSignal;
}
/// Throws SignalExit when a terminating signal has arrived.
inline void throwIfSignalled() {
  if (int signal = pendingSignal(); signal != 0) throw SignalExit{signal};
}

/// The terminal a screen is drawn on (-1: none). Before the process stops, its cursor is shown
/// and its attributes are reset there, so the shell is usable while the run waits.
void setScreenTerminal(int fd);
/// While the input settings of terminal `fd` are changed from `saved` to `changed`: a stop puts
/// `saved` back and the continue puts `changed` in place again. Copies both.
void holdTerminalSettings(int fd, const termios& saved, const termios& changed);
/// The settings are back as saved; stops leave them alone again.
void releaseTerminalSettings();
/// How often the process has been continued after a stop: while it was stopped, anything may
/// have been written to the terminal.
int continueCount();

}  // namespace kroma
