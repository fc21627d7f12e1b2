// The input of a strip run with --all as a plain strip run would have to see it to give the same
// result: each escape sequence of each line (lines read as the line format reads them, zero bytes
// dropped) replaced by one of kroma's own colour sequences, every other byte as it stands. The
// plain strip of that input is the model the --all run is held to: same lines, same count, same
// status. Written byte by byte from the grammar of the sequences, apart from the program's code.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kroma::testing_support {

namespace sequences_as_colours {

inline constexpr char kEsc = '\x1b';
inline constexpr char kBel = '\a';
// Entry 16 of the colour table, which the plain strip takes out.
inline constexpr std::string_view kOwnColour = "\x1b[0m";

inline bool within(char c, int low, int high) {
  const int byte = static_cast<unsigned char>(c);
  return byte >= low && byte <= high;
}

// The length of the sequence at text[at] (an ESC), or 0 where none is whole there.
inline std::size_t sequenceAt(std::string_view text, std::size_t at) {
  const std::size_t n = text.size();
  if (at + 1 >= n) return 0;
  const char kind = text[at + 1];
  std::size_t i = at + 2;
  if (kind == '[') {
    while (i < n && within(text[i], 0x30, 0x3f)) ++i;
    while (i < n && within(text[i], 0x20, 0x2f)) ++i;
    return i < n && within(text[i], 0x40, 0x7e) ? i + 1 - at : 0;
  }
  if (std::string_view("]PX^_").find(kind) != std::string_view::npos) {
    while (i < n && text[i] != kBel && text[i] != kEsc) ++i;
    if (i == n) return 0;
    if (text[i] == kBel) return i + 1 - at;
    return i + 1 < n && text[i + 1] == '\\' ? i + 2 - at : 0;
  }
  i = at + 1;
  while (i < n && within(text[i], 0x20, 0x2f)) ++i;
  return i < n && within(text[i], 0x30, 0x7e) ? i + 1 - at : 0;
}

// The positions in `bytes` of the data bytes of the line that starts at `at`, and where its line
// end begins and the next line starts.
struct RawLine {
  std::vector<std::size_t> data;
  std::size_t end = 0;
  std::size_t next = 0;
};

inline RawLine lineAt(std::string_view bytes, std::size_t at, bool lfLines) {
  RawLine line;
  std::size_t p = at;
  const std::size_t n = bytes.size();
  line.end = line.next = n;
  while (p < n) {
    const char c = bytes[p];
    const bool endsHere =
        lfLines ? c == '\n' || (c == '\r' && p + 1 < n && bytes[p + 1] == '\n') : c == '\r';
    if (endsHere) {
      line.end = p;
      line.next = p + ((c == '\r' && p + 1 < n && bytes[p + 1] == '\n') ? 2 : 1);
      return line;
    }
    ++p;
    if (c == '\0') continue;
    line.data.push_back(p - 1);
    if (lfLines || c != '\n') continue;
    while (p < n && bytes[p] == '\n') line.data.push_back(p++);  // an LF run, and a CR behind it
    if (p < n && bytes[p] == '\r') line.data.push_back(p++);
  }
  return line;
}

}  // namespace sequences_as_colours

/// `bytes` with every escape sequence of every line replaced by kroma's own reset sequence.
inline std::string sequencesAsOwnColours(std::string_view bytes, bool lfLines) {
  using namespace sequences_as_colours;
  const std::size_t dataEnd = std::min(bytes.find('\x1a'), bytes.size());
  const std::string_view data = bytes.substr(0, dataEnd);
  std::string model;
  for (std::size_t at = 0; at < data.size();) {
    const RawLine line = lineAt(data, at, lfLines);
    std::string text;
    for (std::size_t p : line.data) text.push_back(data[p]);
    // What becomes of each raw byte of the line: kept, dropped, or the start of a sequence.
    std::vector<char> fate(line.end - at, 'k');
    for (std::size_t i = 0; i < text.size(); ++i) {
      const std::size_t length = text[i] == kEsc ? sequenceAt(text, i) : 0;
      if (length == 0) continue;
      fate[line.data[i] - at] = 's';
      for (std::size_t j = i + 1; j < i + length; ++j) fate[line.data[j] - at] = 'd';
      i += length - 1;
    }
    for (std::size_t p = at; p < line.end; ++p) {
      if (fate[p - at] == 's') model += kOwnColour;
      if (fate[p - at] == 'k') model.push_back(data[p]);
    }
    model.append(data.substr(line.end, line.next - line.end));
    at = line.next;
  }
  model.append(bytes.substr(dataEnd));
  return model;
}

}  // namespace kroma::testing_support
