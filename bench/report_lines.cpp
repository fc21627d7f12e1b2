/*
 * Builds score report lines from a pseudo-random stream and derives the coloured form of a given
 * line. Each call to next replaces the caller's string and advances the line counter; body lines
 * draw their fields from the shared generator state, so the order and number of draws decide every
 * later line. The colouring keeps no state and finds its fields by fixed positions, so the widths
 * used in building and in cutting must agree.
 */
#include "report_lines.h"

#include <cstdio>

namespace kroma::bench {
namespace {

// The sequences of colours 11, 10 and 14 and the background-only sequence.
constexpr std::string_view kHeaderColour = "\x1b[1;36;40m";
constexpr std::string_view kFirstFieldColour = "\x1b[1;32;40m";
constexpr std::string_view kSecondFieldColour = "\x1b[1;33;40m";
constexpr std::string_view kBackground = "\x1b[40m";
constexpr std::size_t kNameWidth = 15;
constexpr std::size_t kSecondFieldStart = 15;  // 0-based: column 16
// Covers the score, amount and region: 5 + 2 + 7 + 1 + 2 + 1 + 9 = 27, so the cut ends just before
// the remarks.
constexpr std::size_t kSecondFieldLength = 27;

constexpr std::string_view kNames[] = {
    "Smith",  "Johnson",  "Williams", "Brown",    "Jones",   "Garcia",  "Miller",     "Davis",
    "Wilson", "Moore",    "Taylor",   "Anderson", "Thomas",  "Jackson", "White",      "Harris",
    "Martin", "Thompson", "Robinson", "Clark",    "Lewis",   "Lee",     "Walker",     "Hall",
    "Allen",  "Young",    "King",     "Wright",   "Scott",   "Green",   "Baker",      "Adams",
    "Nelson", "Hill",     "Campbell", "Mitchell", "Roberts", "Carter",  "Phillips",   "Evans",
    "Turner", "Torres",   "Parker",   "Collins",  "Edwards", "Stewart", "Morris",     "Murphy",
    "Cook",   "Rogers",   "Morgan",   "Peterson", "Cooper",  "Reed",    "Bailey",     "Bell",
    "Gomez",  "Kelly",    "Howard",   "Ward",     "Cox",     "Diaz",    "Richardson", "Wood"};
constexpr std::string_view kRegions[] = {"north",   "south", "east",   "west",
                                         "central", "coast", "valley", "harbour"};
constexpr std::string_view kWords[] = {"amber",   "lantern", "steady", "late",   "early", "bonus",
                                       "review",  "paid",    "open",   "closed", "audit", "ok",
                                       "pending", "carried", "noted",  "final"};

// Text longer than the width goes in whole, which would shift the columns after it.
void appendPadded(std::string& line, std::string_view text, std::size_t width) {
  line.append(text);
  if (text.size() < width) line.append(width - text.size(), ' ');
}

void appendNumber(std::string& line, std::uint64_t value, int width) {
  char digits[24];
  // The result is the full length wanted, not the length stored, so width must stay below 24 or
  // the append would read past the array.
  int n =
      std::snprintf(digits, sizeof digits, "%*llu", width, static_cast<unsigned long long>(value));
  line.append(digits, static_cast<std::size_t>(n));
}

std::string_view cut(std::string_view line, std::size_t start, std::size_t count) {
  // substr throws when start lies beyond the end; a count that runs past it is merely clipped.
  if (start >= line.size()) return {};
  return line.substr(start, count);
}

}  // namespace

// splitmix64: small, fast and fully determined by its seed.
std::uint64_t ReportLines::random() {
  std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

void ReportLines::next(std::string& line) {
  if (++lineNo_ == 1) {
    line.assign(kReportHeader);
  } else {
    bodyLine(line);
  }
}

void ReportLines::bodyLine(std::string& line) {
  line.clear();
  if (below(1000) == 0) return;
  std::string_view name = kNames[below(std::size(kNames))];
  line.append(name);
  std::size_t nameLength = name.size();
  if (below(4) == 0) {
    line.push_back(' ');
    line.push_back(static_cast<char>('A' + below(26)));
    nameLength += 2;
  }
  // The longest name, 10 letters plus an initial, leaves 3 spaces; one above 15 in total would
  // wrap this unsigned difference.
  line.append(kNameWidth - nameLength, ' ');
  appendNumber(line, below(100000), 5);
  line.append("  ");
  appendNumber(line, below(10000000), 7);
  line.push_back('.');
  // Starting at 10 gives 10 to 99, so no padding space follows the point.
  appendNumber(line, 10 + below(90), 2);
  line.push_back(' ');
  appendPadded(line, kRegions[below(std::size(kRegions))], 9);
  std::size_t words = 1 + below(2);
  for (std::size_t i = 0; i < words; ++i) {
    if (i) line.push_back(' ');
    line.append(kWords[below(std::size(kWords))]);
  }
}

void colourLine(std::string_view line, std::uint64_t lineNo, std::string& out) {
  out.clear();
  // Tested before the line number, so an empty line becomes one space without any colour sequence.
  if (line.empty()) {
    out.push_back(' ');
  } else if (lineNo == 1) {
    out.append(kHeaderColour).append(line);
  } else {
    out.append(kFirstFieldColour).append(cut(line, 0, kNameWidth));
    out.append(kSecondFieldColour).append(cut(line, kSecondFieldStart, kSecondFieldLength));
    out.append(kBackground);
  }
}

}  // namespace kroma::bench
