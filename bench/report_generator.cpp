// Writes the benchmark's test data: a score report of LINES CR LF lines and, optionally, the
// same report coloured with the layout '1 11 1 15 10 16 27 14', ending in the reset line.
// The same line count always gives the same bytes.
//
// Usage: kroma_report_generator LINES PLAIN_FILE [COLOURED_FILE]

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "report_lines.h"

namespace {

// Gathers lines into 1 MiB blocks; any failure ends the program with a message.
class BlockWriter {
 public:
  explicit BlockWriter(const char* name) : name_(name), file_(std::fopen(name, "wb")) {
    if (!file_) fail("cannot create");
    buffer_.reserve(kBlock + 4096);
  }
  ~BlockWriter() {
    if (file_) std::fclose(file_);
  }
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  void writeLine(std::string_view text) {
    buffer_.append(text).append("\r\n");
    if (buffer_.size() >= kBlock) flush();
  }
  void close() {
    flush();
    std::FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0) fail("cannot write");
  }

 private:
  static constexpr std::size_t kBlock = 1 << 20;
  void flush() {
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
      fail("cannot write");
    }
    buffer_.clear();
  }
  [[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s %s\n", what, name_);
    std::exit(1);
  }

  const char* name_;
  std::FILE* file_;
  std::string buffer_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: %s LINES PLAIN_FILE [COLOURED_FILE]\n", argv[0]);
    return 2;
  }
  char* end = nullptr;
  unsigned long long lines = std::strtoull(argv[1], &end, 10);
  if (*end != '\0' || lines == 0) {
    std::fprintf(stderr, "LINES must be a positive number\n");
    return 2;
  }
  BlockWriter plain(argv[2]);
  std::unique_ptr<BlockWriter> coloured;
  if (argc == 4) coloured = std::make_unique<BlockWriter>(argv[3]);

  kroma::bench::ReportLines report;
  std::string line;
  std::string colouredLine;
  for (unsigned long long lineNo = 1; lineNo <= lines; ++lineNo) {
    report.next(line);
    plain.writeLine(line);
    if (coloured) {
      kroma::bench::colourLine(line, lineNo, colouredLine);
      coloured->writeLine(colouredLine);
    }
  }
  plain.close();
  if (coloured) {
    coloured->writeLine(kroma::bench::kColouredLastLine);
    coloured->close();
  }
  return 0;
}
