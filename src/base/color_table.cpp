/*
 * Keeps the escape sequences in one constant array and hands them out without copying, singly
 * after a range check or all together by reference.
 */
#include "base/color_table.h"

#include "base/error.h"

namespace kroma {
namespace {

// Entry 8 repeats entry 0: the table has no bold-black sequence.
constexpr std::array<std::string_view, kColorCodeCount> kColorCodes{
    "\x1b[0;30;40m", "\x1b[0;34;40m", "\x1b[0;32;40m", "\x1b[0;36;40m", "\x1b[0;31;40m",
    "\x1b[0;35;40m", "\x1b[0;33;40m", "\x1b[0;37;40m", "\x1b[0;30;40m", "\x1b[1;34;40m",
    "\x1b[1;32;40m", "\x1b[1;36;40m", "\x1b[1;31;40m", "\x1b[1;35;40m", "\x1b[1;33;40m",
    "\x1b[1;37;40m", "\x1b[0m",       "\x1b[40m",
};

}  // namespace

std::string_view colorCode(int n) {
  // Checked before the cast, which would turn -1 into a huge index; 17 passes, 18 raises error 5.
  if (n < 0 || n >= kColorCodeCount) raiseError(errors::kIllegalFunctionCall);
  return kColorCodes[static_cast<std::size_t>(n)];
}

const std::array<std::string_view, kColorCodeCount>& colorCodes() {
  return kColorCodes;
}

}  // namespace kroma
