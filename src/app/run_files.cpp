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
    inputReadAsOneLine_ = false;
  }
}

const RunFile* RunFiles::output() const {
  for (const auto& file : files_)
    if (file && file->role == FileRole::kOutput) return &*file;
  return nullptr;
}

void RunFiles::noteOutputFate(const TextFiles& files) {
  for (std::size_t number = 1; number < files_.size(); ++number)
    if (files_[number] && files_[number]->role == FileRole::kOutput)
      outputFate_ = files.outputFate(static_cast<int>(number));
}

}  // namespace kroma
