/*
 * Turns an error number and the raising call's source position into a thrown KromaError, whose
 * message is looked up only when asked for.
 */
#include "base/error.h"

#include <array>
#include <utility>

namespace kroma {
namespace {

constexpr std::array<std::pair<int, std::string_view>, 19> kMessages{{
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {57, "Device I/O error"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {72, "Disk-media error"},
    {75, "Path/File access error"},
    {76, "Path not found"},
}};

// The base name of the source file and the line: the same on every build of the same code.
std::uint32_t placeCode(const std::source_location& where) {
  std::string_view file = where.file_name();
  if (auto slash = file.rfind('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (unsigned char c : file) hash = (hash ^ c) * 16777619u;
  return ((hash ^ (hash >> 16)) & 0xFFFFu) << 16 | (where.line() & 0xFFFFu);
}

}  // namespace

std::string_view errorMessage(int number) {
  for (const auto& [n, message] : kMessages)
    if (n == number) return message;
  return "Unprintable error";
}

const char* KromaError::what() const noexcept {
  // The pointer is null-terminated because each view errorMessage returns spans a whole string
  // literal; a view of part of one would break this.
  return errorMessage(number_).data();
}

void raiseError(int number, std::source_location where) {
  throw KromaError(number, placeCode(where));
}

void raiseError(int number, const ErrorContext& context, std::source_location where) {
  KromaError error(number, placeCode(where));
  // Filled in before the throw, because the exception in flight is made from this local object.
  error.context() = context;
  throw error;
}

}  // namespace kroma
