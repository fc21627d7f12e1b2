// Runs that wait for their input or their output show what they have done while they wait: on a
// terminal the banner and the line count stand on the screen, in stream mode they are on standard
// output, though the wait is for a pipe whose writer stays, a named FIFO, the keyboard or an
// output FIFO that has no reader yet.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <ostream>
#include <string>
#include <vector>

#include "stream_texts.h"
#include "support/child_process.h"
#include "support/scratch_files.h"
#include "support/tmux_session.h"

namespace kroma {
namespace {

using testing_support::ChildProcess;
using testing_support::kromaCommand;
using testing_support::ProcessResult;
using testing_support::ProcessSetup;
using testing_support::readFile;
using testing_support::shellQuoted;
using testing_support::TempDir;
using testing_support::TmuxSession;
using testing_support::writeFile;
using testing_texts::banner;

const std::string kKroma = shellQuoted(KROMA_BINARY);
const std::string kColoredLines =
    "\x1b[1;33;40ma\x1b[40m\r\n\x1b[1;33;40mb\x1b[40m\r\n\x1b[1;33;40mc\x1b[40m\r\n\x1b[0m\r\n";

void writeAll(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// The screen of a colorize run that has shown its banner for `input` and `output` and the count
// it shows before line `line`, "Done!" not yet.
bool showsTheRunAt(const std::vector<std::string>& lines, const std::string& input,
                   const std::string& output, int line) {
  return lines[0].starts_with("Amber Lanterns ASCII File Colorizer") &&
         lines[9] == "Ascii File : " + input && lines[10] == " Ansi File : " + output &&
         lines[11].starts_with("    Line # : " + std::to_string(line)) &&
         lines[11].find("Done!") == std::string::npos;
}

bool showsPrompt(const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    if (line.find("PROMPT") != std::string::npos) return true;
  return false;
}

struct WaitCase {
  const char* name;
  /// The command's words after kroma; its input is the FIFO "feed".
  const char* words;
  /// The input word as the banner shows it.
  const char* shownInput;
};

void PrintTo(const WaitCase& c, std::ostream* out) {
  *out << c.name;
}

class WaitingForInput : public testing::TestWithParam<WaitCase> {};

// Two lines come, then the writer waits with the FIFO open: the run waits for the third.
TEST_P(WaitingForInput, OnATerminalShowTheBannerAndTheCountWhileTheRunWaits) {
  const WaitCase& c = GetParam();
  TempDir dir;
  const std::string feed = (dir / "feed").string();
  ASSERT_EQ(mkfifo(feed.c_str(), 0600), 0);
  // Held for reading and writing, the FIFO opens at once at both ends and keeps its bytes.
  const int writer = open(feed.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  writeAll(writer, "a\r\nb\r\n");
  TmuxSession session(dir.path(), kKroma + " " + c.words + "; printf PROMPT; sleep 20");
  // After two lines the count shows what it showed before the second one.
  EXPECT_TRUE(session.waitFor([&](const auto& lines) {
    return showsTheRunAt(lines, c.shownInput, "W.ANS", 1);
  })) << testing::PrintToString(session.lines());

  writeAll(writer, "c\r\n");
  close(writer);
  ASSERT_TRUE(session.waitFor(showsPrompt));
  EXPECT_EQ(session.lines()[11], "    Line # : 2  Done!");
  EXPECT_EQ(readFile(dir / "w.ans"), kColoredLines);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, WaitingForInput,
    testing::Values(WaitCase{"PipeOnStandardInput", "- w.ans 0 14 1 80 < feed", "-"},
                    WaitCase{"NamedFifo", "feed w.ans 0 14 1 80", "FEED"}),
    [](const testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

// Before the first key is typed the banner is there; the end of the input ends the run.
TEST(KeyboardInput, OnATerminalShowsTheBannerBeforeAKeyIsTyped) {
  TempDir dir;
  TmuxSession session(dir.path(), kKroma + " KYBD: w.ans 0 14 1 80; printf PROMPT; sleep 20");
  EXPECT_TRUE(session.waitFor([](const auto& lines) {
    return lines[9] == "Ascii File : KYBD:" && lines[10] == " Ansi File : W.ANS";
  })) << testing::PrintToString(session.lines());
  session.sendKeys("C-d");
  EXPECT_TRUE(session.waitFor(showsPrompt));
}

// The open of a FIFO for writing waits for a reader; the banner is on the screen meanwhile.
TEST(WaitingForOutput, OnATerminalAFifoWithoutAReaderShowsTheBannerWhileItsOpenWaits) {
  TempDir dir;
  writeFile(dir / "in.txt", "a\r\nb\r\nc\r\n");
  const std::string fifo = (dir / "out.fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  TmuxSession session(dir.path(), kKroma + " in.txt out.fifo 0 14 1 80; printf PROMPT; sleep 20");
  EXPECT_TRUE(session.waitFor([](const auto& lines) {
    return lines[9] == "Ascii File : IN.TXT" && lines[10] == " Ansi File : OUT.FIFO";
  })) << testing::PrintToString(session.lines());

  // The reader comes: the run goes on and writes every line into the FIFO.
  const int reader = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::string received;
  char block[4096];
  for (ssize_t count; (count = read(reader, block, sizeof block)) > 0;)
    received.append(block, static_cast<std::size_t>(count));
  close(reader);
  EXPECT_EQ(received, kColoredLines);
  ASSERT_TRUE(session.waitFor(showsPrompt));
  EXPECT_EQ(session.lines()[11], "    Line # : 2  Done!");
}

// Stream mode: the banner and the counts so far reach standard output while the run waits for
// more input, not only at its end. A run that kept them back is killed after a generous limit.
TEST(StreamModeWhileWaiting, TheBannerAndTheCountReachStandardOutputBeforeMoreInputComes) {
  std::signal(SIGPIPE, SIG_IGN);
  TempDir dir;
  ProcessSetup setup;
  setup.directory = dir.path();
  setup.inputPipe = true;
  ChildProcess kroma(kromaCommand({"-", "w.ans", "0", "14", "1", "80"}), setup);
  writeAll(kroma.input(), "a\r\nb\r\n");

  const std::string shown = banner("-", "W.ANS") + "Line # : 0  Line # : 1  ";
  const bool showedWhileWaiting = kroma.readUntilOrKill(shown);
  ASSERT_TRUE(showedWhileWaiting) << testing::PrintToString(kroma.output());
  EXPECT_EQ(kroma.output(), shown) << "nothing more before the input goes on";

  writeAll(kroma.input(), "c\r\n");
  kroma.closeInput();
  const ProcessResult run = kroma.finish();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, shown + "Line # : 2  Done!\r\n");
  EXPECT_EQ(readFile(dir / "w.ans"), kColoredLines);
}

// A line that ends at a CR is written and counted as soon as the CR has come: the run does not
// wait for the byte after it, which may be the LF of the same line end. Run with the LF held back
// and with it sent, the run shows the same before the input goes on; the LF that comes later is
// taken as part of that line end, so the bytes written are those of the whole input at once.
struct CrWaitCase {
  const char* name;
  std::vector<std::string> words;
  std::string shownBeforeTheRest;  // standard output while the run waits
  std::string shownAtTheEnd;       // and what follows it
};

void PrintTo(const CrWaitCase& c, std::ostream* out) {
  *out << c.name;
}

class CrEndedLineBeforeAWait : public testing::TestWithParam<CrWaitCase> {};

TEST_P(CrEndedLineBeforeAWait, IsWrittenAndCountedBeforeTheNextByteComes) {
  std::signal(SIGPIPE, SIG_IGN);
  const CrWaitCase& c = GetParam();
  for (const std::string first : {"one\r\ntwo\r", "one\r\ntwo\r\n"}) {
    SCOPED_TRACE(testing::PrintToString(first));
    TempDir dir;
    ProcessSetup setup;
    setup.directory = dir.path();
    setup.inputPipe = true;
    ChildProcess kroma(kromaCommand(c.words), setup);
    writeAll(kroma.input(), first);
    const bool shownWhileWaiting = kroma.readUntilOrKill(c.shownBeforeTheRest);
    ASSERT_TRUE(shownWhileWaiting) << testing::PrintToString(kroma.output());
    EXPECT_EQ(kroma.output(), c.shownBeforeTheRest);

    writeAll(kroma.input(), first.back() == '\r' ? "\nthree\r\n" : "three\r\n");
    kroma.closeInput();
    const ProcessResult run = kroma.finish();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, c.shownBeforeTheRest + c.shownAtTheEnd);
  }
}

const std::string kOne = "\x1b[1;33;40mone\x1b[40m\r\n";
const std::string kTwo = "\x1b[1;33;40mtwo\x1b[40m\r\n";
const std::string kThree = "\x1b[1;33;40mthree\x1b[40m\r\n";

INSTANTIATE_TEST_SUITE_P(
    Runs, CrEndedLineBeforeAWait,
    testing::Values(CrWaitCase{"DataOnStandardOutput",
                               {"-q", "-", "-", "0", "14", "1", "80"},
                               kOne + kTwo,
                               kThree + "\x1b[0m\r\n"},
                    CrWaitCase{"CountInStreamMode",
                               {"-", "w.ans", "0", "14", "1", "80"},
                               banner("-", "W.ANS") + "Line # : 0  Line # : 1  ",
                               "Line # : 2  Done!\r\n"}),
    [](const testing::TestParamInfo<CrWaitCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kroma
