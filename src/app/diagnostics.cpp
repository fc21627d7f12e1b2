#include "app/diagnostics.h"

#include <algorithm>

#include "app/word_positions.h"

namespace kroma {
namespace {

using namespace word_positions;

constexpr std::string_view kProgram = "kroma: ";
constexpr std::string_view kSeeHelp = "; see 'kroma --help'";

// The file as the user knows it: its name, or what it is for a file the user did not name.
std::string fileShown(const RunFile* file, int number) {
  if (file == nullptr) return "file " + std::to_string(number);
  if (file->role == FileRole::kTemporary) return "the temporary file";
  return quoted(file->typedName);
}

std::string roleShown(const RunFile* file) {
  if (file == nullptr || file->role == FileRole::kTemporary) return {};
  return file->role == FileRole::kInput ? "input " : "output ";
}

// The command word a file of the run was named by.
int nameWordOf(const RunFile& file) {
  return file.role == FileRole::kInput ? kInput : kOutput;
}

std::string openingShown(const RunFile* file, int number) {
  if (file != nullptr && file->role == FileRole::kTemporary)
    return "cannot make the temporary file in the current directory";
  if (file != nullptr && file->typedName.empty())
    return "no " + roleShown(file) + "file named (word " + std::to_string(nameWordOf(*file)) + ")";
  const bool creates = file != nullptr && file->role == FileRole::kOutput && !file->isDevice;
  return std::string(creates ? "cannot create " : "cannot open ") + roleShown(file) +
         fileShown(file, number);
}

std::string stepShown(std::string_view verb, const RunFile* file, int number) {
  return "cannot " + std::string(verb) + " " + roleShown(file) + fileShown(file, number);
}

// What was being done with a file when the error struck.
std::string fileActivity(const KromaError& error, const RunFiles& files) {
  const ErrorContext& context = error.context();
  const RunFile* file = files.find(context.fileNumber);
  const std::string shown = fileShown(file, context.fileNumber);
  const std::string line = "line " + std::to_string(context.lineNumber) + " of " + shown;
  if (context.standardOutput)
    return "refusing to write to standard output: it is the " + roleShown(file) + shown;
  switch (context.step) {
    case FileStep::kOpen:
      return openingShown(file, context.fileNumber);
    case FileStep::kRead:
      if (context.lineTooLong)
        return line + " is longer than " + std::to_string(kLongestLine) + " bytes";
      return context.lineNumber > 0 ? "cannot read " + line
                                    : stepShown("read", file, context.fileNumber);
    case FileStep::kWrite:
      return stepShown("write", file, context.fileNumber);
    case FileStep::kClose:
      return stepShown("close", file, context.fileNumber);
    case FileStep::kNone:
      break;
  }
  return "cannot use " + roleShown(file) + shown;
}

// The colorizer names the input line whose coloured form is too long.
std::string colouringActivity(std::int64_t lineNumber, const RunFiles& files) {
  return "line " + std::to_string(lineNumber) + " of " +
         fileShown(files.find(RunFiles::kInput), 1) + " is longer than " +
         std::to_string(kMaxTextLength) + " bytes once coloured";
}

// "words 3 to 5 (the header count, the header colour, the start of field 1) are missing": when the
// words end before word n, every word from the first one missing is named with it.
// "word 4 (the header colour)": the word's number, and what it means where it means anything.
std::string wordShown(int n) {
  std::string shown = "word " + std::to_string(n);
  if (const std::string meaning = wordMeaning(n); !meaning.empty()) shown += " (" + meaning + ")";
  return shown;
}

std::string missingWordsActivity(int n, const CommandWords& words) {
  const int first = std::max(words.count() + 1, kHeaderCount);
  if (first >= n) return wordShown(n) + " is missing";
  std::string meanings;
  for (int k = first; k <= n; ++k) meanings += (k > first ? ", " : "") + wordMeaning(k);
  return "words " + std::to_string(first) + " to " + std::to_string(n) + " (" + meanings +
         ") are missing";
}

std::string wordActivity(int n, const CommandWords& words) {
  const Text& typed = words.typedWord(n);
  if (typed.empty()) return missingWordsActivity(n, words);
  return wordShown(n) + " is " + quoted(typed);
}

std::string splitArgumentActivity(const CommandWords& words) {
  const int word = words.firstWordOfSplitName();
  return "argument " + std::to_string(words.argumentOf(word) + 1) + " " +
         quoted(words.blankArgumentOf(word)) +
         " holds a blank, so its words would be read as separate names";
}

// What the run was doing when the error struck; empty when nothing more is known.
std::string activity(const KromaError& error, const CommandWords* words, const RunFiles& files) {
  if (words == nullptr) {
    if (error.number() == errors::kIllegalFunctionCall)
      return "the command line is longer than " + std::to_string(kMaxTextLength) + " bytes";
    return "cannot read the command line";
  }
  if (error.context().argument > 0) return splitArgumentActivity(*words);
  if (error.context().word > 0) return wordActivity(error.context().word, *words);
  if (error.context().fileNumber > 0) return fileActivity(error, files);
  if (error.context().lineNumber > 0) return colouringActivity(error.context().lineNumber, files);
  return {};
}

// What a word of the layout may be, for an error that found it out of its range.
std::string wordRange(int n) {
  if (n == kHeaderCount) return "the header count is 0 to 32767";
  if (isStartWord(n)) return "a field starts at a column from 1 to 32767";
  if (isLengthWord(n)) return "a length is 0 to 32767 bytes (32767 takes the rest of the line)";
  return "a colour is 0 to 17";
}

std::string rangeHint(const KromaError& error) {
  const int word = error.context().word;
  const bool outOfRange =
      error.number() == errors::kIllegalFunctionCall || error.number() == errors::kOverflow;
  if (word < kHeaderCount || word > kLastField || !outOfRange) return {};
  return "; " + wordRange(word);
}

// A name that fails to open and came from an argument with a blank in it: the argument was
// split into words, and only standard input or output takes such a file.
std::string blankNameHint(const KromaError& error, const CommandWords* words,
                          const RunFiles& files) {
  const RunFile* file = files.find(error.context().fileNumber);
  if (words == nullptr || file == nullptr || file->role == FileRole::kTemporary ||
      error.context().step != FileStep::kOpen || error.context().word > 0)
    return {};
  const std::string& argument = words->blankArgumentOf(nameWordOf(*file));
  if (argument.empty()) return {};
  const bool input = file->role == FileRole::kInput;
  return "; the argument " + quoted(argument) +
         " holds a blank and was split into words: give such a file as - with " +
         (input ? "<" : ">");
}

// What became of an output the failed run dropped: a file it was to replace is as it was, a new
// one that would have ended mid-line is gone.
std::string outputFateShown(const RunFiles& files) {
  const RunFile* output = files.output();
  if (output == nullptr) return {};
  switch (files.outputFate()) {
    case OutputFate::kLeftAsItWas:
      return "; " + quoted(output->typedName) + " was left as it was";
    case OutputFate::kNotKept:
      return "; " + quoted(output->typedName) + " was not kept: it could not be written whole";
    case OutputFate::kNone:
      break;
  }
  return {};
}

}  // namespace

std::string quoted(std::string_view text) {
  std::string shown = controlsShownAsQuestionMarks(text);
  shown.insert(shown.begin(), '\'');
  shown.push_back('\'');
  return shown;
}

std::string errorLine(const KromaError& error, const CommandWords* words, const RunFiles& files) {
  std::string line(kProgram);
  if (const std::string doing = activity(error, words, files); !doing.empty()) line += doing + ": ";
  line += errorMessage(error.number());
  line += " (error " + std::to_string(error.number()) + ")";
  line += rangeHint(error) + blankNameHint(error, words, files);
  if (error.context().argument > 0)
    line +=
        "; give a file whose name holds a blank as - with < or >, or give all the words in "
        "one argument";
  if (files.inputReadAsOneLine()) {
    const bool namesTheInput = error.context().word == 0 &&
                               error.context().fileNumber == RunFiles::kInput && words != nullptr;
    line += namesTheInput ? "; the file" : "; the input";
    line += " has LF line ends, use --lf";
  }
  return line + outputFateShown(files);
}

std::string unixTextWarning(const RunFiles& files) {
  return std::string(kProgram) + "warning: " + fileShown(files.find(RunFiles::kInput), 1) +
         " has LF line ends and was read as one line; use --lf";
}

std::string noArgumentsLine() {
  return std::string(kProgram) + "no arguments" + std::string(kSeeHelp);
}

std::string unknownOptionLine(std::string_view option) {
  return std::string(kProgram) + "unknown option " + quoted(option) + std::string(kSeeHelp);
}

std::string misusedOptionsLine(std::string_view why) {
  return std::string(kProgram) + std::string(why) + std::string(kSeeHelp);
}

}  // namespace kroma
