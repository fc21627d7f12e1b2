#include "app/run_screen.h"

#include <string>

#include "app/banner_texts.h"
#include "base/text_primitives.h"

namespace kroma {
namespace {

void showBannerFile(Console& console, const BannerFile& file) {
  console.setColor(file.color);
  console.printText(file.label);
  console.printSpaces(1);
  console.takePendingWrap();
  // In stream mode the bytes of a name go as they are to whatever reads the stream, often a
  // terminal: its control bytes are shown as '?', so a name cannot send control sequences there.
  if (console.streamMode()) {
    console.printLine(controlsShownAsQuestionMarks(file.name));
  } else {
    console.printLine(file.name);
  }
}

}  // namespace

void showRunBanner(Console& console, std::string_view title, const BannerFile& first,
                   const BannerFile& second) {
  console.clearScreen();
  console.setColor(15);
  console.printLine(title);
  console.printLine(kNoticeLine);
  for (int blank = 0; blank < 3; ++blank) console.printLine("");
  console.setColor(10);
  for (std::string_view line : kContactLines) console.printLine(line);
  console.printLine("");
  showBannerFile(console, first);
  showBannerFile(console, second);
}

}  // namespace kroma
