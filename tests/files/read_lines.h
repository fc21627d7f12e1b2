// Whole files read line by line, through the file layer and through the reference reader that
// takes one byte at a time, so a test can compare the two.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "../../fuzz/support/reference_reader.h"
#include "files/text_files.h"

namespace kroma::testing_support {

/// Every line left in file `number`, each read as one view and copied.
inline std::vector<Text> readAllLines(TextFiles& files, int number) {
  std::vector<Text> lines;
  Text scratch;
  while (!files.atEnd(number)) lines.emplace_back(files.readLineView(number, scratch));
  return lines;
}

/// Every line left in file `number`, each read as the pieces of a room of `places` and joined.
inline std::vector<Text> readAllLinesAsPieces(TextFiles& files, int number, std::size_t places,
                                              Text& scratch) {
  std::vector<std::string_view> room(places);
  std::vector<Text> lines;
  while (!files.atEnd(number)) {
    Text line;
    for (std::string_view piece : files.readLine(number, scratch, room)) line += piece;
    lines.push_back(line);
  }
  return lines;
}

/// Every line of `bytes` as the reference reader takes them, in the CR or (`lfLines`) LF mode.
inline std::vector<Text> referenceLines(std::string_view bytes, bool lfLines = false) {
  fuzzing::ReferenceReader reference(bytes, lfLines);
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

}  // namespace kroma::testing_support
