#include "app/run_screen.h"

#include "app/banner_texts.h"

namespace kroma {
namespace {

void showBannerFile(Console& console, const BannerFile& file) {
  console.setColor(file.color);
  console.printText(file.label);
  console.printSpaces(1);
  console.printText("");
  console.printLine(file.name);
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

void showLineCount(Console& console, std::int64_t count) {
  console.moveCursor(12, 5);
  console.printText("Line # :");
  console.printNumber(count);
  console.printSpaces(1);
  console.printText("");
}

}  // namespace kroma
