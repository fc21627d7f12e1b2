#include "strip/color_stripper.h"

#include "strip/color_marking.h"

namespace kroma::color_marking {

void noteFirstKept(KeptSequences& kept, const char* sequence, std::size_t length,
                   std::int64_t number) {
  kept.firstLine = number;
  kept.firstLength = length;
  std::memcpy(kept.first.data(), sequence, std::min(length, KeptSequences::kShownBytes));
}

std::size_t markRest(const char* next, const char* end, char* out, const char* start,
                     KeptSequences& kept, std::int64_t number) {
  escape_blocks::copyInBlocksFrom(next, end, out,
                                  [&](const char* esc, const char* lineEnd, char*& to) {
                                    return markAtEsc<true>(esc, lineEnd, to, kept, number);
                                  });
  return static_cast<std::size_t>(out - start);
}

}  // namespace kroma::color_marking

namespace kroma {

std::size_t markColorCodes(PaddedView line, std::int64_t number, PaddedRoom room,
                           KeptSequences& kept) {
  return color_marking::markLine(line, number, room, kept);
}

}  // namespace kroma
