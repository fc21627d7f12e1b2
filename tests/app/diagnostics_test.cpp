/*
 * Pins the exact one-line messages that errors and warnings become. Two helpers build a KromaError
 * and fill in its context the way a failing layer would, and errorLine turns it into text with the
 * help of the command words and the names kept in RunFiles. The context decides the wording: a
 * file with a step, a line number, a word, or nothing but the error's own message. The remaining
 * tests cover control bytes and the lines that need no error at all.
 */
#include "app/diagnostics.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace kroma {
namespace {

// An error as the file layer hands it up.
KromaError fileError(int number, int fileNumber, FileStep step, std::int64_t lineNumber = 0,
                     bool lineTooLong = false) {
  KromaError error(number, 0);
  error.context().fileNumber = fileNumber;
  error.context().step = step;
  error.context().lineNumber = lineNumber;
  error.context().lineTooLong = lineTooLong;
  return error;
}

KromaError wordError(int number, int word) {
  KromaError error(number, 0);
  error.context().word = word;
  return error;
}

class ErrorLineTest : public testing::Test {
 protected:
  ErrorLineTest() {
    runFiles.name(1, FileRole::kInput, "Report.txt");
    runFiles.name(2, FileRole::kOutput, "out/Report.ans");
  }

  std::string lineOf(const KromaError& error) { return errorLine(error, &words, runFiles); }

  // Six words, two of them wrong on purpose: word 4 is 18, one past the last colour, and word 6
  // ends in the letter O instead of a zero. Words 7 and up are missing, which the test of missing
  // words relies on.
  CommandWords words = CommandWords::split("Report.txt out/Report.ans 1 18 0 8O");
  RunFiles runFiles;
};

struct FileCase {
  const char* name;
  KromaError error;
  std::string line;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name on a failure;
// without it the struct would be shown as raw bytes.
void PrintTo(const FileCase& c, std::ostream* out) {
  *out << c.name;
}

class FileErrorLine : public ErrorLineTest, public testing::WithParamInterface<FileCase> {};

TEST_P(FileErrorLine, NamesTheStepAndTheFileAsTyped) {
  EXPECT_EQ(lineOf(GetParam().error), GetParam().line);
}

// The same error 5 reads in two ways. With file 1, the read step and lineTooLong set, the line was
// too long as read (32766 bytes); with file 0, no step and only a line number, it grew too long
// once coloured (32767), and the input's name is still used. File 9 has no name in runFiles, so
// its number stands in.
INSTANTIATE_TEST_SUITE_P(
    Steps, FileErrorLine,
    testing::Values(
        FileCase{"OpenInput", fileError(53, 1, FileStep::kOpen),
                 "kroma: cannot open input 'Report.txt': File not found (error 53)"},
        FileCase{"CreateOutput", fileError(76, 2, FileStep::kOpen),
                 "kroma: cannot create output 'out/Report.ans': Path not found (error 76)"},
        FileCase{"ReadInput", fileError(72, 1, FileStep::kRead),
                 "kroma: cannot read input 'Report.txt': Disk-media error (error 72)"},
        FileCase{"ReadALine", fileError(57, 1, FileStep::kRead, 12),
                 "kroma: cannot read line 12 of 'Report.txt': Device I/O error (error 57)"},
        FileCase{"LineTooLong", fileError(5, 1, FileStep::kRead, 3, true),
                 "kroma: line 3 of 'Report.txt' is longer than 32766 bytes: Illegal function "
                 "call (error 5)"},
        FileCase{"WriteOutput", fileError(61, 2, FileStep::kWrite),
                 "kroma: cannot write output 'out/Report.ans': Disk full (error 61)"},
        FileCase{"CloseOutput", fileError(57, 2, FileStep::kClose),
                 "kroma: cannot close output 'out/Report.ans': Device I/O error (error 57)"},
        FileCase{"ColouredLineTooLong", fileError(5, 0, FileStep::kNone, 7),
                 "kroma: line 7 of 'Report.txt' is longer than 32767 bytes once coloured: "
                 "Illegal function call (error 5)"},
        FileCase{"FileNoRunNamed", fileError(52, 9, FileStep::kOpen),
                 "kroma: cannot open file 9: Bad file name or number (error 52)"}),
    [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

TEST_F(ErrorLineTest, TheTemporaryFileIsNamedForWhatItIs) {
  // Naming file 2 again replaces the output role that the fixture gave it.
  runFiles.name(2, FileRole::kTemporary);
  EXPECT_EQ(lineOf(fileError(75, 2, FileStep::kOpen)),
            "kroma: cannot make the temporary file in the current directory: Path/File access "
            "error (error 75)");
  EXPECT_EQ(lineOf(fileError(61, 2, FileStep::kWrite)),
            "kroma: cannot write the temporary file: Disk full (error 61)");
}

TEST_F(ErrorLineTest, ADeviceIsOpenedNotCreated) {
  runFiles.name(2, FileRole::kOutput, "kybd:");
  EXPECT_EQ(lineOf(fileError(54, 2, FileStep::kOpen)),
            "kroma: cannot open output 'kybd:': Bad file mode (error 54)");
}

TEST_F(ErrorLineTest, AWordIsNamedWithItsMeaningAndItsTypedText) {
  // Error 5 on a word adds the range the word must lie in; the type mismatch below adds none.
  EXPECT_EQ(lineOf(wordError(5, 4)),
            "kroma: word 4 (the header colour) is '18': Illegal function call (error 5); a "
            "colour is 0 to 17");
  EXPECT_EQ(lineOf(wordError(13, 6)),
            "kroma: word 6 (the length of field 1) is '8O': Type mismatch (error 13)");
}

// Words that end early: the word the error struck and every missing word before it, named
// together; a missing word right after the last one given alone.
TEST_F(ErrorLineTest, MissingWordsAreNamedFromTheFirstOneMissing) {
  // Six words are given and the error struck word 8, so the list starts at 7. The hint at the end
  // belongs to the word that was struck, a field's start, and not to the colour missing before it.
  EXPECT_EQ(lineOf(wordError(5, 8)),
            "kroma: words 7 to 8 (the colour of field 1, the start of field 2) are missing: "
            "Illegal function call (error 5); a field starts at a column from 1 to 32767");
  words = CommandWords::split("in -");
  EXPECT_EQ(lineOf(wordError(5, 5)),
            "kroma: words 3 to 5 (the header count, the header colour, the start of field 1) are "
            "missing: Illegal function call (error 5); a field starts at a column from 1 to 32767");
  // With four words given, word 5 is both the first one missing and the one struck, so the message
  // turns to the singular.
  words = CommandWords::split("in - 1 11");
  EXPECT_EQ(lineOf(wordError(5, 5)),
            "kroma: word 5 (the start of field 1) is missing: Illegal function call (error 5); a "
            "field starts at a column from 1 to 32767");
}

TEST_F(ErrorLineTest, AnErrorWhileTheWordsAreMadeIsTheCommandLines) {
  // The null pointer means that the words do not exist yet, as the error came while they were
  // being made.
  EXPECT_EQ(errorLine(KromaError(5, 0), nullptr, runFiles),
            "kroma: the command line is longer than 32767 bytes: Illegal function call (error 5)");
}

TEST_F(ErrorLineTest, AnErrorWithoutContextGivesItsMessageAlone) {
  EXPECT_EQ(lineOf(KromaError(7, 0)), "kroma: Out of memory (error 7)");
  // A number without a message of its own, such as 200, still gives a full line.
  EXPECT_EQ(lineOf(KromaError(200, 0)), "kroma: Unprintable error (error 200)");
}

TEST(ErrorLine, ControlBytesInNamesAndWordsAreShownAsQuestionMarks) {
  RunFiles runFiles;
  runFiles.name(1, FileRole::kInput, "a\x1b[2Jb\x7f\xC3\xA9");
  // The literal is split because a hex escape takes in every hex digit that follows: \x01A in one
  // piece would be the single byte 0x1A. Word 4 is thus 0x01, A, 0x1F and shows as ?A?. In the
  // file name above, ESC and 0x7F are replaced too, but the two UTF-8 bytes C3 A9 pass unchanged.
  const CommandWords words = CommandWords::split(
      "in out 1 \x01"
      "A\x1f");
  EXPECT_EQ(errorLine(fileError(53, 1, FileStep::kOpen), &words, runFiles),
            "kroma: cannot open input 'a?[2Jb?\xC3\xA9': File not found (error 53)");
  EXPECT_EQ(errorLine(wordError(5, 4), &words, runFiles),
            "kroma: word 4 (the header colour) is '?A?': Illegal function call (error 5); a "
            "colour is 0 to 17");
  EXPECT_EQ(unknownOptionLine("-\t"), "kroma: unknown option '-?'; see 'kroma --help'");
}

TEST(OtherLines, SayWhatHappenedInOneLine) {
  RunFiles runFiles;
  runFiles.name(1, FileRole::kInput, "app.log");
  EXPECT_EQ(unixTextWarning(runFiles),
            "kroma: warning: 'app.log' has LF line ends and was read as one line; use --lf");
  EXPECT_EQ(noArgumentsLine(), "kroma: no arguments; see 'kroma --help'");
  EXPECT_EQ(unknownOptionLine("--color"), "kroma: unknown option '--color'; see 'kroma --help'");
}

}  // namespace
}  // namespace kroma
