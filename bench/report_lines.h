// The lines of the benchmark's generated score report: a header, then names padded to 15
// columns, numbers and words, about 48 bytes a line, and their coloured form for the layout
// '1 11 1 15 10 16 27 14'. The sequence depends only on the seed, so every run sees the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kroma::bench {

inline constexpr std::string_view kReportHeader =
    "Name           Score  Amount     Region   Remarks";
/// The reset sequence that ends a coloured file.
inline constexpr std::string_view kColouredLastLine = "\x1b[0m";

class ReportLines {
 public:
  explicit ReportLines(std::uint64_t seed = 20240611) : state_(seed) {}
  /// Fills `line` with the next line of the report: line 1 is the header; roughly one line in a
  /// thousand is empty.
  void next(std::string& line);

 private:
  std::uint64_t random();
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(random() % n); }
  void bodyLine(std::string& line);

  std::uint64_t state_;
  std::uint64_t lineNo_ = 0;
};

/// The coloured form of input line `lineNo` (1 is the header), as the colorizer writes it.
void colourLine(std::string_view line, std::uint64_t lineNo, std::string& out);

}  // namespace kroma::bench
