// Whole runs whose words kroma reads otherwise than they were most likely meant, and runs that
// end in an error whose line says what would have been right: the exact standard error lines,
// the exit status, and output bytes (standard output and every file written) that are those of
// a run of the same meaning without the mistake. With KROMA_REFERENCE naming an earlier kroma,
// the same words also give that build's output bytes and status: the lines add words, nothing
// else.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/scratch_files.h"

namespace kroma {
namespace {

namespace fs = std::filesystem;

using testing_support::ProcessResult;
using testing_support::ProcessSetup;
using testing_support::readFile;
using testing_support::runKroma;
using testing_support::runProcess;
using testing_support::TempDir;
using testing_support::writeFile;

// The three lines of text that prepareFiles writes into both ps.txt and ps-lf.txt, so those two
// inputs differ in nothing but their line ends.
const std::string kPsHead =
    "USER         PID %CPU %MEM    VSZ   RSS TTY      STAT START   TIME COMMAND";
const std::string kPsRows[] = {
    "root           1  0.0  0.1 167744 11456 ?        Ss   04:02   0:03 /sbin/init",
    "www-data    1432  0.3  1.2 713204 98312 ?        Sl   04:03   1:12 php-fpm: pool www",
};

// Puts `end` after every text, the last one included: {"a", "b"} with "\n" gives "a\nb\n". An
// empty list gives an empty string, which is how a case with no expected lines comes to demand
// that standard error is completely empty. The same function builds the input files, there with
// "\r\n" or "\n" as the line end.
std::string lines(const std::vector<std::string>& texts, const std::string& end) {
  std::string joined;
  for (const std::string& text : texts) joined += text + end;
  return joined;
}

// Gives a run its starting files. runIn calls this for each run in a new directory, so the run of
// a mistaken command and the run it is compared with start from the same bytes. The cases quote
// these names and contents in their expected lines, so a change here can change what a warning has
// to say.
void prepareFiles(const fs::path& dir) {
  writeFile(dir / "ps.txt", lines({kPsHead, kPsRows[0], kPsRows[1]}, "\r\n"));
  // The same text with bare LF ends, for the case that expects the warning about text read as one
  // line.
  writeFile(dir / "ps-lf.txt", lines({kPsHead, kPsRows[0], kPsRows[1]}, "\n"));
  // Has two uses: it is the input of strip cases, and the output file that already exists when a
  // layout() case runs. StandardInputAndOutput strips it and expects no warning, so its sequences
  // have to stay ones that kroma counts as its own colours.
  writeFile(dir / "ps.ans", "\x1b[1;36;40mUSER PID\r\n\x1b[1;32;40mroot\x1b[40m 1\r\n\x1b[0m\r\n");
  // The leading dash is the point: the name is given after "--", where a word starting with a dash
  // is still a file name.
  writeFile(dir / "-in.txt", "abc\r\n");
  // ls --color=always: its resets are kroma's colour 16, its colours are not kroma's.
  writeFile(dir / "ls.ans",
            "total 8\r\n\x1b[0m\x1b[01;34mbin\x1b[0m\r\n\x1b[01;32mrun.sh\x1b[0m\r\n"
            "\x1b[01;36mlink\x1b[0m -> bin\r\n");
  // One foreign sequence among kroma's own, with the control bytes 01 and 07 inside it; the
  // expected warning shows both as '?' and the escape byte as ESC. A hex escape in C++ runs on for
  // as long as hex digits follow, so "\x01title" works because 't' is not one. Text starting with
  // a digit or a letter from a to f would need the literal split after the escape.
  writeFile(dir / "title.ans", "\x1b]0;my\x01title\x07report\r\n\x1b[1;32;40mok\x1b[40m\r\n");
}

// One row of the tables below: a command line and what it must leave behind. It is an aggregate
// filled in member order, so a new member belongs at the end with a default, as `meant` has, or
// every row must change.
struct WarningCase {
  // Becomes the last part of the test's name, so it has to be unique within its suite and hold
  // nothing but letters, digits and underscores, as GoogleTest requires.
  const char* name;
  // The command line without the program, which withBinary puts in front. The word numbers in the
  // messages start at 1 and leave out options placed before the words: in "--auto ps.txt ps.ans 1
  // yellow green grey", 'grey' is word 6. An argument holding a blank counts as several words, so
  // after 'my file.txt' the next argument is word 3.
  std::vector<std::string> arguments;
  /// Every line of standard error, in order.
  std::vector<std::string> lines;
  // The exact exit status: 0 in the rows that only warn or say nothing, 1 in the rows of
  // ErrorLines.
  int status;
  /// Words that mean what `arguments` was read as, without a mistake: the same output bytes
  /// and status, and no warning. Empty: the run ends in an error, compared with nothing.
  std::vector<std::string> meant = {};
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WarningCase. Without it, a failure would print the parameter as raw bytes.
void PrintTo(const WarningCase& c, std::ostream* out) {
  *out << c.name;
}

// What a run leaves: its standard output, and each file it wrote, by name.
struct RunBytes {
  // Holds standard error and the exit status as well as standard output.
  ProcessResult result;
  // Only files that are new or whose contents changed; an input left alone does not appear. Being
  // a map, it compares equal whatever order the directory was listed in.
  std::map<std::string, std::string> files;
};

// Runs one command in a scratch directory of its own and finds what it wrote by comparing the
// files' contents before and after. In a layout() run that succeeds, ps.ans existed before but has
// new contents, so it is listed, while the unchanged ps.txt is not. Contents are copied into the
// result while the directory still exists, so the result can be used after `dir` is gone.
RunBytes runIn(const std::vector<std::string>& command) {
  TempDir dir;
  prepareFiles(dir.path());
  // Taken after prepareFiles and before the run; any later and the run's own output would pass for
  // a starting file.
  std::map<std::string, std::string> before;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    before[entry.path().filename().string()] = readFile(entry.path());
  ProcessSetup setup;
  setup.captureError = true;
  // Lets the cases use bare file names, so the expected lines can quote 'ls.ans' without the path
  // of a directory that differs from run to run.
  setup.directory = dir.path();
  RunBytes bytes{runProcess(command, setup), {}};
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    const std::string contents = readFile(entry.path());
    // The count test has to come first. before[name] inserts an empty string for an unknown name,
    // so a new but empty output file would look unchanged and be dropped.
    if (before.count(name) == 0 || before[name] != contents) bytes.files[name] = contents;
  }
  return bytes;
}

// Takes `words` by value, so the case's own list is not altered and can be run again with another
// binary.
std::vector<std::string> withBinary(const std::string& binary, std::vector<std::string> words) {
  words.insert(words.begin(), binary);
  return words;
}

// Carries no state of its own; it ties the three suites below to the one test body, so warnings,
// clean runs and errors are all held to the same checks.
class WarnedRun : public testing::TestWithParam<WarningCase> {};

// Runs the case once, then up to twice more: with the words meant, and with the reference build.
// Each run has its own directory, so none can see another's output.
TEST_P(WarnedRun, WritesItsLinesAndChangesNoOutputByte) {
  const WarningCase& c = GetParam();
  const RunBytes run = runIn(withBinary(KROMA_BINARY, c.arguments));
  // Compares the whole of standard error, so an extra line, a missing one or a different order
  // fails the case.
  EXPECT_EQ(run.result.error, lines(c.lines, "\n"));
  EXPECT_EQ(run.result.status, c.status);

  // Shows that the mistaken words were read as the expected line claims. For 'eleven' read as 0,
  // the second run has a plain 0 in its place and must give the same bytes.
  if (!c.meant.empty()) {
    const RunBytes meant = runIn(withBinary(KROMA_BINARY, c.meant));
    // Guards the comparison itself: if the words meant also drew a warning, equal output would not
    // show what a correct command gives.
    EXPECT_EQ(meant.result.error, "") << "the words meant are no mistake";
    EXPECT_EQ(run.result.output, meant.result.output);
    EXPECT_EQ(run.files, meant.files);
    EXPECT_EQ(run.result.status, meant.result.status);
  }
  // Unlike the block above, this also covers cases without `meant`, error runs included. The
  // reference's standard error is not compared, since the added lines are the difference that is
  // allowed. When the variable is unset the check is skipped without a message.
  if (const char* reference = std::getenv("KROMA_REFERENCE"); reference != nullptr) {
    const RunBytes before = runIn(withBinary(reference, c.arguments));
    EXPECT_EQ(run.result.output, before.result.output) << "against " << reference;
    EXPECT_EQ(run.files, before.files) << "against " << reference;
    EXPECT_EQ(run.result.status, before.result.status) << "against " << reference;
  }
}

std::vector<std::string> words(std::initializer_list<const char*> list) {
  // The braces pick the vector's iterator-range constructor: the two values are pointers to const
  // char*, which cannot become strings, so they are not taken as two elements.
  return {list.begin(), list.end()};
}

// ps.txt coloured into ps.ans with the layout words given.
std::vector<std::string> layout(std::initializer_list<const char*> list) {
  // These are words 1 and 2, so the first word of `list` is word 3, the header count, and the
  // second is word 4, the header colour. Fields follow from word 5 in threes: start, length,
  // colour. In layout({"1", "eleven", "1", "80"}), 'eleven' is therefore word 4.
  std::vector<std::string> all{"ps.txt", "ps.ans"};
  all.insert(all.end(), list.begin(), list.end());
  return all;
}

// The header words, then `count` fields of five columns each, in colours 9, 10, ...
std::vector<std::string> fields(int count) {
  // Header count 1 and header colour 15 are words 3 and 4, so field n, counted from 1, takes words
  // 3n + 2 to 3n + 4. Eleven fields end at word 37; the eighth ends at word 28, the last one read.
  std::vector<std::string> all = layout({"1", "15"});
  for (int field = 0; field < count; ++field) {
    // Starts are 1, 6, 11 and so on, so the fields touch without overlapping. The ninth starts at
    // 1 + 5 * 8 = 41, the '41' that the ElevenFields warning quotes as word 29.
    all.push_back(std::to_string(1 + 5 * field));
    all.push_back("5");
    // Cycles through 9 to 15, so the eighth field is back at 9 and no count leads outside the
    // colours 0 to 17.
    all.push_back(std::to_string(9 + field % 7));
  }
  return all;
}

// Error lines start with "kroma: " alone, so this prefix is what tells a warning from an error in
// the expected lines.
const std::string kWarning = "kroma: warning: ";
// The end of an error line after the open of an existing output, which is kept as it was.
const std::string kLeft = "; 'ps.ans' was left as it was";
// Ends the error line of both cases in which a file name holds a blank, the input's and the
// output's.
const std::string kSplitNameHint =
    "; give a file whose name holds a blank as - with < or >, or give all the words in one "
    "argument";

// Runs that succeed with something to say. Expected lines stand in the order written: those about
// single words first, then the one about a late option, then the one about LF line ends. A field
// may draw two lines: with layout({"1", "11", "1"}), word 5 is there but 6 and 7 are not, so both
// the length and the colour are reported. Some rows leave `meant` out although they end with
// status 0; for them just the lines and the status are checked, besides the reference if one is
// set.
INSTANTIATE_TEST_SUITE_P(
    Warnings, WarnedRun,
    testing::Values(
        WarningCase{
            "ColourWordWithoutADigit",
            layout({"1", "eleven", "1", "80"}),
            {kWarning + "'eleven' (word 4, the header colour) is not a number and was read as 0"},
            0,
            layout({"1", "0", "1", "80"})},
        WarningCase{"HeaderCountWithoutADigit",
                    layout({"x", "11", "1", "80"}),
                    {kWarning + "'x' (word 3, the header count) is not a number and was read as 0"},
                    0,
                    layout({"0", "11", "1", "80"})},
        WarningCase{"OnlyTheFirstNumberWordWithoutADigitIsNamed",
                    layout({"x", "11", "1", "10", "14", "11", "y", "15"}),
                    {kWarning + "'x' (word 3, the header count) is not a number and was read as 0"},
                    0,
                    layout({"0", "11", "1", "10", "14", "11", "0", "15"})},
        WarningCase{
            "StartWithoutLength",
            layout({"1", "11", "1"}),
            {kWarning + "field 1 has a start (word 5) but no length (word 6), so it takes nothing",
             kWarning + "field 1 has no colour (word 7), so it is drawn in colour 0, black on "
                        "black"},
            0,
            layout({"1", "11", "1", "0", "0"})},
        WarningCase{
            "LaterStartWithoutLength",
            layout({"1", "11", "1", "10", "14", "11"}),
            {kWarning + "field 2 has a start (word 8) but no length (word 9), so it takes nothing"},
            0,
            layout({"1", "11", "1", "10", "14", "11", "0"})},
        WarningCase{"FirstFieldWithoutColour",
                    layout({"1", "11", "1", "10"}),
                    {kWarning +
                     "field 1 has no colour (word 7), so it is drawn in colour 0, black on black"},
                    0,
                    layout({"1", "11", "1", "10", "0"})},
        WarningCase{
            "ElevenFields",
            fields(11),
            {kWarning + "words 29 to 37 ('41' ...) are not read: 8 fields at most, words 5 to 28"},
            0,
            fields(8)},
        WarningCase{
            "SeventhWordOfTheOneColourForm",
            layout({"0", "14", "1", "80", "12"}),
            {kWarning + "word 7 ('12') is not read: words 5 and 6 '1 80' colour whole lines in the "
                        "header colour"},
            0,
            layout({"0", "14", "1", "80"})},
        WarningCase{
            "WordsAfterS",
            words({"ps.ans", "out.txt", "S", "x", "y"}),
            {kWarning + "words 4 to 5 ('x' ...) are not read: the strip form takes only IN OUT S"},
            0,
            words({"ps.ans", "out.txt", "S"})},
        WarningCase{
            "WordAfterStrip",
            words({"ps.ans", "out.txt", "strip", "--lf"}),
            {kWarning + "word 4 ('--lf') is not read: the strip form takes only IN OUT S",
             kWarning + "'--lf' after the words was read as a word; options go before the words"},
            0,
            words({"ps.ans", "out.txt", "strip"})},
        // Unix text given --lf too late: read as one line, and told so after the word warnings.
        WarningCase{
            "OptionAfterTheWordsOfAQuietRun",
            words({"-q", "ps-lf.txt", "out.ans", "1", "11", "1", "80", "--lf"}),
            {kWarning + "word 7 ('--lf') is not read: words 5 and 6 '1 80' colour whole lines in "
                        "the header colour",
             kWarning + "'--lf' after the words was read as a word; options go before the words",
             kWarning + "'ps-lf.txt' has LF line ends and was read as one line; use --lf"},
            0},
        // A colour's name is a colour only where a colour is read.
        WarningCase{
            "ColourNameAsTheHeaderCount",
            layout({"red", "11", "1", "80"}),
            {kWarning + "'red' (word 3, the header count) is not a number and was read as 0"},
            0,
            layout({"0", "11", "1", "80"})},
        WarningCase{
            "ColourNameAsALength",
            layout({"1", "11", "1", "Blue", "10"}),
            {kWarning + "'Blue' (word 6, the length of field 1) is not a number and was read as 0"},
            0,
            layout({"1", "11", "1", "0", "10"})},
        WarningCase{
            "MisspelledColourName",
            layout({"1", "reed", "1", "80"}),
            {kWarning + "'reed' (word 4, the header colour) is not a number and was read as 0"},
            0,
            layout({"1", "0", "1", "80"})},
        WarningCase{"MisspelledColourNameOfAColumn",
                    words({"--auto", "ps.txt", "ps.ans", "1", "yellow", "green", "grey"}),
                    {kWarning + "'grey' (word 6, colour 2 of the columns) is not a number and was "
                                "read as 0"},
                    0,
                    words({"--auto", "ps.txt", "ps.ans", "1", "14", "2", "0"})},
        // The "-" for standard output left out: the layout slid one word to the left.
        WarningCase{"OutputNamedByANumber",
                    words({"ps.txt", "1", "15", "1", "11", "14", "12", "32767", "7"}),
                    {kWarning + "'1' (word 2, the output file) is a plain number: most likely "
                                "the - for standard output was left out (kroma - - ...)"},
                    0},
        WarningCase{"StripIntoAFileNamedByANumber",
                    words({"ps.ans", "007", "S"}),
                    {kWarning + "'007' (word 2, the output file) is a plain number: most likely "
                                "the - for standard output was left out (kroma - - ...)"},
                    0},
        // A strip without --all keeps other programs' sequences: how many, the first one.
        WarningCase{"StripKeepsOtherProgramsSequences",
                    words({"ls.ans", "out.txt", "S"}),
                    {kWarning + "'ls.ans' held 3 escape sequences that are not kroma's colours, "
                                "and they were kept (the first in line 2: 'ESC[01;34m'); --all "
                                "strips every sequence"},
                    0},
        WarningCase{"StripKeepsOneSequenceWithControlBytes",
                    words({"title.ans", "out.txt", "s"}),
                    {kWarning + "'title.ans' held 1 escape sequence that is not one of kroma's "
                                "colours, and it was kept (in line 1: 'ESC]0;my?title?'); --all "
                                "strips every sequence"},
                    0},
        WarningCase{
            "ShortOptionAfterTheWords",
            layout({"0", "14", "1", "15", "11", "16", "32767", "-h"}),
            {kWarning + "'-h' (word 10, the colour of field 2) is not a number and was read as 0",
             kWarning + "'-h' after the words was read as a word; options go before the words"},
            0,
            layout({"0", "14", "1", "15", "11", "16", "32767", "0"})}),
    [](const testing::TestParamInfo<WarningCase>& info) { return std::string(info.param.name); });

// What the user meant and wrote: no line at all.
INSTANTIATE_TEST_SUITE_P(
    NoMistakes, WarnedRun,
    testing::Values(
        WarningCase{"OneColourForm", layout({"0", "14", "1", "80"}), {}, 0},
        WarningCase{
            "LaterFieldsWithoutColour", layout({"1", "11", "1", "15", "10", "16", "32767"}), {}, 0},
        WarningCase{"NegativeNumbers", layout({"-1", "14", "1", "80"}), {}, 0},
        WarningCase{"RadixWordWithoutADecimalDigit", layout({"0", "&HE", "1", "80"}), {}, 0},
        WarningCase{"NamesStartingWithDashesAfterDoubleDash",
                    words({"--", "-in.txt", "--out.ans", "0", "14", "1", "80"}),
                    {},
                    0},
        WarningCase{"StandardInputAndOutput", words({"ps.ans", "-", "S"}), {}, 0},
        WarningCase{"ColourNames",
                    layout({"1", "light-cyan", "1", "15", "Light-Green", "16", "32767", "YELLOW"}),
                    {},
                    0,
                    layout({"1", "11", "1", "15", "10", "16", "32767", "14"})},
        WarningCase{"StripOfEverySequence", words({"--all", "ls.ans", "out.txt", "S"}), {}, 0},
        WarningCase{"OutputNamesThatAreNoPlainNumbers", words({"ps.ans", "123456", "S"}), {}, 0},
        WarningCase{"OutputNameWithDigitsAndMore", words({"ps.ans", "15.txt", "S"}), {}, 0}),
    [](const testing::TestParamInfo<WarningCase>& info) { return std::string(info.param.name); });

// Runs that stop with status 1. No row has `meant`, so standard error and the status are what is
// checked, besides the reference if one is set. Rows built with layout() name ps.ans, which
// prepareFiles has already created, and so their lines end in kLeft. In the two rows with a blank
// in a name, the split moves the later words along by one; the resulting warning about word 3 is
// expected before the error line.
INSTANTIATE_TEST_SUITE_P(
    ErrorLines, WarnedRun,
    testing::Values(
        WarningCase{"NoOutputNamed",
                    words({"ps.txt"}),
                    {"kroma: no output file named (word 2): Bad file name or number (error 52)"},
                    1},
        WarningCase{"HeaderColourOutOfRange",
                    layout({"1", "18", "1", "80"}),
                    {"kroma: word 4 (the header colour) is '18': Illegal function call (error 5); "
                     "a colour is 0 to 17" +
                     kLeft},
                    1},
        WarningCase{"FieldColourBelowZero",
                    layout({"1", "11", "1", "15", "-1"}),
                    {"kroma: word 7 (the colour of field 1) is '-1': Illegal function call (error "
                     "5); a colour is 0 to 17" +
                     kLeft},
                    1},
        WarningCase{"LaterStartAtZero",
                    layout({"1", "11", "1", "15", "10", "0", "27", "14"}),
                    {"kroma: word 8 (the start of field 2) is '0': Illegal function call (error "
                     "5); a field starts at a column from 1 to 32767" +
                     kLeft},
                    1},
        WarningCase{"NegativeLength",
                    layout({"1", "11", "1", "-5", "10"}),
                    {"kroma: word 6 (the length of field 1) is '-5': Illegal function call (error "
                     "5); a length is 0 to 32767 bytes (32767 takes the rest of the line)" +
                     kLeft},
                    1},
        WarningCase{"HeaderCountOutOfRange",
                    layout({"99999", "11", "1", "80"}),
                    {"kroma: word 3 (the header count) is '99999': Overflow (error 6); the header "
                     "count is 0 to 32767" +
                     kLeft},
                    1},
        WarningCase{
            "InputNameWithABlank",
            words({"my file.txt", "out.ans", "1", "11", "1", "80"}),
            {kWarning + "'out.ans' (word 3, the header count) is not a number and was read as 0",
             "kroma: argument 1 'my file.txt' holds a blank, so its words would be read as "
             "separate names: Bad file name (error 64)" +
                 kSplitNameHint},
            1},
        WarningCase{
            "OutputNameWithABlank",
            words({"ps.txt", "reports/june ps.ans", "0", "14", "1", "80"}),
            {kWarning + "'ps.ans' (word 3, the header count) is not a number and was read as 0",
             "kroma: argument 2 'reports/june ps.ans' holds a blank, so its words would be "
             "read as separate names: Bad file name (error 64)" +
                 kSplitNameHint},
            1}),
    [](const testing::TestParamInfo<WarningCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kroma
