/*
 * Turns screen bytes into console text and line ends, and sends raw bytes past the console; a flag
 * carries a final CR over to the next showOnScreen() call.
 */
#include "app/console_bridge.h"

#include <cerrno>

#include "base/text_primitives.h"

namespace kroma {

void ConsoleBridge::showOnScreen(std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t end = bytes.find_first_of(kCrLf);  // the first CR or LF
    if (end == std::string_view::npos) {
      console_.printText(bytes);
      afterCarriageReturn_ = false;
      return;
    }
    if (end > 0) {
      console_.printText(bytes.substr(0, end));
      afterCarriageReturn_ = false;
    }
    // "a\r" followed by "\nb" in the next call gives one line end, while "\n\n" gives two.
    const bool lineFeedEndingPair = bytes[end] == kLf && afterCarriageReturn_;
    if (!lineFeedEndingPair) console_.printLine("");
    afterCarriageReturn_ = bytes[end] == kCr;
    bytes.remove_prefix(end + 1);
  }
}

bool ConsoleBridge::writeRawOutput(std::string_view bytes) {
  console_.flush();
  const bool written = rawOutput_.writeChecked(bytes);
  // Saved because invalidate() may change errno before the caller reads it.
  const int error = errno;
  // The terminal no longer shows what the renderer believes it shows.
  console_.invalidate();
  errno = error;
  return written;
}

}  // namespace kroma
