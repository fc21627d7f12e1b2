/*
 * Holds the first terminating signal in one flag, which the handler sets and check points poll.
 */
#include "core/signals.h"

#include <csignal>
#include <initializer_list>

namespace kroma {
namespace {

volatile std::sig_atomic_t gPendingSignal = 0;

extern "C" void recordSignal(int signal) {
  // A later signal does not replace the first, and nothing resets the flag, so every later check
  // point sees it.
  if (gPendingSignal == 0) gPendingSignal = signal;
}

}  // namespace

void installSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = recordSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

int pendingSignal() {
  return gPendingSignal;
}

}  // namespace kroma
