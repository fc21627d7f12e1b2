// What the SCRN: and CONS: devices of the file layer write through: the console, which the layer
// below the program's wiring does not know.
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

}  // namespace kroma
