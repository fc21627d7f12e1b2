// Numbered errors: every failing operation throws one, and only the trap in main catches it.
#pragma once

#include <cstdint>
#include <exception>
#include <source_location>
#include <string_view>

namespace kroma {

/// Error numbers raised by the operations, with the messages of errorMessage().
namespace errors {
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kTypeMismatch = 13;
inline constexpr int kOutOfStringSpace = 14;
inline constexpr int kBadFileNameOrNumber = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kBadFileMode = 54;
inline constexpr int kFileAlreadyOpen = 55;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEndOfFile = 62;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kDiskMediaError = 72;
inline constexpr int kPathFileAccessError = 75;
inline constexpr int kPathNotFound = 76;
}  // namespace errors

/// The message of an error number; "Unprintable error" for a number without one.
std::string_view errorMessage(int number);

/// The step of a file that an error struck.
enum class FileStep { kNone, kOpen, kRead, kWrite, kClose };

/// What the failing operation was doing, filled in on the way up by the layers that know it, so
/// that the error can be named to the user. Nothing here changes how the error is handled.
struct ErrorContext {
  /// The file number the operation worked on; 0 when it worked on no file.
  int fileNumber = 0;
  FileStep step = FileStep::kNone;
  /// The line of that file being read, counted from 1; 0 when not known.
  std::int64_t lineNumber = 0;
  /// Reading stopped because the line is longer than a text can hold.
  bool lineTooLong = false;
  /// The command word being converted, counted from 1; 0 when none was.
  int word = 0;
  /// The argument (after the options, counted from 1) refused because it holds a blank and
  /// would be split into file names; 0 for none.
  int argument = 0;
  /// Standard output is the file that fileNumber names: the run was refused before it wrote
  /// anything there, and ends without the usage screen, which would go into that file too.
  bool standardOutput = false;
};

/// A raised error: its number and a stable code for the place that raised it.
class KromaError : public std::exception {
 public:
  KromaError(int number, std::uint32_t place) : number_(number), place_(place) {}
  int number() const { return number_; }
  /// Identifies where the failing operation was called from; stable across runs and builds.
  std::uint32_t place() const { return place_; }
  const char* what() const noexcept override;
  const ErrorContext& context() const { return context_; }
  /// For a layer that catches the error, adds what it knows and throws it on.
  ErrorContext& context() { return context_; }

 private:
  int number_;
  std::uint32_t place_;
  ErrorContext context_;
};

/// Abandons the current operation with error `number`; never returns.
[[noreturn]] void raiseError(int number,
                             std::source_location where = std::source_location::current());
/// Raises error `number` with the context its raiser knows already.
[[noreturn]] void raiseError(int number, const ErrorContext& context,
                             std::source_location where = std::source_location::current());

}  // namespace kroma
