#include "base/signals.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <initializer_list>
#include <string_view>

namespace kroma {

volatile std::sig_atomic_t signal_state::gPendingSignal = 0;

namespace {

constexpr int kTerminatingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Show the cursor, reset the attributes: fixed bytes, so the stop handler only has to write them.
constexpr std::string_view kTerminalBack = "\x1b[?25h\x1b[0m";

// The terminating signals this process handles, one bit per signal number: those whose action
// was the default when the handlers were installed.
volatile std::sig_atomic_t gHandledSignals = 0;
volatile std::sig_atomic_t gPastPointOfNoReturn = 0;
volatile std::sig_atomic_t gContinues = 0;
volatile std::sig_atomic_t gScreenFd = -1;
// The terminal whose settings are noted, -1 for none; the settings are complete before it is set.
volatile std::sig_atomic_t gSettingsFd = -1;
termios gSavedSettings{};
termios gChangedSettings{};

// Where a terminating signal's handler leaves a read or write that may wait (see
// callUnlessSignalled); null outside one.
std::atomic<sigjmp_buf*> gWaitingCall{nullptr};
static_assert(std::atomic<sigjmp_buf*>::is_always_lock_free);

// Leaves the waiting call that is under way, if there is one, from a handler of `signal`.
void leaveWaitingCall(int signal) {
  if (sigjmp_buf* landing = gWaitingCall.exchange(nullptr, std::memory_order_relaxed))
    siglongjmp(*landing, signal);
}

extern "C" void recordSignal(int signal) {
  if (signal_state::gPendingSignal == 0) signal_state::gPendingSignal = signal;
  leaveWaitingCall(signal);
}

// Set when the time of the live CallDeadline has run out.
volatile std::sig_atomic_t gDeadlinePassed = 0;

extern "C" void noteDeadlinePassed(int signal) {
  gDeadlinePassed = 1;
  leaveWaitingCall(signal);
}

// Everything below runs inside handlers: only async-signal-safe calls.

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      return;
    }
  }
}

// Settings are changed only for a process in the foreground, so a job in the background never
// alters the shell's terminal.
void setSettingsInForeground(const termios& settings) {
  const int fd = gSettingsFd;
  if (fd < 0 || tcgetpgrp(fd) != getpgrp()) return;
  std::atomic_signal_fence(std::memory_order_acquire);
  tcsetattr(fd, TCSANOW, &settings);
}

// Stops the process the way the default action would, then puts this handler back.
void stopByDefault(int signal) {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  struct sigaction own {};
  sigaction(signal, &byDefault, &own);
  raise(signal);  // blocked while this handler runs, until unblocked here
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);  // stopped here until SIGCONT
  sigprocmask(SIG_BLOCK, &only, nullptr);
  sigaction(signal, &own, nullptr);
}

extern "C" void noteContinue(int) {
  const int savedErrno = errno;
  gContinues = gContinues + 1;
  setSettingsInForeground(gChangedSettings);
  errno = savedErrno;
}

// The terminal is handed back before the stop. The system drops a stop by default in a process
// group that no shell controls; the run then goes on as after a continue.
extern "C" void stopWithTerminalBack(int signal) {
  const int savedErrno = errno;
  if (const int fd = gScreenFd; fd >= 0) writeAll(fd, kTerminalBack);
  setSettingsInForeground(gSavedSettings);
  stopByDefault(signal);
  errno = savedErrno;
  noteContinue(SIGCONT);
}

void handle(int signal, void (*handler)(int), int flags, const sigset_t& blocked) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = blocked;
  action.sa_flags = flags;
  sigaction(signal, &action, nullptr);
}

void handle(int signal, void (*handler)(int), int flags, std::initializer_list<int> blocked) {
  sigset_t set;
  sigemptyset(&set);
  for (int each : blocked) sigaddset(&set, each);
  handle(signal, handler, flags, set);
}

// Whether the action of `signal` is the default or already `own` (a run before this one in the
// same process installed it): a signal its caller ignores is left ignored.
bool takenOver(int signal, void (*own)(int)) {
  struct sigaction current {};
  if (sigaction(signal, nullptr, &current) != 0) return false;
  return (current.sa_flags & SA_SIGINFO) == 0 &&
         (current.sa_handler == SIG_DFL || current.sa_handler == own);
}

bool isHandled(int signal) {
  return (gHandledSignals & (1 << signal)) != 0;
}

sigset_t terminatingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kTerminatingSignals) sigaddset(&set, signal);
  return set;
}

// The terminating signals and `others`, as one mask.
sigset_t terminatingSignalsAnd(std::initializer_list<int> others) {
  sigset_t set = terminatingSignals();
  for (int each : others) sigaddset(&set, each);
  return set;
}

}  // namespace

void installSignalHandlers() {
  gPastPointOfNoReturn = 0;
  int handled = 0;
  for (int signal : kTerminatingSignals) {
    if (!takenOver(signal, recordSignal)) continue;
    handled |= 1 << signal;
    handle(signal, recordSignal, SA_RESETHAND, {});
  }
  gHandledSignals = handled;
  // SIGTTOU blocked: a terminal write or settings change from the handlers is never stopped itself.
  // SIGCONT blocked by the stop, so the continue's handler runs once the stop's has finished. The
  // terminating signals blocked by both, so that their handler, which may leave a waiting call by
  // a jump, never runs inside them: it comes as soon as they have finished.
  if (takenOver(SIGTSTP, stopWithTerminalBack))
    handle(SIGTSTP, stopWithTerminalBack, SA_RESTART, terminatingSignalsAnd({SIGTTOU, SIGCONT}));
  handle(SIGCONT, noteContinue, SA_RESTART, terminatingSignalsAnd({SIGTTOU}));
  for (int signal : {SIGPIPE, SIGXFSZ}) handle(signal, SIG_IGN, 0, {});
}

void restoreDefaultSignalActions() {
  for (int signal : kTerminatingSignals)
    if (isHandled(signal)) handle(signal, SIG_DFL, 0, {});
}

void endProcessBySignal(int signal) {
  handle(signal, SIG_DFL, 0, {});
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  // Only a signal whose default action does not end the process gets here.
  _exit(128 + signal);
}

namespace {

bool signalHasCome() {
  return pendingSignal() != 0;
}

bool deadlineHasPassed() {
  return gDeadlinePassed != 0;
}

// `call`, unless `mustNotCall` is true. The landing is set before the last look: a signal that
// comes after that look finds it and jumps back here, before the call, in it or after it, so the
// call never waits for what has come. The jump leaves the handler with its signal still
// blocked; it is let through again here (it has been recorded, and its action is now the
// default or the record).
ssize_t callUnless(bool (*mustNotCall)(), ssize_t (*call)(void* context), void* context) {
  sigjmp_buf landing;
  if (const int signal = sigsetjmp(landing, 0); signal != 0) {
    sigset_t delivered;
    sigemptyset(&delivered);
    sigaddset(&delivered, signal);
    sigprocmask(SIG_UNBLOCK, &delivered, nullptr);
    errno = EINTR;
    return -1;
  }
  gWaitingCall.store(&landing, std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  ssize_t result = -1;
  if (!mustNotCall()) {
    result = call(context);
  } else {
    errno = EINTR;
  }
  const int callError = errno;
  gWaitingCall.store(nullptr, std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  errno = callError;
  return result;
}

}  // namespace

ssize_t callUnlessSignalled(ssize_t (*call)(void* context), void* context) {
  return callUnless(signalHasCome, call, context);
}

ssize_t callBeforeDeadline(ssize_t (*call)(void* context), void* context) {
  return callUnless(deadlineHasPassed, call, context);
}

CallDeadline::CallDeadline(std::chrono::milliseconds limit) {
  gDeadlinePassed = 0;
  struct sigaction action {};
  action.sa_handler = noteDeadlinePassed;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, &previousAction_);
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit);
  itimerval timer{};
  timer.it_value.tv_sec = static_cast<time_t>(seconds.count());
  timer.it_value.tv_usec = static_cast<suseconds_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(limit - seconds).count());
  setitimer(ITIMER_REAL, &timer, &previousTimer_);
}

CallDeadline::~CallDeadline() {
  setitimer(ITIMER_REAL, &previousTimer_, nullptr);
  sigaction(SIGALRM, &previousAction_, nullptr);
  gDeadlinePassed = 0;
}

BlockedSignals::BlockedSignals() {
  const sigset_t blocked = terminatingSignals();
  sigprocmask(SIG_BLOCK, &blocked, &previous_);
}

BlockedSignals::~BlockedSignals() {
  sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

void passPointOfNoReturn() {
  gPastPointOfNoReturn = 1;
  // Recorded every time, never reset to the default: no later signal may end the process with
  // a status that says the work was not done.
  for (int signal : kTerminatingSignals)
    if (isHandled(signal)) handle(signal, recordSignal, 0, {});
}

bool pastPointOfNoReturn() {
  return gPastPointOfNoReturn != 0;
}

void setScreenTerminal(int fd) {
  gScreenFd = fd;
}

void noteTerminalSettings(int fd, const termios& saved, const termios& changed) {
  gSettingsFd = -1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gSavedSettings = saved;
  gChangedSettings = changed;
  std::atomic_signal_fence(std::memory_order_release);
  gSettingsFd = fd;
}

void forgetTerminalSettings() {
  gSettingsFd = -1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

int continueCount() {
  return gContinues;
}

}  // namespace kroma
