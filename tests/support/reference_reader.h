// A plain, byte-at-a-time reading of text lines, kept as simple as the line format itself. CR
// lines: a line ends at CR (an LF right after it belongs to the line end), an LF run takes a CR
// directly behind it into the line. LF lines: a line ends at LF, a CR directly before the LF
// belongs to the line end, any other CR is data. In both, byte 0 is dropped, byte 26 ends the
// data, and a line of 32767 bytes or more is error 5. The file tests and the fuzz targets hold
// the program's buffered reader against it.
#pragma once

#include <string>
#include <string_view>

namespace kroma::testing_support {

class ReferenceReader {
 public:
  explicit ReferenceReader(std::string_view bytes, bool lfLines = false)
      : data_(bytes.substr(0, bytes.find('\x1a'))), lfLines_(lfLines) {}

  bool atEnd() const { return position_ >= data_.size(); }

  /// 0 with the next line in `line`, or the error number the read raises.
  int readLine(std::string& line) {
    line.clear();
    if (atEnd()) return 62;
    return lfLines_ ? readLfLine(line) : readCrLine(line);
  }

 private:
  int readCrLine(std::string& line) {
    while (position_ < data_.size()) {
      char c = data_[position_++];
      if (c == '\r') {
        if (nextIs('\n')) ++position_;
        return 0;
      }
      if (c == '\0') continue;
      if (!append(line, c)) return 5;
      if (c == '\n') {
        for (; nextIs('\n'); ++position_)
          if (!append(line, '\n')) return 5;
        if (nextIs('\r')) {
          if (!append(line, '\r')) return 5;
          ++position_;
        }
      }
    }
    return 0;
  }

  int readLfLine(std::string& line) {
    while (position_ < data_.size()) {
      char c = data_[position_++];
      if (c == '\n') return 0;
      if (c == '\r' && nextIs('\n')) {
        ++position_;
        return 0;
      }
      if (c == '\0') continue;
      if (!append(line, c)) return 5;
    }
    return 0;
  }

  bool nextIs(char c) const { return position_ < data_.size() && data_[position_] == c; }
  static bool append(std::string& line, char c) {
    if (line.size() + 1 >= 32767) return false;
    line += c;
    return true;
  }

  std::string_view data_;
  bool lfLines_;
  std::size_t position_ = 0;
};

}  // namespace kroma::testing_support
