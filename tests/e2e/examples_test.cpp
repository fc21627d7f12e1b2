// The example reports shipped in examples/, end to end: they colour as their command lines say,
// and every command line of examples/commands.txt, run with the built kroma in a scratch copy of
// examples/, writes exactly the files kept in examples/expected/. Every kroma command of the
// README, the manual page and the help text is run here too, on real-looking input (ls -l,
// ps aux, a log): a colouring keeps every byte of its input, and a line the documentation shows
// kroma printing is what kroma prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/help_text.h"
#include "support/child_process.h"
#include "support/scratch_files.h"

namespace kroma {
namespace {

using testing_support::ProcessResult;
using testing_support::ProcessSetup;
using testing_support::readFile;
using testing_support::runKroma;
using testing_support::runProcess;
using testing_support::TempDir;
using testing_support::writeFile;

struct ExampleCase {
  const char* file;
  std::vector<std::string> layout;  // the words after the two file names
  int checkedLine;                  // from 1
  std::string expectedLine;
};

void PrintTo(const ExampleCase& c, std::ostream* out) {
  *out << c.file;
}

std::vector<std::string> splitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = bytes.find("\r\n", start)) != std::string::npos;
       start = end + 2)
    lines.push_back(bytes.substr(start, end - start));
  return lines;
}

class Example : public testing::TestWithParam<ExampleCase> {};

TEST_P(Example, ColoursEveryLineAsItsCommandLineSays) {
  const ExampleCase& c = GetParam();
  TempDir dir;
  const std::string input = readFile(std::string(KROMA_SOURCE_DIR) + "/examples/" + c.file);
  ASSERT_FALSE(input.empty());
  writeFile(dir / c.file, input);
  std::vector<std::string> arguments{c.file, "out.ans"};
  arguments.insert(arguments.end(), c.layout.begin(), c.layout.end());

  ProcessResult run = runKroma(dir.path(), arguments);
  EXPECT_EQ(run.status, 0);
  const std::vector<std::string> lines = splitLines(readFile(dir / "out.ans"));
  EXPECT_EQ(lines.size(), splitLines(input).size() + 1) << "one line per input line, then reset";
  ASSERT_GE(lines.size(), static_cast<std::size_t>(c.checkedLine));
  EXPECT_EQ(lines[static_cast<std::size_t>(c.checkedLine - 1)], c.expectedLine);
  EXPECT_EQ(lines.back(), "\x1b[0m");
}

INSTANTIATE_TEST_SUITE_P(
    Shipped, Example,
    testing::Values(ExampleCase{"scores.txt",
                                {"1", "11", "1", "15", "10", "16", "27", "14"},
                                2,
                                "\x1b[1;32;40mSmith          \x1b[1;33;40m100\x1b[40m"},
                    ExampleCase{
                        "inventory.txt",
                        {"2", "15", "1", "10", "14", "11", "22", "10", "33", "5", "12"},
                        3,
                        "\x1b[1;33;40mA-100     \x1b[1;32;40mHex bolt M6           \x1b[1;31;40m  "
                        "412\x1b[40m"},
                    ExampleCase{"notes.txt",
                                {"0", "11", "1", "80"},
                                1,
                                "\x1b[1;36;40mQuarterly notes for the lantern workshop.\x1b[40m"}),
    [](const testing::TestParamInfo<ExampleCase>& info) {
      std::string name = info.param.file;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

namespace fs = std::filesystem;

const fs::path kExamples = fs::path(KROMA_SOURCE_DIR) / "examples";

/// The command lines of examples/commands.txt, without comments and blank lines.
std::vector<std::string> exampleCommands() {
  std::istringstream text(readFile(kExamples / "commands.txt"));
  std::vector<std::string> commands;
  for (std::string line; std::getline(text, line);)
    if (!line.empty() && line[0] != '#') commands.push_back(line);
  return commands;
}

/// The words of a command line, split at blanks.
std::vector<std::string> wordsOf(const std::string& command) {
  std::istringstream text(command);
  return {std::istream_iterator<std::string>(text), std::istream_iterator<std::string>()};
}

/// The names of the entries of `directory`.
std::set<std::string> namesIn(const fs::path& directory) {
  std::set<std::string> found;
  for (const auto& entry : fs::directory_iterator(directory))
    found.insert(entry.path().filename().string());
  return found;
}

/// Runs `command` with /bin/sh in `directory`, with the built kroma first on the PATH, standard
/// input empty, standard output discarded and standard error kept.
ProcessResult runShellCapturing(const std::string& command, const fs::path& directory) {
  const std::string binaryDirectory = fs::path(KROMA_BINARY).parent_path().string();
  const char* oldPath = std::getenv("PATH");
  ProcessSetup setup;
  setup.directory = directory;
  setup.environment = {"PATH=" + binaryDirectory + ":" +
                       (oldPath != nullptr ? oldPath : "/usr/bin:/bin")};
  setup.outputPath = "/dev/null";
  setup.captureError = true;
  return runProcess({"/bin/sh", "-c", command}, setup);
}

/// The exit status of runShellCapturing, or -1 when the shell did not exit.
int runShell(const std::string& command, const fs::path& directory) {
  return runShellCapturing(command, directory).status;
}

void copyExampleInputs(const fs::path& into) {
  for (const auto& entry : fs::directory_iterator(kExamples))
    if (entry.is_regular_file()) fs::copy_file(entry.path(), into / entry.path().filename());
}

/// Where two byte strings first differ, with a little of each around it, escapes made visible.
std::string firstDifference(const std::string& got, const std::string& want) {
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  auto around = [at](const std::string& bytes) {
    std::string shown;
    for (std::size_t i = at >= 20 ? at - 20 : 0; i < bytes.size() && i < at + 20; ++i)
      shown += bytes[i] == '\x1b' ? std::string("\\e")
               : bytes[i] == '\r' ? std::string("\\r")
               : bytes[i] == '\n' ? std::string("\\n")
                                  : std::string(1, bytes[i]);
    return shown;
  };
  return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size()) +
         ", first difference at byte " + std::to_string(at) + "\n  got:  " + around(got) +
         "\n  want: " + around(want);
}

class ShippedExample : public testing::TestWithParam<std::string> {};

TEST_P(ShippedExample, WritesExactlyTheExpectedFiles) {
  const std::string& command = GetParam();
  TempDir scratch;
  copyExampleInputs(scratch.path());
  const std::set<std::string> before = namesIn(scratch.path());

  ASSERT_EQ(runShell(command, scratch.path()), 0) << command;

  // Every file the command left behind is an expected output: a lingering temporary file fails.
  int written = 0;
  for (const std::string& name : namesIn(scratch.path())) {
    if (before.count(name) != 0) continue;
    ++written;
    const fs::path expected = kExamples / "expected" / name;
    ASSERT_TRUE(fs::exists(expected)) << command << "\n  left " << name << ", not expected";
    const std::string got = readFile(scratch.path() / name);
    const std::string want = readFile(expected);
    EXPECT_TRUE(got == want) << command << "\n  " << name << ": " << firstDifference(got, want);
  }
  EXPECT_GT(written, 0) << command << " wrote nothing";
}

std::string outputNameOf(const testing::TestParamInfo<std::string>& info) {
  const std::vector<std::string> words = wordsOf(info.param);
  std::string name = "line" + std::to_string(info.index);
  for (std::size_t i = 0; i + 2 < words.size(); ++i) {
    if (words[i] != "kroma") continue;
    name = words[i + 2];
    break;
  }
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Examples, ShippedExample, testing::ValuesIn(exampleCommands()),
                         outputNameOf);

// A stale expected file (its command line gone or renamed) would otherwise never be checked.
TEST(ShippedExamples, EveryExpectedFileIsNamedByACommandLine) {
  std::set<std::string> named;
  for (const std::string& command : exampleCommands())
    for (const std::string& word : wordsOf(command)) named.insert(word);
  for (const auto& entry : fs::directory_iterator(kExamples / "expected"))
    EXPECT_EQ(named.count(entry.path().filename().string()), 1u)
        << entry.path().filename() << " is written by no command line";
}

// Fields that cover every column lose nothing: the stripped listing is the listing again, and
// the closing reset line comes back as one empty line.
TEST(ShippedExamples, StrippingTheColouredListingGivesTheListingBack) {
  TempDir scratch;
  fs::copy_file(kExamples / "expected" / "listing.ans", scratch.path() / "listing.ans");
  ASSERT_EQ(runShell("kroma listing.ans listing-plain.txt S", scratch.path()), 0);
  EXPECT_EQ(readFile(scratch.path() / "listing-plain.txt"),
            readFile(kExamples / "listing.txt") + "\r\n");
}

// A log with LF line ends reads as one line until its line ends are converted on the way in.
TEST(ShippedExamples, AnLfOnlyLogIsOneLineWithoutConversion) {
  TempDir scratch;
  writeFile(scratch.path() / "two.log", "first\nsecond\n");
  ASSERT_EQ(runShell("kroma two.log raw.ans 0 14 1 80 && sed 's/$/\\r/' two.log | "
                     "kroma KYBD: converted.ans 0 14 1 80",
                     scratch.path()),
            0);
  EXPECT_EQ(readFile(scratch.path() / "raw.ans"),
            "\x1b[1;33;40mfirst\nsecond\n\x1b[40m\r\n\x1b[0m\r\n");
  EXPECT_EQ(readFile(scratch.path() / "converted.ans"),
            "\x1b[1;33;40mfirst\x1b[40m\r\n\x1b[1;33;40msecond\x1b[40m\r\n\x1b[0m\r\n");
}

const fs::path kFixtures = fs::path(KROMA_SOURCE_DIR) / "tests" / "app" / "fixtures";

/// A kroma command as the documentation prints it, with the lines it shows kroma printing.
struct ShownCommand {
  std::string line;
  std::vector<std::string> shownLines;
};

std::string trimmedLeft(const std::string& line) {
  const std::size_t first = line.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : line.substr(first);
}

// A line that runs kroma, not a line kroma prints nor a synopsis of the forms.
bool runsKroma(const std::string& text) {
  const bool starts = text.rfind("kroma ", 0) == 0 || text.rfind("$ kroma", 0) == 0;
  return (starts || text.find("| kroma ") != std::string::npos) &&
         text.find("[OPTIONS]") == std::string::npos;
}

// Collects commands from `lines`; a command's shown lines are the "kroma: " lines right below it.
void collect(const std::vector<std::string>& lines, std::vector<ShownCommand>& commands) {
  for (std::size_t at = 0; at < lines.size(); ++at) {
    if (!runsKroma(lines[at])) continue;
    ShownCommand command{lines[at], {}};
    while (at + 1 < lines.size() && lines[at + 1].rfind("kroma: ", 0) == 0)
      command.shownLines.push_back(lines[++at]);
    commands.push_back(command);
  }
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

/// The commands in the README's code (lines indented by four blanks or more).
std::vector<ShownCommand> readmeCommands() {
  std::vector<std::string> code;
  for (const std::string& line : linesOf(readFile(fs::path(KROMA_SOURCE_DIR) / "README.md")))
    code.push_back(line.rfind("    ", 0) == 0 ? trimmedLeft(line) : std::string());
  std::vector<ShownCommand> commands;
  collect(code, commands);
  return commands;
}

std::string unescapedRoff(std::string line) {
  for (const auto& [escape, plain] : std::vector<std::pair<std::string, std::string>>{
           {"\\-", "-"}, {"\\(aq", "'"}, {"\\e", "\\"}})
    for (std::size_t at; (at = line.find(escape)) != std::string::npos;)
      line.replace(at, escape.size(), plain);
  return line;
}

/// The commands of the manual page: its example blocks, and commands quoted in its text.
std::vector<ShownCommand> manualCommands() {
  std::vector<std::string> code;
  bool inExample = false;
  for (const std::string& raw : linesOf(readFile(fs::path(KROMA_SOURCE_DIR) / "man/kroma.1"))) {
    if (raw == ".EX" || raw == ".nf") inExample = true;
    if (raw == ".EE" || raw == ".fi") inExample = false;
    std::string line = unescapedRoff(raw);
    if (!inExample && line.rfind(".B \"", 0) == 0 && line.find("| kroma ") != std::string::npos)
      line = line.substr(4, line.size() - 5);
    else if (!inExample)
      line.clear();
    code.push_back(line);
  }
  std::vector<ShownCommand> commands;
  collect(code, commands);
  return commands;
}

/// The example of the help text.
std::string helpExample() {
  for (const std::string& line : linesOf(helpText(false)))
    if (line.rfind("Example: ", 0) == 0) return line.substr(9);
  return {};
}

enum class Check {
  kKeepsEveryByte,  // stripping the coloured output gives the input back
  kSays,            // standard error holds exactly the lines the documentation shows
  kEndsWithStatus,  // the command ends with the status given
};

struct DocumentedCommand {
  std::string line;
  Check check;
  /// kKeepsEveryByte: the file coloured, the file written, and whether both are Unix text.
  std::string input = {};
  std::string output = {};
  bool unixText = true;
  /// kSays, kEndsWithStatus: the exit status.
  int status = 0;
  /// What is run instead of the line, where the line cannot run as it stands.
  std::string run = {};
  /// A program the line runs that the machine may lack (the case is skipped without it).
  std::string needs = {};
};

void PrintTo(const DocumentedCommand& c, std::ostream* out) {
  *out << c.line;
}

// After a run over the files of logs/: each one's .ans file is what a run on it alone writes.
const std::string kEachLogAsAlone =
    " && for f in logs/*.log; do kroma -q --lf - alone.ans 0 14 1 32767 14 < \"$f\" && "
    "cmp alone.ans \"$f.ans\" || exit 1; done";

const std::vector<DocumentedCommand>& documentedCommands() {
  static const std::vector<DocumentedCommand> commands{
      {"$ kroma app.log app.ans 0 14 1 32767 14", Check::kSays},
      {"kroma --lf report.txt report.ans 1 11 1 15 10 16 32767 14", Check::kKeepsEveryByte,
       "report.txt", "report.ans"},
      {"ls -l | kroma --lf - - 1 15 1 10 11 11 32767 14 | less -R", Check::kKeepsEveryByte,
       "ls-l.txt", "piped.ans"},
      {"ps aux | kroma --lf - - 1 15 1 11 14 12 32767 7 | less -R", Check::kKeepsEveryByte,
       "ps-aux.txt", "piped.ans"},
      {"kroma --lf - - S < colored.ans > plain.txt", Check::kEndsWithStatus},
      {"tail -f app.log | kroma --lf - - 0 14 1 32767 14", Check::kKeepsEveryByte, "app.log",
       "piped.ans", true, 0, "tail -f app.log | kroma --lf - - 0 14 1 32767 14 > piped.ans"},
      {"kroma -h | --help | -V | --version",
       Check::kEndsWithStatus,
       {},
       {},
       true,
       0,
       "kroma -h && kroma --help && kroma -V && kroma --version"},
      {"kroma                                                                the usage screen",
       Check::kEndsWithStatus,
       {},
       {},
       true,
       1,
       "kroma"},
      {"kroma scores.txt scores.ans 1 11 1 15 10 16 32767 14", Check::kKeepsEveryByte, "scores.txt",
       "scores.ans", false},
      {"kroma listing.txt listing.ans 1 11 1 10 3 11 13 7 24 6 14 30 13 2 43 32767 15",
       Check::kKeepsEveryByte, "listing.txt", "listing.ans", false},
      {"kroma notes.txt notes.ans 0 11 1 32767 11", Check::kKeepsEveryByte, "notes.txt",
       "notes.ans", false},
      {"kroma scores.txt scores.ans 1 light-cyan 1 15 light-green 16 32767 yellow",
       Check::kKeepsEveryByte, "scores.txt", "scores.ans", false},
      {"kroma scores.ans scores-plain.txt S", Check::kEndsWithStatus},
      {"kroma -q --lf app.log app.ans 0 14 1 32767 14 && kroma -q --lf app.ans back.log S && "
       "sed '$d' back.log | cmp - app.log",
       Check::kEndsWithStatus},
      {"kroma --lf server.log server.ans 0 7 1 20 3 21 6 14 27 32767 15", Check::kKeepsEveryByte,
       "server.log", "server.ans"},
      {"kroma -q scores.txt scores.ans 1 11 1 15 10 16 32767 14 || echo \"kroma failed: $?\"",
       Check::kKeepsEveryByte, "scores.txt", "scores.ans", false},
      {"$ kroma ps.txt ps.ans 1 15 1 11 14 12 32767 7", Check::kSays},
      {"$ kroma ps-big.txt ps.ans 1 15 1 11 14 12 32767 7", Check::kSays, {}, {}, true, 1},
      {"$ ps aux | kroma --lf - 1 15 1 11 14 12 32767 7 | less -R", Check::kSays},
      {"find logs -name '*.log' -print0 | xargs -0 -P \"$(nproc)\" -I{} kroma -q --lf {} {}.ans 0 "
       "14 1 32767 14",
       Check::kEndsWithStatus,
       {},
       {},
       true,
       0,
       "find logs -name '*.log' -print0 | xargs -0 -P \"$(nproc)\" -I{} kroma -q --lf {} {}.ans 0 "
       "14 1 32767 14" +
           kEachLogAsAlone},
      {"find logs -name '*.log' -print0 | parallel -0 kroma -q --lf {} {}.ans 0 14 1 32767 14",
       Check::kEndsWithStatus,
       {},
       {},
       true,
       0,
       "find logs -name '*.log' -print0 | parallel -0 kroma -q --lf {} {}.ans 0 14 1 32767 14" +
           kEachLogAsAlone,
       "parallel"},
      {"find logs -name '*.log' -print0 | parallel -0 -S host1,host2 --trc {}.ans kroma -q --lf {} "
       "{}.ans 0 14 1 32767 14",
       Check::kEndsWithStatus,
       {},
       {},
       true,
       0,
       "find logs -name '*.log' -print0 | parallel -0 -S : --trc {}.ans kroma -q --lf {} {}.ans 0 "
       "14 1 32767 14" +
           kEachLogAsAlone,
       "parallel"},
      {"find logs -name '*.log' -print0 | xargs -0 -P \"$(nproc)\" -n 1 sh -c 'kroma -q --lf - - 0 "
       "14 1 32767 14 < \"$1\" > \"$1.ans\"' sh",
       Check::kEndsWithStatus,
       {},
       {},
       true,
       0,
       "cp logs/app.log 'logs/old app.log' && find logs -name '*.log' -print0 | xargs -0 -P "
       "\"$(nproc)\" -n 1 sh -c 'kroma -q --lf - - 0 14 1 32767 14 < \"$1\" > \"$1.ans\"' sh" +
           kEachLogAsAlone},
      {"$ kroma --lf ps.txt ps.ans 1 15 0 11 14 11 32767 7", Check::kSays, {}, {}, true, 1},
      {"$ kroma ps.txt ps.ans 1 15 1 11 14 12 32767 7 --lf", Check::kSays, {}, {}, true, 1},
      {"$ kroma --lf \"my file.txt\" out.ans 0 14 1 32767 14", Check::kSays, {}, {}, true, 1},
      {"$ kroma --lf - out.ans 0 14 1 32767 14 < \"my file.txt\"", Check::kKeepsEveryByte,
       "my file.txt", "out.ans"},
      {"kroma -q --lf server.log server.ans 0 15 1 20 2 21 6 14 27 32767 15",
       Check::kKeepsEveryByte, "server.log", "server.ans"},
      {"kroma scores.ans plain.txt S", Check::kEndsWithStatus},
      {"ls -l | kroma --lf --auto - - 1 11 10 14 12 | less -R", Check::kKeepsEveryByte, "ls-l.txt",
       "piped.ans"},
      {"ps aux | kroma --lf --auto - - 1 11 10 14 12 | less -R", Check::kKeepsEveryByte,
       "ps-aux.txt", "piped.ans"},
      {"df -h | kroma --lf --auto - - 1 11 10 14 12 | less -R", Check::kKeepsEveryByte, "df-h.txt",
       "piped.ans"},
      {"tail -f app.log | kroma --lf --auto - - 1 11 10 14", Check::kKeepsEveryByte, "app.log",
       "piped.ans", true, 0, "tail -f app.log | kroma --lf --auto - - 1 11 10 14 > piped.ans"},
      {"$ kroma -q --lf ls-color.txt plain.txt S", Check::kSays},
      {"ls --color=always | kroma --lf --all - - S",
       Check::kEndsWithStatus,
       {},
       {},
       true,
       0,
       "ls --color=always | kroma --lf --all - - S > plain.txt && "
       "! grep -q \"$(printf '\\033')\" plain.txt && grep -q run.sh plain.txt"},
      {"kroma --html listing.txt listing.html 1 11 1 10 3 11 13 7 24 6 14 30 13 2 43 37 15",
       Check::kEndsWithStatus,
       {},
       {},
       true,
       0,
       "kroma --html listing.txt listing.html 1 11 1 10 3 11 13 7 24 6 14 30 13 2 43 37 15 && "
       "grep -q '^<span class=\"c3\">drwxr-xr-x</span>' listing.html"},
      {"kroma --html scores.txt scores.html 1 11 1 15 10 16 32767 14",
       Check::kEndsWithStatus,
       {},
       {},
       true,
       0,
       "kroma --html scores.txt scores.html 1 11 1 15 10 16 32767 14 && "
       "grep -q '<title>scores.txt</title>' scores.html"},
      {"ls -l | kroma --lf --auto --html - - 1 11 10 14 12 > listing.html",
       Check::kEndsWithStatus,
       {},
       {},
       true,
       0,
       "ls -l | kroma --lf --auto --html - - 1 11 10 14 12 > listing.html && "
       "grep -q '<title>-</title>' listing.html && tail -n 1 listing.html | grep -q '^</html>$'"},
  };
  return commands;
}

// The shell command for a documented line: real-looking files stand in for what the machine
// would list, `tail -f` reads the log once, and the pager's part is a file.
std::string runnable(const DocumentedCommand& c) {
  std::string command = c.run.empty() ? c.line : c.run;
  if (command.rfind("$ ", 0) == 0) command = command.substr(2);
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"ls -l |", "cat ls-l.txt |"},
           {"ps aux |", "cat ps-aux.txt |"},
           {"df -h |", "cat df-h.txt |"},
           {"ls --color=always |", "cat ls-color.txt |"},
           {"tail -f app.log |", "cat app.log |"},
           {"-S host1,host2", "-S :"},
           {" | less -R", " > piped.ans"}})
    if (std::size_t at = command.find(from); at != std::string::npos)
      command.replace(at, from.size(), to);
  return command;
}

// The files the documented commands read, under the names they use.
void prepareDocumentedInputs(const fs::path& into) {
  copyExampleInputs(into);
  fs::copy_file(kExamples / "expected" / "scores.ans", into / "scores.ans");
  for (const char* name : {"ls-l.txt", "ps-aux.txt"}) fs::copy_file(kFixtures / name, into / name);
  const fs::path tests = fs::path(KROMA_SOURCE_DIR) / "tests";
  fs::copy_file(tests / "colorize" / "fixtures" / "df_h.txt", into / "df-h.txt");
  fs::copy_file(tests / "strip" / "fixtures" / "ls_color.txt", into / "ls-color.txt");
  const std::string ps = readFile(kFixtures / "ps-aux.txt");
  for (const char* name : {"report.txt", "ps.txt", "my file.txt"}) writeFile(into / name, ps);
  writeFile(into / "app.log", readFile(kFixtures / "dpkg.log"));
  // A capture too long to be one line: more than 32766 bytes with LF line ends.
  std::string big;
  while (big.size() <= 32766) big += ps;
  writeFile(into / "ps-big.txt", big);
  fs::create_directory(into / "logs");
  fs::copy_file(into / "app.log", into / "logs" / "app.log");
  fs::copy_file(into / "server.log", into / "logs" / "server.log");
  writeFile(into / "colored.ans", readFile(kFixtures / "ps-aux.ans"));
}

// What stripping a coloured copy of `input` gives: every line again, an empty one as one blank,
// then the empty line of the closing reset.
std::string roundTripOf(const std::string& input, const std::string& end) {
  std::string expected;
  for (std::size_t start = 0, found; (found = input.find(end, start)) != std::string::npos;
       start = found + end.size()) {
    const std::string line = input.substr(start, found - start);
    expected += (line.empty() ? std::string(" ") : line) + end;
  }
  return expected + end;
}

const std::map<std::string, ShownCommand> shownCommands() {
  std::map<std::string, ShownCommand> all;
  for (const auto& found : {readmeCommands(), manualCommands()})
    for (const ShownCommand& command : found) all[command.line] = command;
  return all;
}

class DocumentedRun : public testing::TestWithParam<DocumentedCommand> {};

// True when `program` is on the PATH; for parallel, GNU parallel (moreutils has another).
bool installed(const std::string& program) {
  const std::string check = program == "parallel" ? "parallel --version | grep -q 'GNU parallel'"
                                                  : "command -v " + program;
  return runShell(check + " >/dev/null 2>&1", fs::temp_directory_path()) == 0;
}

TEST_P(DocumentedRun, RunsAsTheDocumentationSays) {
  const DocumentedCommand& c = GetParam();
  if (!c.needs.empty() && !installed(c.needs)) GTEST_SKIP() << c.needs << " is not installed";
  TempDir scratch;
  prepareDocumentedInputs(scratch.path());
  const ProcessResult run = runShellCapturing(runnable(c), scratch.path());
  switch (c.check) {
    case Check::kKeepsEveryByte: {
      ASSERT_EQ(run.status, 0) << run.error;
      EXPECT_EQ(run.error, "");
      const std::string mode = c.unixText ? "--lf " : "";
      ASSERT_EQ(runShell("kroma -q " + mode + c.output + " stripped.txt S", scratch.path()), 0);
      const std::string input = readFile(scratch.path() / c.input);
      const std::string stripped = readFile(scratch.path() / "stripped.txt");
      const std::string want = roundTripOf(input, c.unixText ? "\n" : "\r\n");
      EXPECT_TRUE(stripped == want) << firstDifference(stripped, want);
      break;
    }
    case Check::kSays: {
      const auto shown = shownCommands();
      ASSERT_EQ(shown.count(c.line), 1u) << "the documentation no longer shows it";
      std::string lines;
      for (const std::string& line : shown.at(c.line).shownLines) lines += line + "\n";
      EXPECT_EQ(run.error, lines);
      EXPECT_EQ(run.status, c.status);
      break;
    }
    case Check::kEndsWithStatus:
      EXPECT_EQ(run.status, c.status) << run.error;
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(ReadmeAndManual, DocumentedRun, testing::ValuesIn(documentedCommands()),
                         [](const testing::TestParamInfo<DocumentedCommand>& info) {
                           return "line" + std::to_string(info.index);
                         });

// A command added to the README or the manual page, or changed there, is run by the table
// above or this fails; so is the example of the help text.
TEST(DocumentedCommands, EveryCommandOfTheReadmeTheManualAndTheHelpIsRun) {
  std::set<std::string> run;
  for (const DocumentedCommand& c : documentedCommands()) run.insert(c.line);
  for (const auto& [line, command] : shownCommands())
    EXPECT_EQ(run.count(line), 1u) << "not run by a test: " << line;
  EXPECT_EQ(run.count(helpExample()), 1u) << "not run by a test: " << helpExample();
}

// The fixture of coloured text the strip examples read is what kroma writes for ps aux.
TEST(DocumentedCommands, TheColouredFixtureIsTheColouredPsListing) {
  TempDir scratch;
  prepareDocumentedInputs(scratch.path());
  ASSERT_EQ(runShell("kroma -q --lf ps-aux.txt fresh.ans 1 15 1 11 14 12 32767 7", scratch.path()),
            0);
  EXPECT_EQ(readFile(scratch.path() / "fresh.ans"), readFile(kFixtures / "ps-aux.ans"));
  ASSERT_EQ(runShell("kroma --lf - - S < colored.ans > plain.txt", scratch.path()), 0);
  EXPECT_EQ(readFile(scratch.path() / "plain.txt"),
            roundTripOf(readFile(kFixtures / "ps-aux.txt"), "\n"));
}

// The fields the prose before an example names: "columns A to B in ... (C)" and "from column A
// to the end of each line in ... (C)", each as the words "start length colour" of a field
// (32767 for the end of the line). The prose is read with its line breaks as blanks.
std::vector<std::string> fieldsNamedIn(std::string prose) {
  std::replace(prose.begin(), prose.end(), '\n', ' ');
  auto numberAt = [&](std::size_t& at) {
    std::size_t end = at;
    while (end < prose.size() && std::isdigit(static_cast<unsigned char>(prose[end]))) ++end;
    const long number = end == at ? -1 : std::stol(prose.substr(at, end - at));
    at = end;
    return number;
  };
  auto skip = [&](std::size_t& at, std::string_view text) {
    const bool there = prose.compare(at, text.size(), text) == 0;
    if (there) at += text.size();
    return there;
  };
  std::vector<std::string> fields;
  for (std::size_t at = 0; at < prose.size(); ++at) {
    std::size_t next = at;
    long start = -1;
    long length = -1;
    if (skip(next, "columns ")) {
      start = numberAt(next);
      if (!skip(next, " to ")) continue;
      const long last = numberAt(next);
      if (start < 0 || last < start) continue;
      length = last - start + 1;
    } else if (skip(next, "from column ")) {
      start = numberAt(next);
      if (start < 0 || !skip(next, " to the end of each line")) continue;
      length = 32767;
    } else {
      continue;
    }
    if (!skip(next, " in ")) continue;
    const std::size_t open = prose.find('(', next);
    if (open == std::string::npos) continue;
    std::size_t colourAt = open + 1;
    const long colour = numberAt(colourAt);
    if (colour < 0 || !skip(colourAt, ")")) continue;
    fields.push_back(std::to_string(start) + " " + std::to_string(length) + " " +
                     std::to_string(colour));
    at = colourAt;
  }
  return fields;
}

// The prose above each example of the manual's EXAMPLES names fields that its command gives.
TEST(DocumentedCommands, TheManualsExampleTextNamesTheFieldsOfItsCommand) {
  const std::string manual = readFile(fs::path(KROMA_SOURCE_DIR) / "man/kroma.1");
  const std::string examples = manual.substr(manual.find(".SH EXAMPLES"));
  int claims = 0;
  for (std::size_t at = 0, block; (block = examples.find(".EX\n", at)) != std::string::npos;
       at = block + 4) {
    const std::string command =
        unescapedRoff(examples.substr(block + 4, examples.find('\n', block + 4) - block - 4));
    for (const std::string& field : fieldsNamedIn(examples.substr(at, block - at))) {
      ++claims;
      EXPECT_NE((" " + command + " ").find(" " + field + " "), std::string::npos)
          << "the text names the field \"" << field << "\", which is none of: " << command;
    }
  }
  EXPECT_GT(claims, 0);
}

}  // namespace
}  // namespace kroma
