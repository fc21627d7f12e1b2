// An open input or output of TextFiles held for a run of lines: each line is read, or put and
// ended, without looking the file up by its number again. The runs take one for each file of
// their line loops; a handle is valid while its file stays open.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "files/line_reader.h"
#include "files/line_writer.h"

namespace kroma {

class LineOutput;

class LineInput {
 public:
  LineInput(FileTable& files, OpenFile& file) : files_(files), file_(file) {}

  /// TextFiles::readNextLine of this input.
  bool readNextLine(Text& scratch, std::string_view& line) {
    return kroma::readNextLine(files_, file_, scratch, line);
  }
  /// TextFiles::copyNextLine from this input to `to`; the step is called as a `Step`.
  template <typename Step>
  bool copyNextLine(LineOutput& to, Text& scratch, Step& step);
  /// True, between lines, when taking the next line would wait for data: no line end (nor byte
  /// 26) is left in the buffer, and the input (a pipe or a terminal) has nothing ready to read.
  bool nextLineWouldWait() const { return kroma::nextLineWouldWait(files_, file_); }

 private:
  FileTable& files_;
  OpenFile& file_;
};

class LineOutput {
 public:
  LineOutput(FileTable& files, OpenFile& file) : files_(files), file_(file) {}

  /// TextFiles::lineRoom of this output.
  char* lineRoom(std::size_t size) { return kroma::lineRoom(file_, size); }
  /// TextFiles::endLineIn of this output.
  void endLineIn(std::size_t count) { kroma::endLineIn(files_, file_, count); }
  /// endLineIn for a count of at most the size lineRoom gave room for: inline for the usual
  /// line end.
  void endLineInRoom(std::size_t count) { kroma::endLineInRoom(files_, file_, count); }
  /// TextFiles::writeLine of this output.
  void writeLine(std::string_view text) {
    kroma::writeLine(files_, file_, std::span<const std::string_view>(&text, 1));
  }

 private:
  friend class LineInput;

  FileTable& files_;
  OpenFile& file_;
};

template <typename Step>
bool LineInput::copyNextLine(LineOutput& to, Text& scratch, Step& step) {
  return kroma::copyNextLine(files_, file_, to.file_, scratch, step);
}

}  // namespace kroma
