// Whole files read line by line as the runs read them (the line input and the line pump of
// files/line_pump.h), and through the reference reader that takes one byte at a time, so a test
// can compare the two.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/padded_bytes.h"
#include "files/line_pump.h"
#include "files/text_files.h"
#include "support/reference_reader.h"

namespace kroma::testing_support {

/// The next line of input `number` as a run reads it (LineInput::readNextLine), copied; none at
/// the end of the data.
inline std::optional<Text> nextLineOf(TextFiles& files, int number) {
  PaddedText scratch;
  PaddedView line;
  if (!files.lineInput(number).readNextLine(scratch, line)) return std::nullopt;
  return Text(line.text());
}

/// The `size` bytes at `text`, zero bytes included.
inline std::string bytes(const char* text, std::size_t size) {
  return std::string(text, size);
}

/// The transform of the line pump that puts each line as it is: what the pump reads is what it
/// writes.
struct SameLine {
  struct Plan {
    std::size_t size;
  };
  Plan plan(PaddedView line, std::int64_t /*number*/) const { return {line.size()}; }
  std::size_t put(PaddedView line, const Plan& /*plan*/, PaddedRoom to) const {
    std::memcpy(to.data(), line.data(), line.size());
    return line.size();
  }
};

/// A progress of the line pump that does nothing.
struct NoProgress {
  void operator()(std::int64_t /*number*/) const {}
};

/// An output of the line pump that keeps a copy of each line it is given.
struct CollectedLines {
  std::vector<Text> lines;
  template <typename Transform, typename Plan>
  void putLine(Transform& /*transform*/, PaddedView line, const Plan& /*plan*/,
               PaddedText& /*composed*/) {
    lines.emplace_back(line.text());
  }
};

/// Every line left in input `number` as the line pump reads it for a run, copied.
inline std::vector<Text> readAllLines(TextFiles& files, int number) {
  LineInput input = files.lineInput(number);
  CollectedLines collected;
  SameLine same;
  NoProgress progress;
  pumpLines(input, collected, same, progress);
  return std::move(collected.lines);
}

/// Pumps every line left in input `from` into output `to`, as read (zero bytes dropped in one
/// pass from buffer to buffer) or through SameLine: the number of lines.
inline std::int64_t pumpAllLines(TextFiles& files, int from, int to, bool asRead) {
  LineInput input = files.lineInput(from);
  LineOutput output = files.lineOutput(to);
  NoProgress progress;
  if (asRead) return copyLines(input, output, progress);
  SameLine same;
  return pumpLines(input, output, same, progress);
}

/// Every line of `bytes` as the reference reader takes them, in the CR or (`lfLines`) LF mode.
inline std::vector<Text> referenceLines(std::string_view bytes, bool lfLines = false) {
  ReferenceReader reference(bytes, lfLines);
  std::vector<Text> lines;
  std::string line;
  while (!reference.atEnd() && reference.readLine(line) == 0) lines.push_back(line);
  return lines;
}

/// A case of a reading table: a file's bytes and the lines they read as.
struct ReadCase {
  const char* label;
  std::string content;
  std::vector<Text> lines;
};

inline void PrintTo(const ReadCase& c, std::ostream* out) {
  *out << c.label;
}

/// Lines of 'p' ended by `end`, `size` bytes in all (0, or at least the size of `end`), none of
/// more than 1000 bytes: what brings the bytes after them to an offset at any block size.
inline std::string fillerLines(std::size_t size, std::string_view end = "\r\n") {
  std::string filler;
  while (size > 0) {
    std::size_t line = size < 1000 ? size : 1000;
    if (size - line != 0 && size - line < end.size()) line -= end.size();
    filler.append(line - end.size(), 'p').append(end);
    size -= line;
  }
  return filler;
}

/// A case of a reading table behind `size` bytes of filler lines ended by `end`: the lines the
/// filler reads as come first.
inline ReadCase afterFiller(const char* label, std::size_t size, std::string content,
                            std::vector<Text> lines, std::string_view end = "\r\n") {
  const std::string filler = fillerLines(size, end);
  std::vector<Text> all;
  for (std::size_t from = 0; from < filler.size();) {
    const std::size_t to = filler.find(end, from);
    all.emplace_back(filler.substr(from, to - from));
    from = to + end.size();
  }
  all.insert(all.end(), lines.begin(), lines.end());
  return ReadCase{label, filler + content, all};
}

}  // namespace kroma::testing_support
