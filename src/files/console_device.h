// What the file layer calls the console through, which it does not know: the SCRN: and CONS:
// devices write through a ConsoleDevice, and a WaitNotice hears of a read or open that may wait.
#pragma once

#include <string_view>

namespace kroma {

class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;
  /// SCRN: bytes shown with the console's printing operations.
  virtual void showOnScreen(std::string_view bytes) = 0;
  /// CONS: raw bytes to standard output, after the console's pending output. False, with errno
  /// saying why, when standard output did not take them all.
  virtual bool writeToConsole(std::string_view bytes) = 0;
};

/// What the file layer tells right before a read or an open that may wait for its data or its
/// other end (a pipe, a FIFO, a terminal, a device's line): the program can bring its display up
/// to date then, so that what the run has done is seen while it waits.
class WaitNotice {
 public:
  virtual void beforeWaiting() = 0;

 protected:
  ~WaitNotice() = default;
};

}  // namespace kroma
