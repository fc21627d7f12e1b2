// The files of a run by their numbers: what each one is to the user (the input, the output, the
// temporary file) and the name it was given, so that an error on a file number can be named; and
// whether the input turned out to be Unix text that was read as one line; the escape sequences
// other than kroma's colours that a strip kept; and what became of an output the run dropped.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "base/text_primitives.h"
#include "files/text_files.h"
#include "strip/color_stripper.h"

namespace kroma {

enum class FileRole { kInput, kOutput, kTemporary };

struct RunFile {
  FileRole role = FileRole::kInput;
  /// The name as the user typed it; empty for the temporary file.
  Text typedName;
  /// A device name (KYBD:, CONS:, ...), which is opened rather than created.
  bool isDevice = false;
};

class RunFiles {
 public:
  /// The number the input is opened under in both runs.
  static constexpr int kInput = 1;

  /// Records what file `number` (1..3) stands for; a later call for the same number replaces it.
  void name(int number, FileRole role, std::string_view typedName = {});
  /// What file `number` stands for; null for a number no run gave.
  const RunFile* find(int number) const;

  /// Asks, while the input is still open, whether it held LF line ends but no CR line end; only
  /// the first call asks. A closed or never opened input counts as no.
  void noteInputLineEnds(const TextFiles& files);
  /// The answer noteInputLineEnds got: the input was Unix text read as one line.
  bool inputReadAsOneLine() const { return inputReadAsOneLine_.value_or(false); }

  /// The other escape sequences the first pass of a strip run without --all kept.
  void noteKeptSequences(const KeptSequences& kept) { keptSequences_ = kept; }
  const KeptSequences& keptSequences() const { return keptSequences_; }

  /// Asks, once the run's files are closed, what became of the output if it was dropped.
  void noteOutputFate(const TextFiles& files);
  /// The output's typed name and what became of it; kNone when nothing needs saying.
  const RunFile* output() const;
  OutputFate outputFate() const { return outputFate_; }

 private:
  static constexpr int kHighestNumber = 3;
  /// The number the output was given; 0 when none was.
  int outputNumber() const;
  std::array<std::optional<RunFile>, kHighestNumber + 1> files_;
  std::optional<bool> inputReadAsOneLine_;
  KeptSequences keptSequences_;
  OutputFate outputFate_ = OutputFate::kNone;
};

}  // namespace kroma
