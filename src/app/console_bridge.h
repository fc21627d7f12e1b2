// Connects the file layer's console devices to the console: SCRN: shows its lines with the
// console's printing operations, CONS: writes raw bytes to standard output behind what the
// console has already sent, and tells when standard output did not take them; before the run
// waits for a file, what the console holds is shown.
#pragma once

#include <string_view>

#include "console/console.h"
#include "files/text_files.h"

namespace kroma {

class ConsoleBridge : public ConsoleDevice, public WaitNotice {
 public:
  /// Connects the devices to `console`; `rawOutput`, standard output itself, takes the CONS: bytes.
  ConsoleBridge(Console& console, ByteSink& rawOutput) : console_(console), rawOutput_(rawOutput) {}

  /// A CR LF pair is one line end, also when a block boundary falls between the two bytes.
  void showOnScreen(std::string_view bytes) override;
  /// The raw bytes are checked: a failure is reported, the console's own pending text is not.
  bool writeRawOutput(std::string_view bytes) override;
  /// Brings the terminal up to date with the screen, or writes out the stream's pending bytes, so
  /// the banner and the lines done so far are seen while the run waits.
  void beforeWaiting() override { console_.flush(); }

 private:
  Console& console_;
  ByteSink& rawOutput_;
  bool afterCarriageReturn_ = false;
};

}  // namespace kroma
