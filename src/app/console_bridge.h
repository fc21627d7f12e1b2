// Connects the file layer's console devices to the console: SCRN: shows its lines with the
// console's printing operations, CONS: writes raw bytes to standard output behind what the
// console has already sent.
#pragma once

#include <string_view>

#include "core/console.h"
#include "core/text_files.h"

namespace kroma {

/// Standard output written as an output file, as CONS: writes it: every byte arrives or the write
/// raises error 61 (57 for EIO), and a reader that went away ends the run quietly by throwing
/// SignalExit{SIGPIPE}.
class CheckedFdSink : public ByteSink {
 public:
  explicit CheckedFdSink(int fd) : fd_(fd) {}
  void write(std::string_view bytes) override;

 private:
  int fd_;
};

class ConsoleBridge : public ConsoleDevice {
 public:
  /// `rawOutput` is standard output itself, the sink that CONS: bytes go to.
  ConsoleBridge(Console& console, ByteSink& rawOutput) : console_(console), rawOutput_(rawOutput) {}

  /// A CR LF pair is one line end, also when a block boundary falls between the two bytes.
  void showOnScreen(std::string_view bytes) override;
  void writeToConsole(std::string_view bytes) override;

 private:
  Console& console_;
  ByteSink& rawOutput_;
  bool afterCarriageReturn_ = false;
};

}  // namespace kroma
