// Runs with two bad words each: which error ends the run, at which line, and what was written by
// then. A bad word is found only when the run first needs it: a bad header colour before
// anything is shown for the first line, a bad layout when the first line is planned, a bad
// header count once the first line's coloured length is known to fit; an empty input needs none
// of them. The expected values are those of the build before the words were read into a plan.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/child_process.h"
#include "support/scratch_files.h"

namespace kroma {
namespace {

using testing_support::ProcessResult;
using testing_support::ProcessSetup;
using testing_support::readFile;
using testing_support::runKroma;
using testing_support::TempDir;
using testing_support::writeFile;

const std::string kTwoLines = "Name  Score\r\nSmith 100\r\n";
// All that a text run writes for an empty input: the closing reset on a line of its own. The cases
// with empty input expect exactly these bytes and status 0, although their words are bad.
const std::string kResetLine = "\x1b[0m\r\n";
// A page is closed even when the run ends with an error, so the failing page cases expect this
// tail.
const std::string kPageEnd = "<pre>\n</pre>\n</body>\n</html>\n";

// One run and everything it must leave behind. The fields are filled by position, and `page` comes
// last with a default so that the text cases can omit it.
struct TwoBadWords {
  const char* name;
  std::string input;
  std::vector<std::string> options;
  // Error messages count IN as word 1 and OUT as word 2, so words[0] is "word 3". In {"1", "18",
  // "0", "5", "10"} the "18" is words[1], reported as word 4. Options are not counted: the --auto
  // and --html cases expect the same numbers.
  std::vector<std::string> words;  // after IN OUT
  int status;
  // Kept without its line end, which the test adds; empty means that standard error must stay
  // empty.
  std::string line;  // on standard error
  /// The line counts the console showed, in order: "0" when the run stopped at line 1 after
  /// its count was shown, "" when it stopped before.
  std::string counts;
  /// The output file's bytes; for a page, how it ends.
  std::string output;
  // Makes the test compare only the end of the output file, so the page's head is not pinned here.
  bool page = false;
};

// GoogleTest finds this through the argument's namespace and prints the name, instead of dumping a
// case whose input may be 32766 bytes long.
void PrintTo(const TwoBadWords& c, std::ostream* out) {
  *out << c.name;
}

// The counts the console wrote to standard output (a pipe, so in stream form).
std::string countsShown(const std::string& console) {
  // The blank at the end belongs to the label: stepping over it lands on the first digit.
  constexpr std::string_view kCount = "Line # : ";
  std::string counts;
  // Collects the digits after each label, joined by single blanks: "Line # : 0" followed by "Line
  // # : 1" gives "0 1". A count shown twice is kept twice, so a repeated display fails the
  // comparison too.
  for (std::size_t at = console.find(kCount); at != std::string::npos;
       at = console.find(kCount, at)) {
    at += kCount.size();
    // When the digits run to the end of the text this is npos; `end - at` is then larger than what
    // is left, and append stops at the end of the string.
    const std::size_t end = console.find_first_not_of("0123456789", at);
    if (!counts.empty()) counts.push_back(' ');
    counts.append(console, at, end - at);
  }
  return counts;
}

class DeferredWordErrors : public testing::TestWithParam<TwoBadWords> {};

// Runs kroma once in a fresh directory and checks status, standard error, counts shown and output
// file, which together tell how far the run got before it stopped.
TEST_P(DeferredWordErrors, RaiseTheFirstErrorAtTheLineThatNeedsIt) {
  const TwoBadWords& c = GetParam();
  TempDir dir;
  writeFile(dir / "in.txt", c.input);
  // The command line is built in the order options, IN OUT, words.
  std::vector<std::string> arguments = c.options;
  arguments.insert(arguments.end(), {"in.txt", "out.ans"});
  arguments.insert(arguments.end(), c.words.begin(), c.words.end());
  ProcessSetup setup;
  setup.captureError = true;
  const ProcessResult run = runKroma(dir.path(), arguments, setup);
  EXPECT_EQ(run.status, c.status);
  // The whole of standard error is compared, so a second message about the other bad word would
  // fail the case.
  EXPECT_EQ(run.error, c.line.empty() ? "" : c.line + "\n");
  EXPECT_EQ(countsShown(run.output), c.counts);
  // The output file must exist even after a run that failed at once; the assertion also ends the
  // test before the file is read.
  ASSERT_TRUE(testing_support::exists(dir / "out.ans"));
  const std::string written = readFile(dir / "out.ans");
  if (c.page) {
    EXPECT_TRUE(written.ends_with(c.output)) << written;
  } else {
    EXPECT_EQ(written, c.output);
  }
}

// 18 is a valid integer but no colour, hence error 5; 40000 in the next message is beyond 32767,
// hence error 6.
const std::string kColourLine =
    "kroma: word 4 (the header colour) is '18': Illegal function call (error 5); a colour is 0 "
    "to 17";
const std::string kCountLine =
    "kroma: word 3 (the header count) is '40000': Overflow (error 6); the header count is 0 to "
    "32767";

// Typed words are the header count, the header colour, then start, length and colour for each
// field. The order of checks differs between fields: in field 1 the colour 99 (word 7) is reported
// before the length -1 (word 6), while in field 2 a bad start or length comes before the colour.
// In the long-line case 32766 bytes leave room for one more, so any colour sequence passes the
// limit of 32767, and that error hides the bad header count.
INSTANTIATE_TEST_SUITE_P(
    Typed, DeferredWordErrors,
    testing::Values(
        TwoBadWords{"HeaderColourBeforeFieldStart",
                    kTwoLines,
                    {},
                    {"1", "18", "0", "5", "10"},
                    1,
                    kColourLine,
                    "",
                    ""},
        TwoBadWords{"FieldColourBeforeBadLength",
                    kTwoLines,
                    {},
                    {"0", "7", "1", "-1", "99"},
                    1,
                    "kroma: word 7 (the colour of field 1) is '99': Illegal function call (error "
                    "5); a colour is 0 to 17",
                    "0",
                    ""},
        TwoBadWords{"StartOfField2BeforeItsColour",
                    kTwoLines,
                    {},
                    {"0", "7", "1", "2", "7", "0", "2", "99"},
                    1,
                    "kroma: word 8 (the start of field 2) is '0': Illegal function call (error 5); "
                    "a field starts at a column from 1 to 32767",
                    "0",
                    ""},
        TwoBadWords{"LengthOfField2BeforeItsColour",
                    kTwoLines,
                    {},
                    {"1", "7", "1", "5", "7", "6", "-3", "99"},
                    1,
                    "kroma: word 9 (the length of field 2) is '-3': Illegal function call (error "
                    "5); a length is 0 to 32767 bytes (32767 takes the rest of the line)",
                    "0",
                    ""},
        TwoBadWords{"HeaderCountAtTheFirstLine",
                    kTwoLines,
                    {},
                    {"40000", "7", "1", "5", "7"},
                    1,
                    kCountLine,
                    "0",
                    ""},
        TwoBadWords{"HeaderCountWithEmptyInput",
                    "",
                    {},
                    {"40000", "7", "1", "5", "7"},
                    0,
                    "",
                    "",
                    kResetLine},
        TwoBadWords{"HeaderColourAndStartWithEmptyInput",
                    "",
                    {},
                    {"1", "18", "0", "5", "10"},
                    0,
                    "",
                    "",
                    kResetLine},
        TwoBadWords{"TooLongFirstLineBeforeHeaderCount",
                    std::string(32766, 'a') + "\r\n",
                    {},
                    {"40000", "7", "1", "32767", "7", "1", "32767", "7"},
                    1,
                    "kroma: line 1 of 'in.txt' is longer than 32767 bytes once coloured: Illegal "
                    "function call (error 5)",
                    "0",
                    ""}),
    [](const testing::TestParamInfo<TwoBadWords>& info) { return std::string(info.param.name); });

// With --auto the words are the header count, the header colour and colours for the columns, with
// no starts or lengths. The header colour 18 is reported although the bad count 40000 stands
// before it, because the colour is needed earlier.
INSTANTIATE_TEST_SUITE_P(FoundColumns, DeferredWordErrors,
                         testing::Values(TwoBadWords{"HeaderColourAndHeaderCount",
                                                     kTwoLines,
                                                     {"--auto"},
                                                     {"40000", "18", "7"},
                                                     1,
                                                     kColourLine,
                                                     "",
                                                     ""},
                                         TwoBadWords{"HeaderColourWithHeaderLines",
                                                     kTwoLines,
                                                     {"--auto"},
                                                     {"1", "18", "7"},
                                                     1,
                                                     kColourLine,
                                                     "",
                                                     ""},
                                         TwoBadWords{"HeaderCountAtTheFirstLine",
                                                     kTwoLines,
                                                     {"--auto"},
                                                     {"40000", "7", "10", "14"},
                                                     1,
                                                     kCountLine,
                                                     "0",
                                                     ""},
                                         TwoBadWords{"HeaderColourAndCountWithEmptyInput",
                                                     "",
                                                     {"--auto"},
                                                     {"40000", "18", "7"},
                                                     0,
                                                     "",
                                                     "",
                                                     kResetLine}),
                         [](const testing::TestParamInfo<TwoBadWords>& info) {
                           // Names need to be unique only within one instantiation:
                           // HeaderCountAtTheFirstLine occurs in all three, told apart by the
                           // prefixes Typed, FoundColumns and Page.
                           return std::string(info.param.name);
                         });

// The same errors at the same points as in text form; only the output differs, as it ends with the
// page's closing tags instead of being empty.
INSTANTIATE_TEST_SUITE_P(Page, DeferredWordErrors,
                         testing::Values(TwoBadWords{"HeaderColourAndStart",
                                                     kTwoLines,
                                                     {"--html"},
                                                     {"1", "18", "0", "5", "10"},
                                                     1,
                                                     kColourLine,
                                                     "",
                                                     kPageEnd,
                                                     true},
                                         TwoBadWords{"HeaderCountAtTheFirstLine",
                                                     kTwoLines,
                                                     {"--html"},
                                                     {"40000", "7", "1", "5", "7"},
                                                     1,
                                                     kCountLine,
                                                     "0",
                                                     kPageEnd,
                                                     true}),
                         [](const testing::TestParamInfo<TwoBadWords>& info) {
                           return std::string(info.param.name);
                         });

// A first column of exactly 80 bytes keeps its own colour: typed, "1 80" would colour whole
// lines in the header colour, and only the length written "080" keeps the field's colour.
TEST(FoundColumnOf80Bytes, KeepsItsOwnColourAsTheTypedFormWith080) {
  TempDir dir;
  // 79 letters and one blank make the first column bytes 1 to 80, so the second starts at 81, the
  // start typed below.
  writeFile(dir / "in.txt", std::string(79, 'A') + " b\r\n" + std::string(79, 'C') + " d\r\n");
  ProcessSetup setup;
  setup.captureError = true;
  const ProcessResult found =
      runKroma(dir.path(), {"-q", "--auto", "in.txt", "found.ans", "0", "7", "10", "14"}, setup);
  // After the header words, "1 080 10" is 80 bytes from column 1 in colour 10, and "81 32767 14"
  // is the rest of the line in colour 14.
  const ProcessResult typed = runKroma(
      dir.path(), {"-q", "in.txt", "typed.ans", "0", "7", "1", "080", "10", "81", "32767", "14"},
      setup);
  ASSERT_EQ(found.status, 0) << found.error;
  ASSERT_EQ(typed.status, 0) << typed.error;
  const std::string written = readFile(dir / "found.ans");
  EXPECT_EQ(written, readFile(dir / "typed.ans"));
  // Equal files alone would not show which colour was used, as both could have taken the header
  // colour 7. This pins the sequence of colour 10 and shows that the blank is still inside the
  // first field.
  EXPECT_TRUE(written.starts_with("\x1b[1;32;40m" + std::string(79, 'A') + " ")) << written;
}

}  // namespace
}  // namespace kroma
