/*
 * Keeps a small table of the run's files by number and answers from it when messages are built.
 * The input must be asked about while open, the output's fate after closing.
 */
#include "app/run_files.h"

#include <cstddef>

#include "base/error.h"
#include "files/file_names.h"

namespace kroma {

void RunFiles::name(int number, FileRole role, std::string_view typedName) {
  if (number < 1 || number > kHighestNumber) return;
  files_[static_cast<std::size_t>(number)] =
      RunFile{role, Text(typedName), deviceOf(typedName).device != Device::kNone};
}

const RunFile* RunFiles::find(int number) const {
  if (number < 1 || number > kHighestNumber) return nullptr;
  const auto& file = files_[static_cast<std::size_t>(number)];
  return file ? &*file : nullptr;
}

void RunFiles::noteInputLineEnds(const TextFiles& files) {
  if (inputReadAsOneLine_) return;
  try {
    inputReadAsOneLine_ = files.readLfWithoutCrLineEnd(kInput);
  } catch (const KromaError&) {
    // Storing false rather than leaving the answer unset means that a later call does not ask
    // again.
    inputReadAsOneLine_ = false;
  }
}

int RunFiles::outputNumber() const {
  for (int number = 1; number <= kHighestNumber; ++number)
    if (const RunFile* file = find(number); file != nullptr && file->role == FileRole::kOutput)
      return number;
  return 0;
}

const RunFile* RunFiles::output() const {
  // With no output named the number is 0, which find turns into null.
  return find(outputNumber());
}

void RunFiles::noteOutputFate(const TextFiles& files) {
  if (const int number = outputNumber(); number != 0) outputFate_ = files.outputFate(number);
}

}  // namespace kroma
