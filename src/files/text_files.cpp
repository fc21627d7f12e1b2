/*
 * Forwards each call on a numbered file to one shared FileTable, which holds the open files and
 * their state. Calls that open, complete or read back a file run inside onFile with the number and
 * step that an error should carry. The per-line calls instead look the number up in the table and
 * hand the open file to the line reader or writer. The standard output check and the LF check only
 * query state and change no file.
 */
#include "files/text_files.h"

#include <unistd.h>

#include "base/error.h"
#include "files/internal/file_table.h"
#include "files/line_pump.h"
#include "files/line_writer.h"

namespace kroma {
namespace {

[[noreturn]] void refuseStandardOutput(int number) {
  raiseError(errors::kFileAlreadyOpen,
             ErrorContext{.fileNumber = number, .step = FileStep::kOpen, .standardOutput = true});
}

}  // namespace

// Errors name their file and step (ErrorContext): the steps done for every line, reading and
// writing, where they are raised, so that no try block costs those paths; the others through
// onFile.

TextFiles::TextFiles(ConsoleDevice* console, FileSystem* fileSystem)
    : table_(std::make_unique<FileTable>(
          console, fileSystem != nullptr ? *fileSystem : systemFileSystem())) {}

// Defined here because destroying the unique_ptr needs the complete FileTable, which the header
// only declares.
TextFiles::~TextFiles() = default;

void TextFiles::setWaitNotice(WaitNotice* notice) {
  table_->setWaitNotice(notice);
}

void TextFiles::openInput(std::string_view name, int number, std::string_view typedName) {
  onFile(number, FileStep::kOpen,
         [&] { table_->open(name, typedName, number, Direction::kInput); });
}

void TextFiles::openOutput(std::string_view name, int number, std::string_view typedName) {
  onFile(number, FileStep::kOpen,
         [&] { table_->open(name, typedName, number, Direction::kOutput); });
}

void TextFiles::openOutputReplacing(std::string_view name, int number, std::string_view typedName,
                                    const std::optional<FileStatus>& replaced) {
  onFile(number, FileStep::kOpen,
         [&] { table_->openReplacing(name, typedName, number, replaced); });
}

OutputFate TextFiles::outputFate(int number) const {
  return table_->outputFate(number);
}

void TextFiles::completeOutput(int number) {
  onFile(number, FileStep::kClose, [&] { table_->complete(number); });
}

void TextFiles::openTemporary(int number) {
  onFile(number, FileStep::kOpen, [&] { table_->openTemporary(number); });
}

// The step is kWrite although the number ends up as an input, so a failure here is reported as one
// of writing.
void TextFiles::readBack(int number) {
  onFile(number, FileStep::kWrite, [&] { table_->readBack(number); });
}

// A number that is not open gives an empty result, not an error.
std::optional<FileStatus> TextFiles::regularFileIdentity(int number) const {
  const OpenFile* file = table_->find(number);
  if (file == nullptr || !isRegular(file->identity)) return std::nullopt;
  return file->identity;
}

void TextFiles::requireStandardOutputApart(int inputNumber, std::string_view outputName,
                                           int outputNumber, std::string_view typedOutputName) {
  const std::optional<FileStatus> standardOutput = statusOf(fileSystem(), STDOUT_FILENO);
  // A terminal or pipe ends the check here, before the output name is looked up.
  if (!isRegular(standardOutput)) return;
  // The input is tested first, so if both names lead to standard output's file, the error carries
  // the input's number.
  if (sameRegularFile(regularFileIdentity(inputNumber), standardOutput))
    refuseStandardOutput(inputNumber);
  // Looked up by name, so the output need not be open yet.
  if (sameRegularFile(table_->existingFile(outputName, typedOutputName), standardOutput))
    refuseStandardOutput(outputNumber);
}

void TextFiles::writeLine(int number, std::span<const std::string_view> pieces) {
  OpenFile& file = table_->output(number);
  // The qualifier is needed: inside the class, plain writeLine would find only the members.
  kroma::writeLine(file, file, pieces);
}

LineInput TextFiles::lineInput(int number) {
  OpenFile& file = table_->input(number, errors::kBadFileMode);
  return LineInput(file, file);
}

LineOutput TextFiles::lineOutput(int number) {
  OpenFile& file = table_->output(number);
  return LineOutput(file, file);
}

// Takes several numbers, so there is no single one to pass to onFile.
void TextFiles::closeFiles(std::initializer_list<int> numbers) {
  table_->closeFiles(numbers);
}

void TextFiles::abandonFiles() {
  table_->abandonFiles();
}

void TextFiles::setLineMode(LineMode mode) {
  table_->setLineMode(mode);
}

bool TextFiles::readLfWithoutCrLineEnd(int number) const {
  const OpenFile* file = table_->find(number);
  // heldLf is tested last, once the number is known to be an input in CR mode.
  if (file == nullptr || file->direction != Direction::kInput || file->lineMode != LineMode::kCr ||
      !file->heldLf)
    return false;
  // Every line but the last one begun ends at a CR.
  return file->linesBegun == 0 || (file->linesBegun == 1 && file->lineEndedWithoutCr);
}

FileSystem& TextFiles::fileSystem() const {
  return table_->fileSystem();
}

}  // namespace kroma
