// Signals in whole runs. SIGINT, SIGTERM, SIGHUP and SIGQUIT in the middle of a colorize run and
// of both passes of a strip run on a large file, with standard output a file (stream mode) and on
// a real terminal (tmux): the process is killed by that signal, the temporary file is gone, the
// input is as it was, and on the terminal the cursor is visible again with the attributes reset.
// A shell loop stops at the first Ctrl-C. The same signals during input that never ends a line
// (zero bytes), buffered output dropped on a signal, a stop and continue on a terminal, and the
// file size limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "files/line_buffer.h"
#include "reliability_support.h"
#include "support/tmux_session.h"

namespace kroma::testing_support {
namespace {

constexpr int kLines = 2'000'000;  // long enough that every phase lasts well past a poll

const int kTerminatingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

std::string signalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "Int";
    case SIGTERM:
      return "Term";
    case SIGHUP:
      return "Hup";
    default:
      return "Quit";
  }
}

struct Phase {
  const char* name;
  bool strip;
  /// The file whose growth shows the phase has begun: the output; null for the temporary file,
  /// which has no name.
  const char* watched;
};

void PrintTo(const Phase& phase, std::ostream* out) {
  *out << phase.name;
}

const Phase kPhases[] = {{"Colorize", false, "OUT.ANS"},
                         {"StripFirstPass", true, nullptr},
                         {"StripSecondPass", true, "OUT.TXT"}};

std::vector<std::string> wordsFor(const Phase& phase) {
  if (phase.strip) return {"IN.ANS", "OUT.TXT", "S"};
  return {"IN.TXT", "OUT.ANS", "1", "11", "1", "7", "10", "8", "5", "14"};
}

struct FileStamp {
  off_t size;
  timespec modified;
  bool operator==(const FileStamp& o) const {
    return size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec;
  }
};
FileStamp stampOf(const std::filesystem::path& path) {
  struct stat s {};
  stat(path.c_str(), &s);
  return {s.st_size, s.st_mtim};
}

/// True once a file in `dir` whose name ends with `suffix` holds at least `bytes` bytes.
bool grown(const std::filesystem::path& dir, const std::string& suffix, std::uintmax_t bytes) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ignored)) {
    std::string name = entry.path().filename().string();
    if (name.ends_with(suffix) && entry.file_size(ignored) >= bytes) return true;
  }
  return false;
}

/// True once process `pid` holds open a file without a name of at least `bytes` bytes.
bool unnamedFileGrown(pid_t pid, std::uintmax_t bytes) {
  std::error_code ignored;
  const std::filesystem::path descriptors = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(descriptors, ignored)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), ignored).string();
    struct stat status {};
    if (target.ends_with(" (deleted)") && stat(entry.path().c_str(), &status) == 0 &&
        static_cast<std::uintmax_t>(status.st_size) >= bytes)
      return true;
  }
  return false;
}

/// True once the phase has gone on for a while in the run `pid`.
bool phaseUnderWay(const Phase& phase, const std::filesystem::path& dir, pid_t pid) {
  constexpr std::uintmax_t kWhile = 1 << 20;
  return phase.watched != nullptr ? grown(dir, phase.watched, kWhile)
                                  : unnamedFileGrown(pid, kWhile);
}

class SignalsMidRun : public ::testing::TestWithParam<std::tuple<Phase, int>> {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    std::ofstream(*dir_ / "IN.TXT", std::ios::binary) << reportLines(kLines);
    ProcessResult colored =
        runKroma(dir_->path(), {"IN.TXT", "IN.ANS", "1", "11", "1", "7", "10", "8", "5", "14"});
    ASSERT_EQ(colored.status, 0);
  }
  static void TearDownTestSuite() { delete dir_; }

  void TearDown() override {
    for (const char* name : {"OUT.ANS", "OUT.TXT", "stdout"}) std::filesystem::remove(*dir_ / name);
  }

  /// The names a run may leave: the inputs and, once it has been opened, the output.
  static void expectOnlyInputsAndOutput() {
    for (const std::string& entry : entriesOf(dir_->path()))
      EXPECT_TRUE(entry == "IN.TXT" || entry == "IN.ANS" || entry == "OUT.ANS" ||
                  entry == "OUT.TXT" || entry == "stdout")
          << entry;
  }

  static TempDir* dir_;
};
TempDir* SignalsMidRun::dir_ = nullptr;

TEST_P(SignalsMidRun, InStreamModeEndByTheSignalWithNoTemporaryFile) {
  const auto& [phase, signal] = GetParam();
  FileStamp before = stampOf(*dir_ / (phase.strip ? "IN.ANS" : "IN.TXT"));
  ProcessSetup setup;
  setup.directory = dir_->path();
  setup.outputPath = (*dir_ / "stdout").string();
  ChildProcess kroma(kromaCommand(wordsFor(phase)), setup);
  ASSERT_TRUE(waitUntil([&] { return phaseUnderWay(phase, dir_->path(), kroma.pid()); }));
  kroma.signal(signal);
  ProcessResult run = kroma.finish();
  EXPECT_EQ(run.signal, signal) << "killed by the signal, not status " << run.status;
  EXPECT_EQ(stampOf(*dir_ / (phase.strip ? "IN.ANS" : "IN.TXT")), before);
  expectOnlyInputsAndOutput();
}

// kroma is started by the test on the pane's terminal, so the test sees how it ended; what is
// written to the terminal after it stands in the terminal's own colours.
TEST_P(SignalsMidRun, OnATerminalLeaveTheCursorShownAndTheColoursReset) {
  const auto& [phase, signal] = GetParam();
  TmuxSession session(dir_->path().string(), "sleep 120");
  const std::string tty = session.paneTty();
  ProcessSetup setup;
  setup.directory = dir_->path();
  setup.inputPath = tty;
  setup.outputPath = tty;
  ChildProcess kroma(kromaCommand(wordsFor(phase)), setup);
  ASSERT_TRUE(waitUntil([&] { return phaseUnderWay(phase, dir_->path(), kroma.pid()); }));
  kroma.signal(signal);
  const ProcessResult run = kroma.finish();
  EXPECT_EQ(run.signal, signal) << "killed by the signal, not status " << run.status;
  session.writeToTerminal("\r\nafter");
  ASSERT_TRUE(session.waitFor([](const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
      if (line.find("after") != std::string::npos) return true;
    return false;
  }));
  EXPECT_EQ(session.cursor().substr(session.cursor().size() - 1), "1");  // cursor shown
  std::vector<PaneRow> cells = session.cells();
  bool found = false;
  for (const PaneRow& row : cells) {
    for (std::size_t column = 0; column + 5 <= row.size(); ++column) {
      std::u32string word;
      for (std::size_t k = 0; k < 5; ++k) word += row[column + k].glyph;
      if (word != U"after") continue;
      found = true;
      EXPECT_EQ(row[column].foreground, -1);
      EXPECT_EQ(row[column].background, -1);
    }
  }
  EXPECT_TRUE(found);
  expectOnlyInputsAndOutput();
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalsMidRun,
                         ::testing::Combine(::testing::ValuesIn(kPhases),
                                            ::testing::ValuesIn(kTerminatingSignals)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  signalName(std::get<1>(info.param));
                         });

// ---- A shell loop stops at the first Ctrl-C ----

// A shell that runs kroma in a loop learns from how kroma ended that the user interrupted it,
// and stops, as it does for any other program: kroma has to be killed by the signal. The outer
// shell catches the interrupt (so the programs it starts get it at its default) and writes down
// how the loop ended.
TEST(ShellLoop, StopsAtTheFirstInterrupt) {
  TempDir dir;
  const std::string loop = "for i in 1 2 3; do " + std::string(KROMA_BINARY) +
                           " -q /dev/zero o$i.ans 0 14 1 80; echo after $i rc=$?; done";
  const std::string script =
      "ulimit -c 0; trap : INT; bash -c " + shellQuoted(loop) + "; echo loop=$? > loop.txt";
  TmuxSession session(dir.path().string(), "sh -c " + shellQuoted(script) + "; sleep 60");
  ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(dir / "o1.ans"); }));
  session.sendKeys("C-c");
  ASSERT_TRUE(waitUntil([&] { return readFile(dir / "loop.txt").ends_with("\n"); }))
      << "the loop did not end";
  EXPECT_EQ(readFile(dir / "loop.txt"), "loop=130\n");
  for (const std::string& line : session.lines())
    EXPECT_EQ(line.find("after"), std::string::npos) << line;
  // The new output of the interrupted run is removed with it.
  EXPECT_EQ(entriesOf(dir.path()), (std::set<std::string>{"loop.txt"}));
}

// ---- Zero bytes without end: no line ever ends, yet every signal is acted on ----

enum class ZeroSource { kSparseFile, kPipe };

struct EndlessRun {
  const char* name;
  ZeroSource source;
  std::vector<std::string> words;
};

void PrintTo(const EndlessRun& run, std::ostream* out) {
  *out << run.name;
}

const EndlessRun kEndlessRuns[] = {
    {"ColorizeSparseFile", ZeroSource::kSparseFile, {"ZERO.DAT", "Z.ANS", "0", "7", "1", "80"}},
    {"StripSparseFile", ZeroSource::kSparseFile, {"ZERO.DAT", "Z.TXT", "S"}},
    {"ColorizePipeOfZeros", ZeroSource::kPipe, {"KYBD:", "Z.ANS", "0", "7", "1", "80"}}};

class EndlessZeroBytes : public ::testing::TestWithParam<std::tuple<EndlessRun, int>> {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    // 64 GiB that take no room: far more zero bytes than a run reads before the signal.
    std::ofstream(*dir_ / "ZERO.DAT").close();
    std::filesystem::resize_file(*dir_ / "ZERO.DAT", std::uintmax_t{64} << 30);
  }
  static void TearDownTestSuite() { delete dir_; }

  static TempDir* dir_;
};
TempDir* EndlessZeroBytes::dir_ = nullptr;

TEST_P(EndlessZeroBytes, ATerminatingSignalEndsTheRunAtOnce) {
  std::signal(SIGPIPE, SIG_IGN);
  const auto& [run, signal] = GetParam();
  ProcessSetup setup;
  setup.directory = dir_->path();
  setup.outputPath = (*dir_ / "stdout").string();
  setup.inputPipe = run.source == ZeroSource::kPipe;
  ChildProcess kroma(kromaCommand(run.words), setup);
  std::thread feeder;
  if (setup.inputPipe) {
    // Keeps the pipe full, so a read never waits; stops once the run has left it.
    feeder = std::thread([fd = kroma.input()] {
      const std::string zeros(65536, '\0');
      while (write(fd, zeros.data(), zeros.size()) > 0) {
      }
    });
  }
  const bool deepInZeros = waitUntil([&] { return bytesRead(kroma.pid()) >= (64u << 20); });
  if (deepInZeros) kroma.signal(signal);
  const bool ended = deepInZeros && endsWithin(kroma.pid(), std::chrono::seconds(10));
  if (!ended) kroma.signal(SIGKILL);
  const ProcessResult result = kroma.finish();
  if (feeder.joinable()) feeder.join();

  ASSERT_TRUE(deepInZeros);
  EXPECT_TRUE(ended) << "the signal was not acted on";
  EXPECT_EQ(result.signal, signal) << "killed by the signal, not status " << result.status;
  for (const std::string& entry : entriesOf(dir_->path()))
    EXPECT_TRUE(entry == "ZERO.DAT" || entry == "Z.ANS" || entry == "stdout") << entry;
}

INSTANTIATE_TEST_SUITE_P(Signals, EndlessZeroBytes,
                         ::testing::Combine(::testing::ValuesIn(kEndlessRuns),
                                            ::testing::ValuesIn(kTerminatingSignals)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  signalName(std::get<1>(info.param));
                         });

// ---- Buffered output is dropped, not written ----

TEST(SignalDropsBufferedOutput, AnOutputThatReceivedNoBlockKeepsItsOldContents) {
  TempDir dir;
  writeFile(dir / "out.ans", "OLD\r\n");
  ProcessSetup setup;
  setup.directory = dir.path();
  setup.inputPipe = true;
  ChildProcess kroma(kromaCommand({"KYBD:", "out.ans", "0", "14", "1", "80"}), setup);
  // Two lines, far less than a block, go into the output's buffer; then the pipe stays silent.
  const std::string lines = "one\r\ntwo\r\n";
  ASSERT_EQ(write(kroma.input(), lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  const bool waiting = waitUntil([&] {
    int unread = -1;
    return openFilesIn(kroma.pid(), std::filesystem::canonical(dir.path())) == 1 &&
           ioctl(kroma.input(), FIONREAD, &unread) == 0 && unread == 0 &&
           stateOf(kroma.pid()) == 'S';
  });
  if (waiting) kroma.signal(SIGTERM);
  const ProcessResult result = kroma.finish();
  ASSERT_TRUE(waiting);
  EXPECT_EQ(result.signal, SIGTERM);
  EXPECT_EQ(readFile(dir / "out.ans"), "OLD\r\n");
}

// ---- A stop and a continue on a terminal ----

TEST(StopAndContinue, OnATerminalShowTheCursorWhileStoppedAndRedrawAfter) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "in.fifo").c_str(), 0600), 0);
  // Read and write, so opening never waits; the run sees the end once this is closed.
  int feed = open((dir / "in.fifo").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(feed, 0);
  int sent = 0;
  auto sendLines = [&](int count) {
    std::string lines;
    for (int n = 0; n < count; ++n) lines += "alpha\r\n";
    sent += count;
    return write(feed, lines.data(), lines.size()) == static_cast<ssize_t>(lines.size());
  };
  // A job started by a shell with job control, as at a prompt, so that a stop stops it; the
  // job's own shell writes down how the run ended.
  const std::string run =
      "echo $$ > kroma.pid; exec " + std::string(KROMA_BINARY) + " KYBD: OUT.ANS 0 14 1 80";
  const std::string job =
      "sh -c " + shellQuoted(run) + " < in.fifo; echo \"status=$?\" > shell.txt";
  const std::string script = "set -m; sh -c " + shellQuoted(job) + " & sleep 60";
  TmuxSession session(dir.path().string(), "bash -c " + shellQuoted(script));
  auto paneRow = [&](int row) { return session.lines()[static_cast<std::size_t>(row - 1)]; };
  auto cursorShown = [&] { return session.cursor().ends_with("1"); };

  ASSERT_TRUE(sendLines(200));
  ASSERT_TRUE(session.waitFor([](const std::vector<std::string>& lines) {
    return lines[11].find("Line # :") != std::string::npos;
  }));
  ASSERT_TRUE(waitUntil([&] { return !readFile(dir / "kroma.pid").empty(); }));
  const pid_t pid = std::stoi(readFile(dir / "kroma.pid"));
  EXPECT_FALSE(cursorShown()) << "hidden while the run draws";

  kill(pid, SIGTSTP);
  ASSERT_TRUE(waitUntil([&] { return stateOf(pid) == 'T'; }));
  EXPECT_TRUE(cursorShown()) << "shown while stopped";
  // What the shell writes meanwhile stands in the terminal's own colours.
  session.writeToTerminal("\x1b[3;1HSTOPPED");
  ASSERT_TRUE(session.waitFor([](const auto& lines) { return lines[2].starts_with("STOPPED"); }));
  const PaneCell written = session.cells()[2][0];
  EXPECT_EQ(written.foreground, -1);
  EXPECT_EQ(written.background, -1);

  kill(pid, SIGCONT);
  // The screen is drawn while output changes: lines keep coming until the redraw shows.
  const bool redrawn = session.waitFor([&](const std::vector<std::string>& pane) {
    if (pane[2].empty()) return true;
    EXPECT_TRUE(sendLines(10));
    return false;
  });
  EXPECT_TRUE(redrawn) << "the whole screen is drawn again";
  EXPECT_FALSE(cursorShown()) << "hidden again";

  close(feed);
  ASSERT_TRUE(waitUntil([&] { return !readFile(dir / "shell.txt").empty(); }));
  EXPECT_EQ(readFile(dir / "shell.txt"), "status=0\n");
  const std::string lastCount = "Line # : " + std::to_string(sent - 1) + "  Done!";
  EXPECT_NE(paneRow(12).find(lastCount), std::string::npos) << paneRow(12);
  EXPECT_TRUE(cursorShown());
}

/// Whether `flag` stands among the settings that `stty -a` lists (" -icanon" is its absence).
bool hasFlag(const std::string& settings, const std::string& flag) {
  std::istringstream words(settings);
  for (std::string word; words >> word;)
    if (word == flag || word == flag + ";") return true;
  return false;
}

TEST(StopAndContinue, OnATerminalDuringTheKeyWaitGiveTheShellItsInputSettings) {
  TempDir dir;
  // A line too long is error 5, and the buffered line then fails on the full device: a fatal
  // report, and the key wait with line editing and echo off.
  writeFile(dir / "in.txt", "one\r\n" + std::string(40000, 'x') + "\r\n");
  const std::string run =
      "echo $$ > kroma.pid; exec " + std::string(KROMA_BINARY) + " in.txt /dev/full 0 14 1 80";
  const std::string job = "sh -c " + shellQuoted(run) + "; echo \"status=$?\" > shell.txt";
  // In the foreground of a shell with job control, so that the key wait reads the terminal.
  const std::string script = "set -m; sh -c " + shellQuoted(job) + "; sleep 60";
  TmuxSession session(dir.path().string(), "bash -c " + shellQuoted(script));
  auto shellSettings = [&] {
    const std::string settings = session.terminalSettings();
    return hasFlag(settings, "icanon") && hasFlag(settings, "echo");
  };
  auto keyWaitSettings = [&] {
    const std::string settings = session.terminalSettings();
    return hasFlag(settings, "-icanon") && hasFlag(settings, "-echo");
  };

  ASSERT_TRUE(session.waitFor([](const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
      if (line.find("Hit any key to return to system") != std::string::npos) return true;
    return false;
  }));
  ASSERT_TRUE(waitUntil(keyWaitSettings));
  const pid_t pid = std::stoi(readFile(dir / "kroma.pid"));

  kill(pid, SIGTSTP);
  ASSERT_TRUE(waitUntil([&] { return stateOf(pid) == 'T'; }));
  EXPECT_TRUE(shellSettings()) << "the shell's settings while stopped";
  kill(pid, SIGCONT);
  EXPECT_TRUE(waitUntil(keyWaitSettings)) << "the key wait's settings again";

  session.sendKeys("x");
  ASSERT_TRUE(waitUntil([&] { return !readFile(dir / "shell.txt").empty(); }));
  EXPECT_EQ(readFile(dir / "shell.txt"), "status=1\n");
  EXPECT_TRUE(shellSettings());
}

// ---- The file size limit ----

// A write past the limit is refused like a write to a full disk (error 61, the usage screen),
// instead of SIGXFSZ ending the process; the new output, which would end mid-line, goes.
TEST(FileSizeLimit, AWritePastItFailsLikeAFullDisk) {
  TempDir dir;
  writeFile(dir / "IN.TXT", reportLines(4000));
  const std::vector<std::string> colorize = {"IN.TXT", "OUT.ANS", "0", "7", "1", "80"};
  ASSERT_EQ(runKroma(dir.path(), colorize).status, 0);
  std::filesystem::rename(dir / "OUT.ANS", dir / "IN.ANS");
  ProcessSetup limited;
  limited.fileSizeLimit =
      2 * kroma::kFileBufferSize;  // the third block is the first past the limit
  limited.captureError = true;

  ProcessResult colorized = runKroma(dir.path(), colorize, limited);
  EXPECT_EQ(colorized.signal, 0) << "ended by SIGXFSZ";
  EXPECT_EQ(colorized.status, 1);
  EXPECT_NE(colorized.output.find("Syntax"), std::string::npos) << "the usage screen";
  EXPECT_NE(colorized.error.find("Disk full (error 61)"), std::string::npos) << colorized.error;
  EXPECT_FALSE(std::filesystem::exists(dir / "OUT.ANS"));

  // The strip run's temporary file meets the limit first; it is removed all the same.
  ProcessResult stripped = runKroma(dir.path(), {"IN.ANS", "OUT.TXT", "S"}, limited);
  EXPECT_EQ(stripped.signal, 0) << "ended by SIGXFSZ";
  EXPECT_EQ(stripped.status, 1);
  EXPECT_EQ(entriesOf(dir.path()), (std::set<std::string>{"IN.TXT", "IN.ANS"}));
}

}  // namespace
}  // namespace kroma::testing_support
