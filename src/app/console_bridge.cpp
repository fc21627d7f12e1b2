#include "app/console_bridge.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "core/error.h"
#include "core/signals.h"

namespace kroma {

void CheckedFdSink::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(fd_, bytes.data(), bytes.size());
    if (count > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(count));
      continue;
    }
    const int error = count < 0 ? errno : 0;
    if (error == EINTR) {
      throwIfSignalled();
      continue;
    }
    if (error == EPIPE) throw SignalExit{SIGPIPE};
    raiseError(error == EIO ? errors::kDeviceIoError : errors::kDiskFull);
  }
}

void ConsoleBridge::showOnScreen(std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t end = bytes.find_first_of("\r\n");
    if (end == std::string_view::npos) {
      console_.printText(bytes);
      afterCarriageReturn_ = false;
      return;
    }
    if (end > 0) {
      console_.printText(bytes.substr(0, end));
      afterCarriageReturn_ = false;
    }
    const bool lineFeedEndingPair = bytes[end] == '\n' && afterCarriageReturn_;
    if (!lineFeedEndingPair) console_.printLine("");
    afterCarriageReturn_ = bytes[end] == '\r';
    bytes.remove_prefix(end + 1);
  }
}

void ConsoleBridge::writeToConsole(std::string_view bytes) {
  console_.flush();
  rawOutput_.write(bytes);
  // The terminal no longer shows what the renderer believes it shows.
  console_.invalidate();
}

}  // namespace kroma
