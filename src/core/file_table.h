// The open files by their numbers 1..255, and the steps of opening and closing them: a name is
// a device or a disk file found from the current directory, an output is never a file that is
// open already, and closing writes out every buffered byte first. The blocks of an output are
// written out here too, since a failed write closes the file and frees its number. An output
// that replaces a file is a new file beside it that takes its place only when complete.
#pragma once

#include <array>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/devices.h"
#include "core/error.h"
#include "core/open_file.h"

namespace kroma {

class FileTable {
 public:
  FileTable(ConsoleDevice* console, FileSystem& fileSystem);
  /// Closes what is still open, dropping errors.
  ~FileTable();
  FileTable(const FileTable&) = delete;
  FileTable& operator=(const FileTable&) = delete;

  FileSystem& fileSystem() const { return fileSystem_; }
  /// The open file of that number, or null.
  OpenFile* find(int number) const {
    return number >= 1 && number <= kHighestNumber ? table_[number].get() : nullptr;
  }
  /// The input `number`: error 52 when nothing is open under it, `errorForOutput` for an output.
  OpenFile& input(int number, int errorForOutput) const {
    return opened(number, Direction::kInput, errorForOutput);
  }
  /// The output `number`: error 52 when nothing is open under it, 54 for an input.
  OpenFile& output(int number) const {
    return opened(number, Direction::kOutput, errors::kBadFileMode);
  }

  /// Opens a file or a device under the free number `number`; see TextFiles.
  void open(std::string_view name, std::string_view typedName, int number, Direction direction);
  /// Opens an output that replaces `replaced` when it names that file; see TextFiles.
  void openReplacing(std::string_view name, std::string_view typedName, int number,
                     const std::optional<FileStatus>& replaced);
  /// Creates a new private file without a name in the current directory and opens it for
  /// output; see TextFiles.
  void openTemporary(int number);
  /// Turns the output `number` into an input read from its start; see TextFiles.
  void readBack(int number);
  /// Closes the output `number`, putting a replacing output in its target's place.
  void complete(int number);
  /// Closes the listed numbers, last listed first, or every open file for an empty list.
  void closeFiles(std::initializer_list<int> numbers);
  /// The identity of the existing regular file that `name` would open (links followed); none
  /// for a device, a missing file or a name that cannot be resolved.
  std::optional<FileStatus> existingFile(std::string_view name, std::string_view typedName) const;

  /// Writes the bytes waiting in the buffer of an output out to its file or device.
  void writeOut(OpenFile& file);

 private:
  static constexpr int kHighestNumber = 255;

  OpenFile& opened(int number, Direction direction, int errorForOther) const {
    OpenFile* file = find(number);
    if (file == nullptr || file->direction != direction) refuse(file, errorForOther);
    return *file;
  }
  [[noreturn]] static void refuse(const OpenFile* file, int errorForOther);
  void requireFreeNumber(int number) const;
  bool isOpenFile(std::string_view path, const std::optional<FileStatus>& identity) const;
  bool isOpenSerialPort(int unit) const;
  ResolvedName resolveDiskName(std::string_view name, std::string_view typedName) const;
  std::unique_ptr<OpenFile> openDiskFile(const ResolvedName& resolved, Direction direction);
  std::optional<std::string> replacedTarget(const ResolvedName& resolved,
                                            const FileStatus& replaced);
  std::unique_ptr<OpenFile> createReplacement(const std::string& target,
                                              const FileStatus& replaced);
  int createTemporary(const std::string& directory, std::string& name);
  int createNamedFile(const std::string& directory, std::string& name);
  void install(std::unique_ptr<OpenFile> file, int number);
  void close(OpenFile& file);
  void closeHandle(const OpenFile& file);
  void removeCreatedName(OpenFile& file);
  void discard(OpenFile& file);
  void putInPlace(OpenFile& file);
  std::size_t writeBlock(OpenFile& file, std::string_view block);
  [[noreturn]] void failOutput(OpenFile& file, int error);
  [[noreturn]] void failStandardOutput(OpenFile& file, int error);

  ConsoleDevice* console_;
  FileSystem& fileSystem_;
  std::array<std::unique_ptr<OpenFile>, kHighestNumber + 1> table_;
};

}  // namespace kroma
