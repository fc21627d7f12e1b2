// The signal handling that lets a signal end a run cleanly. For SIGINT, SIGTERM, SIGHUP and
// SIGQUIT the handler only records the signal, and the next check point throws SignalExit, so
// unwinding removes the temporary file and main drops the buffered output and restores the
// terminal; then the process ends by that same signal. A signal that was ignored when the process
// started stays ignored. SIGTSTP puts the terminal back before the process stops; SIGCONT is
// counted, so the screen is drawn whole again.
#pragma once

#include <sys/time.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <csignal>
#include <type_traits>

namespace kroma {

/// Thrown at a check point once a terminating signal has arrived.
struct SignalExit {
  int signal;
};

/// Installs the handlers, for the terminating signals and SIGTSTP only where their action is
/// the default (under nohup, or in a background job of a shell without job control, a signal
/// ignored by the caller stays ignored). The terminating ones go without SA_RESTART, so a
/// blocked read or write returns EINTR, and act once: the same signal again ends the process at
/// once. A stop and the continue resume what they interrupted. SIGPIPE and SIGXFSZ are ignored,
/// so a closed standard output or the file size limit is a failed write, not the end of the
/// process.
void installSignalHandlers();
/// Gives the terminating signals that have handlers their default action back: any further one
/// ends the process.
void restoreDefaultSignalActions();
/// Ends the process by `signal` as its default action does: the action reset to the default,
/// the signal unblocked and raised again. For after the clean-up, so the caller (a shell, a
/// script) sees the process killed by that signal.
[[noreturn]] void endProcessBySignal(int signal);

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

/// Runs `call` (a read or write that may wait) with `context`, so that no terminating signal
/// can come between the last look for one and the system call: -1 with errno EINTR, without
/// calling it, when one has come already; and when one comes at any moment up to the call's
/// return, its handler leaves the call at once, which then gives the same (whatever part of the
/// bytes it moved). `call` must leave nothing to undo when it is left in the middle: a system
/// call and nothing that allocates or locks.
ssize_t callUnlessSignalled(ssize_t (*call)(void* context), void* context);

/// The plain function that calls the callable at `context`, for the two calls below.
template <typename Callable>
ssize_t callThrough(void* context) {
  return (*static_cast<Callable*>(context))();
}

/// Runs the callable `call`, which returns what read(2) or write(2) returns, as above.
template <typename Call>
ssize_t callUnlessSignalled(Call&& call) {
  return callUnlessSignalled(&callThrough<std::remove_reference_t<Call>>, &call);
}

/// Runs `call` as callUnlessSignalled does, but for the clean-up after a signal: it is called
/// although a signal has come, unless the time of a live CallDeadline has run out, and it is
/// left (-1 with errno EINTR) when that time runs out while it waits.
ssize_t callBeforeDeadline(ssize_t (*call)(void* context), void* context);

template <typename Call>
ssize_t callBeforeDeadline(Call&& call) {
  return callBeforeDeadline(&callThrough<std::remove_reference_t<Call>>, &call);
}

/// A time limit for the calls made through callBeforeDeadline while it lives, kept by the real
/// time alarm (SIGALRM): the clean-up's writes to a terminal whose output is stopped (Ctrl-S)
/// give up when it has run out, so they cannot keep a signalled process alive. Puts the alarm's
/// action and timer back as they were when it ends.
class CallDeadline {
 public:
  explicit CallDeadline(std::chrono::milliseconds limit);
  ~CallDeadline();
  CallDeadline(const CallDeadline&) = delete;
  CallDeadline& operator=(const CallDeadline&) = delete;

 private:
  struct sigaction previousAction_ {};
  itimerval previousTimer_{};
};

/// Blocks the terminating signals while it lives, so that a step that must not be cut in
/// two (the rename that puts a finished file in place) is either done whole or not begun; a
/// signal that comes meanwhile arrives when it ends.
class BlockedSignals {
 public:
  BlockedSignals();
  ~BlockedSignals();
  BlockedSignals(const BlockedSignals&) = delete;
  BlockedSignals& operator=(const BlockedSignals&) = delete;

 private:
  sigset_t previous_;
};

/// Marks the run's work as done for good (called while the signals are blocked, right after the
/// step that cannot be undone): from now on a terminating signal is only recorded, never acted
/// on by its default action, and a run it ends has still succeeded.
void passPointOfNoReturn();
/// True once passPointOfNoReturn has been called in this run.
bool pastPointOfNoReturn();

/// The terminal a screen is drawn on (-1: none). Before the process stops, its cursor is shown
/// and its attributes are reset there, so the shell is usable while the run waits.
void setScreenTerminal(int fd);
/// While the input settings of terminal `fd` are changed from `saved` to `changed`: a stop puts
/// `saved` back and the continue puts `changed` in place again. Copies both.
void noteTerminalSettings(int fd, const termios& saved, const termios& changed);
/// The settings are back as saved; stops leave them alone again.
void forgetTerminalSettings();
/// How often the process has been continued after a stop: while it was stopped, anything may
/// have been written to the terminal.
int continueCount();

}  // namespace kroma
