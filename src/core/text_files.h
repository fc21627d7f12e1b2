// Text line files by number (1..255): opened by name for input or output, read line by line
// (a line ends at CR, one LF after it belongs to the line end, byte 0 is dropped, byte 26 ends
// the data) and written as the bytes of each line followed by CR LF, through 8192-byte buffers.
#pragma once

#include <initializer_list>
#include <memory>
#include <string_view>

#include "core/text_primitives.h"

namespace kroma {

/// What the SCRN: and CONS: devices write through.
class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;
  /// SCRN: bytes shown with the console's printing operations.
  virtual void showOnScreen(std::string_view bytes) = 0;
  /// CONS: raw bytes to standard output, after the console's pending output.
  virtual void writeToConsole(std::string_view bytes) = 0;
};

class FileSystem;

class TextFiles {
 public:
  /// `fileSystem` is where files and devices are reached; null means the real system.
  explicit TextFiles(ConsoleDevice* console = nullptr, FileSystem* fileSystem = nullptr);
  /// Closes what is still open, dropping errors; endRun closes files properly first.
  ~TextFiles();
  TextFiles(const TextFiles&) = delete;
  TextFiles& operator=(const TextFiles&) = delete;

  /// Opens an existing file or an input device. `typedName` is the same name in the letter case
  /// the user typed (empty: same as name); it is preferred when several entries match.
  void openInput(std::string_view name, int number, std::string_view typedName = {});
  /// Opens or creates a file, or an output device; an existing file keeps its bytes until the
  /// first block is written. A file that is open under any number is refused with error 55.
  void openOutput(std::string_view name, int number, std::string_view typedName = {});
  /// Creates a new file under a unique name in the current directory, exclusively and with
  /// mode 0600, and opens it for output. Returns the full path it was created under.
  Text openTemporary(int number);
  /// True when nothing is left to read.
  bool atEnd(int number);
  /// Reads the next line into `line` (its old bytes replaced); no allocation once `line` has
  /// room. Error 62 at the end of the data.
  void readLine(int number, Text& line);
  Text readLine(int number);
  /// Writes the bytes of `text`, then CR LF.
  void writeLine(int number, std::string_view text);
  /// Closes the listed numbers, last listed first; an empty list closes every open file.
  /// Numbers that are not open are passed over.
  void closeFiles(std::initializer_list<int> numbers);
  /// Deletes the ordinary files the name matches ("*" and "?" allowed in the last component).
  void deleteFile(std::string_view name, std::string_view typedName = {});
  bool isOpen(int number) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kroma
