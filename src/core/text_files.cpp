/*
 * Offers file operations by number on top of one FileTable that the object owns. A call finds the
 * open file in the table and passes it to the line reader or line writer, or leaves the work to
 * the table. A line can be written in two ways: writeLine copies pieces, while lineRoom gives a
 * place to fill and endLineIn then ends the line there.
 */
#include "core/text_files.h"

#include <unistd.h>

#include "core/error.h"
#include "core/file_table.h"
#include "core/line_reader.h"
#include "core/line_writer.h"

namespace kroma {

TextFiles::TextFiles(ConsoleDevice* console, FileSystem* fileSystem)
    : table_(std::make_unique<FileTable>(
          console, fileSystem != nullptr ? *fileSystem : systemFileSystem())) {}

// Defined where FileTable is a complete type, which the unique_ptr needs to delete it.
TextFiles::~TextFiles() = default;

void TextFiles::openInput(std::string_view name, int number, std::string_view typedName) {
  table_->open(name, typedName, number, Direction::kInput);
}

void TextFiles::openOutput(std::string_view name, int number, std::string_view typedName) {
  table_->open(name, typedName, number, Direction::kOutput);
}

void TextFiles::openOutputReplacing(std::string_view name, int number, std::string_view typedName,
                                    const std::optional<FileStatus>& replaced) {
  table_->openReplacing(name, typedName, number, replaced);
}

void TextFiles::completeOutput(int number) {
  table_->complete(number);
}

void TextFiles::openTemporary(int number) {
  table_->openTemporary(number);
}

void TextFiles::readBack(int number) {
  table_->readBack(number);
}

std::optional<FileStatus> TextFiles::regularFileIdentity(int number) const {
  const OpenFile* file = table_->find(number);
  // A number that is not open and an open file that is not regular give the same empty answer.
  if (file == nullptr || !isRegular(file->identity)) return std::nullopt;
  return file->identity;
}

namespace {

[[noreturn]] void refuseStandardOutput(int number) {
  // Raised and caught at once so that the details can be filled in: the reference is to the
  // exception itself, so the bare throw passes it on with them.
  try {
    raiseError(errors::kFileAlreadyOpen);
  } catch (KromaError& refusal) {
    ErrorContext& context = refusal.context();
    context.fileNumber = number;
    context.step = FileStep::kOpen;
    context.standardOutput = true;
    throw;
  }
}

}  // namespace

void TextFiles::requireStandardOutputApart(int inputNumber, std::string_view outputName,
                                           int outputNumber, std::string_view typedOutputName) {
  const std::optional<FileStatus> standardOutput = statusOf(fileSystem(), STDOUT_FILENO);
  // A terminal or a pipe as standard output cannot be the same regular file as either side, so
  // there is nothing to compare.
  if (!isRegular(standardOutput)) return;
  if (sameRegularFile(regularFileIdentity(inputNumber), standardOutput))
    refuseStandardOutput(inputNumber);
  if (sameRegularFile(table_->existingFile(outputName, typedOutputName), standardOutput))
    refuseStandardOutput(outputNumber);
}

bool TextFiles::atEnd(int number) {
  // This may refill the buffer, so asking for the end can itself read from the file and wait.
  return !lineAvailable(table_->fileSystem(), table_->input(number, errors::kBadFileMode));
}

std::span<const std::string_view> TextFiles::readLine(int number, Text& scratch,
                                                      std::span<std::string_view> room) {
  if (room.empty()) raiseError(errors::kIllegalFunctionCall);
  return readLinePieces(table_->fileSystem(), table_->input(number, errors::kInputPastEndOfFile),
                        scratch, room);
}

void TextFiles::writeLine(int number, std::span<const std::string_view> pieces) {
  // The kroma:: is needed: inside the class the plain name finds the member function, not the free
  // one.
  kroma::writeLine(*table_, table_->output(number), pieces);
}

char* TextFiles::lineRoom(int number, std::size_t size) {
  return kroma::lineRoom(table_->output(number), size);
}

void TextFiles::endLineIn(int number, std::size_t count) {
  // The room is tested again for count, so ending a line where lineRoom gave null raises an error.
  kroma::endLineIn(*table_, table_->output(number), count);
}

void TextFiles::closeFiles(std::initializer_list<int> numbers) {
  table_->closeFiles(numbers);
}

void TextFiles::setLineMode(LineMode mode) {
  lineMode_ = mode;  // to be used by the reader and writer
}

bool TextFiles::readLfWithoutCrLineEnd(int /*number*/) const {
  return false;
}

FileSystem& TextFiles::fileSystem() const {
  return table_->fileSystem();
}

}  // namespace kroma
