// Whole runs of the kroma binary that end in an error, or read Unix text as one line: the one
// line each writes to standard error, and the exit status. Every error number a user can meet
// through a run stands here with its cause.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/scratch_files.h"

namespace kroma {
namespace {

using testing_support::permissionBitsApply;
using testing_support::ProcessResult;
using testing_support::ProcessSetup;
using testing_support::runKroma;
using testing_support::TempDir;
using testing_support::writeFile;

// Two coloured lines and a reset line, used as the input of the strip runs through in.ans and
// ro/in.ans. Each line ends in CR LF, so a strip case that fails on its output expects the plain
// error, with no added advice about LF line ends.
const std::string kColored = "\x1b[1;36;40mName\r\n\x1b[1;32;40mSmith\x1b[40m\r\n\x1b[0m\r\n";

// Every file the cases read, in the directory the run starts in.
void prepareFiles(const TempDir& dir) {
  // The CR LF ends matter: the layout cases that use this file expect either an error without the
  // LF advice or, in CrLfTextHasNoWarning, an empty standard error. With bare LF ends those
  // expected lines would no longer hold.
  writeFile(dir / "in.txt", "Name           Score\r\nSmith          100\r\n");
  writeFile(dir / "in.ans", kColored);
  // LF ends only, 14 bytes in all. Read as one line the text stays far below the 32766-byte limit,
  // so the run succeeds with a warning; unixlong.txt below has the same line ends but goes over
  // the limit.
  writeFile(dir / "unix.txt", "one\ntwo\nthree\n");
  std::string unixLong;
  while (unixLong.size() < 35000) unixLong += "a line of Unix text\n";
  writeFile(dir / "unixlong.txt", unixLong);
  // Only the third line breaks the limit, with 40000 bytes. The two short lines before it make the
  // expected message prove that lines are counted from 1, and the CR LF ends keep the LF advice
  // out of it.
  writeFile(dir / "long.txt", "one\r\ntwo\r\n" + std::string(40000, 'x') + "\r\nfour\r\n");
  // 20000 bytes are within the limit for reading. The case colours columns 1 to 20000 twice, as
  // field 1 and again as field 2, so the coloured line needs at least 2 x 20000 = 40000 bytes and
  // passes 32767 only then.
  writeFile(dir / "wide.txt", std::string(20000, 'w') + "\r\n");
  // Six bytes below the reading limit of 32766, so the line is read without an error. Only 7 bytes
  // remain up to 32767 for the coloured line, while a colour sequence like the first one in
  // kColored takes 10.
  writeFile(dir / "header.txt", std::string(32760, 'h') + "\r\n");
  std::filesystem::create_directory(dir / "dir");
  // What a run may not open, as the permission bits or the names decide.
  writeFile(dir / "secret.txt", "Name           Score\r\n");
  // The mode is taken away after the file is written, since an ordinary user could not open it for
  // writing afterwards. Root passes over these bits, hence permissionBitsBind in the cases that
  // name this file; the test also uses it to probe whether the bits bind at all.
  chmod((dir / "secret.txt").c_str(), 0);
  writeFile(dir / "readonly.ans", "kept\r\n");
  // Readable but not writable: as an output it exists already, so the refusal comes from the
  // file's own mode and not from its directory, which is the ground that ro covers.
  chmod((dir / "readonly.ans").c_str(), 0444);
  // The directory gets its file first and loses its write bit last; in the other order in.ans
  // could not be created in it. Mode 0555 still allows listing and searching, so ro/in.ans opens
  // as an input and the failure comes on the output side.
  std::filesystem::create_directory(dir / "ro");
  writeFile(dir / "ro" / "in.ans", kColored);
  chmod((dir / "ro").c_str(), 0555);
  std::filesystem::create_directory(dir / "shut");  // listed, never searched
  // Read and write without the search bit: no name below the directory can be resolved. Nothing is
  // put into it, yet the case for shut/in.ans expects error 75 and not the 53 of a missing file,
  // because the lookup is refused before it can tell whether the name exists.
  chmod((dir / "shut").c_str(), 0600);
  // The link points to itself, so following it never reaches a file and the system gives up with
  // an error. The cases use it both as the whole name and as the directory part of a longer one.
  std::filesystem::create_symlink("loop", dir / "loop");
}

// A directory name longer than a file system takes (255 bytes).
const std::string kLongName(300, 'd');

// One run and what it must leave behind. The cases fill the members by position, so a new member
// belongs at the end with a default, or every row has to change. A row that needs only
// permissionBitsBind must still spell out the two members before it, as in `1, std::nullopt, "",
// true`.
struct DiagnosticCase {
  // Becomes the last part of the test's name, so it may hold only letters and digits here and must
  // be unique within its own INSTANTIATE block.
  const char* name;
  std::vector<std::string> arguments;
  /// The whole of standard error, without its line end; empty: nothing at all.
  std::string line;
  // Not to be derived from `line`: an error has text and ends with 1, a warning has text as well
  // but ends with 0, and a quiet run has neither.
  int status;
  // The limit counts descriptors from 0, so a value of 4 allows 0 to 3. Standard input, output and
  // error take 0 to 2 and the input file takes 3, which leaves none for the next file the run
  // opens.
  std::optional<rlim_t> openFileLimit = std::nullopt;
  /// Standard output into this file; empty: a pipe.
  std::string standardOutput = {};
  /// The run meets the permission bits even when the tests run as root.
  bool permissionBitsBind = false;
};

// GoogleTest finds this function through the namespace of its argument, so it has to stay in the
// same namespace as DiagnosticCase. Without it a failing case would be shown as the raw bytes of
// the struct.
void PrintTo(const DiagnosticCase& c, std::ostream* out) {
  *out << c.name;
}

// Holds no state: each case builds its own directory inside the test body, so an output left by
// one run cannot change the next.
class RunDiagnostic : public testing::TestWithParam<DiagnosticCase> {};

// Builds the files, turns the case into a ProcessSetup, skips where the machine cannot produce the
// condition, then runs kroma once and compares standard error and status. The files have to exist
// before the first skip check, which looks at secret.txt.
TEST_P(RunDiagnostic, WritesOneLineToStandardErrorAndEndsWithItsStatus) {
  const DiagnosticCase& c = GetParam();
  TempDir dir;
  prepareFiles(dir);
  ProcessSetup setup;
  setup.captureError = true;
  setup.openFileLimit = c.openFileLimit;
  setup.outputPath = c.standardOutput;
  setup.permissionBitsBind = c.permissionBitsBind;
  // Only cases that rely on permission bits are probed. If the bits have no effect, the run would
  // open the file and the expected error 75 could not appear, so the case is skipped and not
  // failed.
  if (c.permissionBitsBind && !permissionBitsApply(dir.path(), "secret.txt"))
    GTEST_SKIP() << "the permission bits do not bind the run";
  if (c.openFileLimit) {
    // The sanitizer runtime needs descriptors of its own, and fails without them.
    const ProcessResult control = runKroma(dir.path(), {"--version"}, setup);
    // The control run uses the same setup, limit included, but opens no case file. If even
    // `--version` fails or writes to standard error, the limit stops the program before it reaches
    // the file under test, and the case would say nothing about its diagnostics.
    if (control.status != 0 || !control.error.empty())
      GTEST_SKIP() << "kroma does not start with " << *c.openFileLimit << " descriptors";
  }
  const ProcessResult run = runKroma(dir.path(), c.arguments, setup);
  // The whole stream is compared, so a second line, a missing line end or any stray output fails
  // the case. The line end is added only to a non-empty line: a quiet run must write nothing, not
  // even an empty line.
  EXPECT_EQ(run.error, c.line.empty() ? "" : c.line + "\n");
  EXPECT_EQ(run.status, c.status);
}

// Copies each pointer into a string of its own before it returns. That is why the cases may pass
// `(kLongName + "/in.txt").c_str()`: the temporary string lives until the end of the full
// expression, and the copy is made by then.
std::vector<std::string> words(std::initializer_list<const char*> list) {
  return {list.begin(), list.end()};
}

// Colours in.txt with the layout words after the two names.
std::vector<std::string> layout(std::initializer_list<const char*> list) {
  // The two names are words 1 and 2, so the list starts at word 3: header count, header colour,
  // then start, length and colour for each field. In `layout({"1", "18", "1", "15", "10"})` the 18
  // is therefore word 4, the number its message gives.
  std::vector<std::string> all{"in.txt", "out.ans"};
  all.insert(all.end(), list.begin(), list.end());
  return all;
}

// The 28 words of eight fields, with `lastLength` as the length of field 8.
std::vector<std::string> eightFields(const char* lastLength) {
  // Two names, two header words and 8 x 3 field words make the 28. The length of field n is word
  // 3n + 3, so for field 8 it is word 27, as the expected messages say.
  std::vector<std::string> all = layout({"0", "14"});
  for (int field = 1; field <= 8; ++field) {
    // Field n starts at column n and is one byte long, so every word but the last length is valid
    // and the run can only complain about word 27.
    all.push_back(std::to_string(field));
    all.push_back(field == 8 ? lastLength : "1");
    all.push_back("10");
  }
  return all;
}

// The byte 0x01 gets the name refused as such, with error 64. The message shows it as '?', so no
// control byte of a name reaches the terminal.
const std::string kBadName = "in\x01.txt";
// Also shown as '?', but unlike 0x01 it does not make the name a bad one: the expected error is
// 53, that of a file that is not there.
const std::string kDeleteByte = "in\x7f.txt";

// Errors that lie in the command line itself. Many values sit just outside a range, such as colour
// 18 where 17 is the highest. The size of a number decides its error: a length of 40000 gets error
// 5 like a negative one (as a signed 16-bit value it is 40000 - 65536 = -25536), while 1e10 gets
// Overflow, and so does a header count of 40000. When several words are missing, one message names
// them as a range and gives the rule of the last.
INSTANTIATE_TEST_SUITE_P(
    Words, RunDiagnostic,
    testing::Values(
        DiagnosticCase{"HeaderColourOutOfTheTable", layout({"1", "18", "1", "15", "10"}),
                       "kroma: word 4 (the header colour) is '18': Illegal function call "
                       "(error 5); a colour is 0 to 17",
                       1},
        DiagnosticCase{"FieldColourOutOfTheTable", layout({"1", "11", "1", "15", "99"}),
                       "kroma: word 7 (the colour of field 1) is '99': Illegal function call "
                       "(error 5); a colour is 0 to 17",
                       1},
        DiagnosticCase{"StartBeforeColumnOne", layout({"0", "14", "0", "80", "14"}),
                       "kroma: word 5 (the start of field 1) is '0': Illegal function call "
                       "(error 5); a field starts at a column from 1 to 32767",
                       1},
        DiagnosticCase{"NoLayoutWords", words({"in.txt", "out.ans"}),
                       "kroma: words 3 to 5 (the header count, the header colour, the start of "
                       "field 1) are missing: Illegal function call (error 5); a field starts at "
                       "a column from 1 to 32767",
                       1},
        DiagnosticCase{"NoHeaderColourAndNoStart", layout({"1"}),
                       "kroma: words 4 to 5 (the header colour, the start of field 1) are "
                       "missing: Illegal function call (error 5); a field starts at a column from "
                       "1 to 32767",
                       1},
        DiagnosticCase{"NoStartWord", layout({"1", "11"}),
                       "kroma: word 5 (the start of field 1) is missing: Illegal function call "
                       "(error 5); a field starts at a column from 1 to 32767",
                       1},
        DiagnosticCase{"NegativeLength", layout({"1", "11", "1", "15", "10", "16", "-2", "14"}),
                       "kroma: word 9 (the length of field 2) is '-2': Illegal function call "
                       "(error 5); a length is 0 to 32767 bytes (32767 takes the rest of the line)",
                       1},
        DiagnosticCase{"LastLengthWrapsNegative", eightFields("40000"),
                       "kroma: word 27 (the length of field 8) is '40000': Illegal function call "
                       "(error 5); a length is 0 to 32767 bytes (32767 takes the rest of the line)",
                       1},
        DiagnosticCase{
            "HeaderCountOverflows", layout({"40000", "14", "1", "80"}),
            "kroma: word 3 (the header count) is '40000': Overflow (error 6); the header "
            "count is 0 to 32767",
            1},
        DiagnosticCase{
            "LastLengthOverflows", eightFields("1e10"),
            "kroma: word 27 (the length of field 8) is '1e10': Overflow (error 6); a length "
            "is 0 to 32767 bytes (32767 takes the rest of the line)",
            1},
        DiagnosticCase{"TypeSuffixViolated", layout({"1", "1.5%", "1", "80"}),
                       "kroma: word 4 (the header colour) is '1.5%': Type mismatch (error 13)", 1},
        DiagnosticCase{"CommandLineTooLong", words({std::string(40000, 'a').c_str()}),
                       "kroma: the command line is longer than 32767 bytes: Illegal function call "
                       "(error 5)",
                       1},
        DiagnosticCase{"NoArguments", {}, "kroma: no arguments; see 'kroma --help'", 1},
        DiagnosticCase{"OptionsButNoWords", words({"-q", "--lf"}),
                       "kroma: no arguments; see 'kroma --help'", 1},
        DiagnosticCase{"UnknownOption", words({"--colour", "in.txt", "out.ans"}),
                       "kroma: unknown option '--colour'; see 'kroma --help'", 1},
        DiagnosticCase{"ShortOptionsAreNotBundled", words({"-qV"}),
                       "kroma: unknown option '-qV'; see 'kroma --help'", 1},
        DiagnosticCase{"ControlBytesOfAnOption", words({"-\x1b[2J"}),
                       "kroma: unknown option '-?[2J'; see 'kroma --help'", 1}),
    [](const testing::TestParamInfo<DiagnosticCase>& info) {
      return std::string(info.param.name);
    });

// Errors and warnings that depend on the text of the input. Two limits apply: 32766 bytes for a
// line as read, 32767 for the same line once coloured. The advice about LF ends must never become
// a second line: with an error it is appended to that error, as in UnixTextWithAnError, and it
// stands alone as a warning only when the run succeeds. Layouts such as `0 14 1 80` end at the
// length of field 1 and leave out its colour, which the run accepts.
INSTANTIATE_TEST_SUITE_P(
    Lines, RunDiagnostic,
    testing::Values(
        DiagnosticCase{"LineTooLong", words({"long.txt", "out.ans", "0", "14", "1", "80"}),
                       "kroma: line 3 of 'long.txt' is longer than 32766 bytes: Illegal function "
                       "call (error 5)",
                       1},
        DiagnosticCase{"LineTooLongInTheStripRun", words({"long.txt", "out.txt", "S"}),
                       "kroma: line 3 of 'long.txt' is longer than 32766 bytes: Illegal function "
                       "call (error 5)",
                       1},
        DiagnosticCase{"UnixTextTooLongForOneLine",
                       words({"unixlong.txt", "out.ans", "0", "14", "1", "80"}),
                       "kroma: line 1 of 'unixlong.txt' is longer than 32766 bytes: Illegal "
                       "function call (error 5); the file has LF line ends, use --lf",
                       1},
        DiagnosticCase{
            "ColouredFieldsTooLong",
            words({"wide.txt", "out.ans", "0", "14", "1", "20000", "10", "1", "20000", "10"}),
            "kroma: line 1 of 'wide.txt' is longer than 32767 bytes once coloured: "
            "Illegal function call (error 5)",
            1},
        DiagnosticCase{"ColouredHeaderTooLong",
                       words({"header.txt", "out.ans", "1", "11", "1", "80"}),
                       "kroma: line 1 of 'header.txt' is longer than 32767 bytes once coloured: "
                       "Illegal function call (error 5)",
                       1},
        DiagnosticCase{"UnixTextReadAsOneLine",
                       words({"unix.txt", "out.ans", "0", "14", "1", "80"}),
                       "kroma: warning: 'unix.txt' has LF line ends and was read as one line; use "
                       "--lf",
                       0},
        DiagnosticCase{"UnixTextStrippedAsOneLine", words({"unix.txt", "out.txt", "S"}),
                       "kroma: warning: 'unix.txt' has LF line ends and was read as one line; use "
                       "--lf",
                       0},
        DiagnosticCase{"UnixTextWithAnError", words({"unix.txt", "out.ans", "1", "18", "1", "80"}),
                       "kroma: word 4 (the header colour) is '18': Illegal function call (error "
                       "5); a colour is 0 to 17; the input has LF line ends, use --lf",
                       1},
        DiagnosticCase{"UnixTextReadWithLf",
                       words({"--lf", "unix.txt", "out.ans", "0", "14", "1", "80"}), "", 0},
        DiagnosticCase{"CrLfTextHasNoWarning", layout({"0", "14", "1", "80"}), "", 0},
        // The first error ended the run; the full device then fails again as the run closes,
        // with a fatal report on standard output, and no second line.
        DiagnosticCase{"FatalReportAfterTheFirstError",
                       words({"long.txt", "/dev/full", "0", "14", "1", "80"}),
                       "kroma: line 3 of 'long.txt' is longer than 32766 bytes: Illegal function "
                       "call (error 5)",
                       1}),
    [](const testing::TestParamInfo<DiagnosticCase>& info) {
      return std::string(info.param.name);
    });

// Failures to open the input. A missing last part of the name gives 53, while a missing directory,
// or a plain file in its place, gives 76; a loop of links and an overlong directory name count as
// not found. Device names are recognised in either case (`cons:`, `LPT1:`, `lpt2:`), and the
// message repeats the name as typed.
INSTANTIATE_TEST_SUITE_P(
    Inputs, RunDiagnostic,
    testing::Values(
        DiagnosticCase{"Missing", words({"Missing.TXT", "out.ans", "0", "14", "1", "80"}),
                       "kroma: cannot open input 'Missing.TXT': File not found (error 53)", 1},
        DiagnosticCase{"MissingForTheStripRun", words({"missing.ans", "out.txt", "S"}),
                       "kroma: cannot open input 'missing.ans': File not found (error 53)", 1},
        DiagnosticCase{"MissingDirectory", words({"no/in.txt", "out.ans", "0", "14", "1", "80"}),
                       "kroma: cannot open input 'no/in.txt': Path not found (error 76)", 1},
        DiagnosticCase{"Directory", words({"dir", "out.ans", "0", "14", "1", "80"}),
                       "kroma: cannot open input 'dir': Path/File access error (error 75)", 1},
        DiagnosticCase{"NoReadPermission", words({"secret.txt", "out.ans", "0", "14", "1", "80"}),
                       "kroma: cannot open input 'secret.txt': Path/File access error (error 75)",
                       1, std::nullopt, "", true},
        DiagnosticCase{"NoSearchPermissionInItsDirectory", words({"shut/in.ans", "out.txt", "S"}),
                       "kroma: cannot open input 'shut/in.ans': Path/File access error (error 75)",
                       1, std::nullopt, "", true},
        DiagnosticCase{"FileInTheDirectoryPart",
                       words({"in.txt/in.txt", "out.ans", "0", "14", "1", "80"}),
                       "kroma: cannot open input 'in.txt/in.txt': Path not found (error 76)", 1},
        DiagnosticCase{"LoopOfLinksInTheDirectoryPart", words({"loop/in.ans", "out.txt", "S"}),
                       "kroma: cannot open input 'loop/in.ans': File not found (error 53)", 1},
        DiagnosticCase{"LoopOfLinks", words({"loop", "out.txt", "S"}),
                       "kroma: cannot open input 'loop': File not found (error 53)", 1},
        DiagnosticCase{
            "DirectoryNameTooLong",
            words({(kLongName + "/in.txt").c_str(), "out.ans", "0", "14", "1", "80"}),
            "kroma: cannot open input '" + kLongName + "/in.txt': File not found (error 53)", 1},
        DiagnosticCase{"Wildcard", words({"in*.txt", "out.ans", "0", "14", "1", "80"}),
                       "kroma: cannot open input 'in*.txt': Bad file name (error 64)", 1},
        DiagnosticCase{"ControlByteInTheName",
                       words({kBadName.c_str(), "out.ans", "0", "14", "1", "80"}),
                       "kroma: cannot open input 'in?.txt': Bad file name (error 64)", 1},
        DiagnosticCase{"DeleteByteInTheName",
                       words({kDeleteByte.c_str(), "out.ans", "0", "14", "1", "80"}),
                       "kroma: cannot open input 'in?.txt': File not found (error 53)", 1},
        DiagnosticCase{"EmptyName", words({" "}),
                       "kroma: no input file named (word 1): Bad file name or number (error 52)",
                       1},
        DiagnosticCase{"PipeDevice", words({"PIPE:", "out.ans", "0", "14", "1", "80"}),
                       "kroma: cannot open input 'PIPE:': Device unavailable (error 68)", 1},
        DiagnosticCase{"ConsoleCannotBeRead", words({"cons:", "out.ans", "0", "14", "1", "80"}),
                       "kroma: cannot open input 'cons:': Bad file mode (error 54)", 1},
        DiagnosticCase{"PrinterCannotBeRead", words({"LPT1:", "out.txt", "S"}),
                       "kroma: cannot open input 'LPT1:': Bad file mode (error 54)", 1},
        DiagnosticCase{"PrinterCannotBeReadEither", words({"lpt2:", "out.txt", "S"}),
                       "kroma: cannot open input 'lpt2:': Bad file mode (error 54)", 1}),
    [](const testing::TestParamInfo<DiagnosticCase>& info) {
      // Names such as Directory and Wildcard come back in the next block. They do not clash,
      // because the block's own prefix, Inputs or Outputs, is part of the full test name.
      return std::string(info.param.name);
    });

// The same bad names can give other numbers here than for an input: a loop of links or an overlong
// directory name is 67, not 53. The verb tells the stage: "create" for a file, "open" for a device
// such as `KYBD:`, "write" once the output is open, as with /dev/full, which opens normally and
// fails each write for lack of space. With a limit of 4 the strip run fails on its temporary file
// and not on out.txt, so it needs that file before the output.
INSTANTIATE_TEST_SUITE_P(
    Outputs, RunDiagnostic,
    testing::Values(
        DiagnosticCase{"MissingDirectory", words({"in.txt", "x/y.ans", "0", "14", "1", "80"}),
                       "kroma: cannot create output 'x/y.ans': Path not found (error 76)", 1},
        DiagnosticCase{"MissingDirectoryForTheStripRun", words({"in.ans", "x/Y.txt", "S"}),
                       "kroma: cannot create output 'x/Y.txt': Path not found (error 76)", 1},
        DiagnosticCase{"TheInputInOtherCase", words({"in.txt", "IN.TXT", "0", "14", "1", "80"}),
                       "kroma: cannot create output 'IN.TXT': File already open (error 55)", 1},
        DiagnosticCase{"Directory", words({"in.txt", "dir", "0", "14", "1", "80"}),
                       "kroma: cannot create output 'dir': Path/File access error (error 75)", 1},
        DiagnosticCase{"ReadOnlyFile", words({"in.txt", "readonly.ans", "0", "14", "1", "80"}),
                       "kroma: cannot create output 'readonly.ans': Path/File access error "
                       "(error 75)",
                       1, std::nullopt, "", true},
        DiagnosticCase{"InAReadOnlyDirectory", words({"in.ans", "ro/out.txt", "S"}),
                       "kroma: cannot create output 'ro/out.txt': Path/File access error "
                       "(error 75)",
                       1, std::nullopt, "", true},
        DiagnosticCase{"InPlaceInAReadOnlyDirectory", words({"ro/in.ans", "ro/in.ans", "S"}),
                       "kroma: cannot create output 'ro/in.ans': Path/File access error "
                       "(error 75)",
                       1, std::nullopt, "", true},
        DiagnosticCase{"NoSearchPermissionInItsDirectory",
                       words({"in.txt", "shut/out.ans", "0", "14", "1", "80"}),
                       "kroma: cannot create output 'shut/out.ans': Path/File access error "
                       "(error 75)",
                       1, std::nullopt, "", true},
        DiagnosticCase{"FileInTheDirectoryPart", words({"in.ans", "in.txt/out.txt", "S"}),
                       "kroma: cannot create output 'in.txt/out.txt': Path not found (error 76)",
                       1},
        DiagnosticCase{"LoopOfLinksInTheDirectoryPart",
                       words({"in.txt", "loop/out.ans", "0", "14", "1", "80"}),
                       "kroma: cannot create output 'loop/out.ans': Too many files (error 67)", 1},
        DiagnosticCase{"LoopOfLinks", words({"in.ans", "loop", "S"}),
                       "kroma: cannot create output 'loop': Too many files (error 67)", 1},
        DiagnosticCase{
            "DirectoryNameTooLong", words({"in.ans", (kLongName + "/out.txt").c_str(), "S"}),
            "kroma: cannot create output '" + kLongName + "/out.txt': Too many files (error 67)",
            1},
        DiagnosticCase{"Wildcard", words({"in.txt", "out?.ans", "0", "14", "1", "80"}),
                       "kroma: cannot create output 'out?.ans': Bad file name (error 64)", 1},
        DiagnosticCase{"KeyboardCannotBeWritten", words({"in.txt", "KYBD:", "0", "14", "1", "80"}),
                       "kroma: cannot open output 'KYBD:': Bad file mode (error 54)", 1},
        DiagnosticCase{"PipeDevice", words({"in.ans", "Pipe:", "S"}),
                       "kroma: cannot open output 'Pipe:': Device unavailable (error 68)", 1},
        DiagnosticCase{"FullDevice", words({"in.txt", "/dev/full", "0", "14", "1", "80"}),
                       "kroma: cannot write output '/dev/full': Disk full (error 61)", 1},
        DiagnosticCase{"FullDeviceForTheStripRun", words({"in.ans", "/dev/full", "S"}),
                       "kroma: cannot write output '/dev/full': Disk full (error 61)", 1},
        DiagnosticCase{"ConsoleOnAFullDevice", words({"in.txt", "CONS:", "0", "14", "1", "80"}),
                       "kroma: cannot write output 'CONS:': Disk full (error 61)", 1, std::nullopt,
                       "/dev/full"},
        DiagnosticCase{"DashOnAFullDevice", words({"in.ans", "-", "S"}),
                       "kroma: cannot write output '-': Disk full (error 61)", 1, std::nullopt,
                       "/dev/full"},
        // The input takes the last descriptor the run may have.
        DiagnosticCase{"NoDescriptorLeft", layout({"0", "14", "1", "80"}),
                       "kroma: cannot create output 'out.ans': Too many files (error 67)", 1, 4},
        DiagnosticCase{"NoDescriptorForTheTemporaryFile", words({"in.ans", "out.txt", "S"}),
                       "kroma: cannot make the temporary file in the current directory: Too many "
                       "files (error 67)",
                       1, 4}),
    [](const testing::TestParamInfo<DiagnosticCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace kroma
