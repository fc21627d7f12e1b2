// A terminating signal while the terminal holds a write: the terminal's output is stopped (the
// XOFF of Ctrl-S, here sent by the test), so the next frame kroma draws waits in write(2). The
// signal must end that wait: the run lets its files go at once (the output is closed, the
// temporary file removed) although the terminal still holds the frame, and once the terminal
// goes on (XON) the process is killed by the signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "reliability_support.h"
#include "support/tmux_session.h"

namespace kroma::testing_support {
namespace {

constexpr char kXoff = 0x13;
constexpr char kXon = 0x11;

struct StoppedRun {
  const char* name;
  std::vector<std::string> words;
  /// The file the run writes first: once it has grown, the run is under way.
  const char* written;
};

void PrintTo(const StoppedRun& run, std::ostream* out) {
  *out << run.name;
}

bool waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return ready();
}

std::uintmax_t sizeOf(const std::filesystem::path& path) {
  std::error_code missing;
  const std::uintmax_t size = std::filesystem::file_size(path, missing);
  return missing ? 0 : size;
}

/// Whether process `pid` holds a descriptor on a file of `dir` (the temporary file has no name,
/// but its deleted path still lies in `dir`).
bool holdsFileIn(pid_t pid, const std::filesystem::path& dir) {
  std::error_code ignored;
  const std::filesystem::path descriptors = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(descriptors, ignored)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), ignored).string();
    if (target.starts_with(dir.string() + "/")) return true;
  }
  return false;
}

/// kroma on the slave side of a new pseudo-terminal of 80x25, in a session of its own; the test
/// keeps the master side and reads it only when told to.
class KromaOnAPty {
 public:
  KromaOnAPty(const std::filesystem::path& dir, const std::vector<std::string>& words) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master_, 0);
    EXPECT_EQ(grantpt(master_), 0);
    EXPECT_EQ(unlockpt(master_), 0);
    const std::string slaveName = ptsname(master_);
    std::vector<std::string> arguments{KROMA_BINARY};
    arguments.insert(arguments.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      const int slave = open(slaveName.c_str(), O_RDWR);
      if (slave < 0 || chdir(dir.c_str()) != 0) _exit(126);
      winsize size{};
      size.ws_row = 25;
      size.ws_col = 80;
      ioctl(slave, TIOCSWINSZ, &size);
      const int null = open("/dev/null", O_WRONLY);
      dup2(slave, STDIN_FILENO);
      dup2(slave, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      rlimit noCore{0, 0};  // a SIGQUIT that ends it leaves no core file in its directory
      setrlimit(RLIMIT_CORE, &noCore);
      for (int each : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(each, SIG_DFL);
      execv(argv[0], argv.data());
      _exit(127);
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~KromaOnAPty() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  KromaOnAPty(const KromaOnAPty&) = delete;
  KromaOnAPty& operator=(const KromaOnAPty&) = delete;

  pid_t pid() const { return pid_; }

  /// Types a byte at the terminal (XOFF and XON act on the terminal's output at once).
  void type(char byte) { EXPECT_EQ(write(master_, &byte, 1), 1); }

  /// Reads what the terminal shows until kroma ends or `limit` passes; its wait status, or -1.
  int drainUntilEnd(std::chrono::milliseconds limit) {
    int status = -1;
    const bool ended = waitUntil(
        [&] {
          char bytes[4096];
          while (read(master_, bytes, sizeof bytes) > 0) {
          }
          return waitpid(pid_, &status, WNOHANG) == pid_;
        },
        limit);
    ended_ = ended;
    return ended ? status : -1;
  }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
};

class SignalOnAStoppedTerminal : public testing::TestWithParam<std::tuple<StoppedRun, int>> {};

TEST_P(SignalOnAStoppedTerminal, LetsTheFilesGoAtOnceAndEndsByTheSignal) {
  const auto& [run, signal] = GetParam();
  TempDir dir;
  // Long enough that the run is still under way when the terminal stops, at any block size.
  std::ofstream(dir / "in.txt", std::ios::binary) << reportLines(4'000'000);
  if (std::string(run.written) == "out.txt") {
    ProcessResult colored = runKroma(dir.path(), {"in.txt", "in.ans", "0", "14", "1", "80"});
    ASSERT_EQ(colored.status, 0);
  }
  KromaOnAPty kroma(dir.path(), run.words);
  ASSERT_GT(kroma.pid(), 0);
  // Under way (reading what the terminal shows meanwhile), then the terminal stops.
  ASSERT_TRUE(waitUntil(
      [&] {
        kroma.drainUntilEnd(std::chrono::milliseconds(0));
        return sizeOf(dir / run.written) >= (1u << 20);
      },
      std::chrono::seconds(30)))
      << "the run did not get under way";
  kroma.type(kXoff);
  // The next frame waits: the output no longer grows.
  std::uintmax_t size = 0;
  ASSERT_TRUE(waitUntil(
      [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::uintmax_t now = sizeOf(dir / run.written);
        const bool still = now == size;
        size = now;
        return still;
      },
      std::chrono::seconds(10)))
      << "the run went on with the terminal stopped";

  ASSERT_EQ(kill(kroma.pid(), signal), 0);
  EXPECT_TRUE(
      waitUntil([&] { return !holdsFileIn(kroma.pid(), dir.path()); }, std::chrono::seconds(10)))
      << "the signal did not end the write the terminal holds";

  kroma.type(kXon);
  const int status = kroma.drainUntilEnd(std::chrono::seconds(20));
  ASSERT_NE(status, -1) << "the run did not end";
  ASSERT_TRUE(WIFSIGNALED(status)) << "exited with status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), signal);
}

const StoppedRun kStoppedRuns[] = {
    {"Colorize", {"in.txt", "out.ans", "0", "14", "1", "80"}, "out.ans"},
    {"StripSecondPass", {"in.ans", "out.txt", "S"}, "out.txt"},
};

INSTANTIATE_TEST_SUITE_P(Signals, SignalOnAStoppedTerminal,
                         testing::Combine(testing::ValuesIn(kStoppedRuns),
                                          testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT)),
                         [](const testing::TestParamInfo<std::tuple<StoppedRun, int>>& info) {
                           return std::string(std::get<0>(info.param).name) + "Signal" +
                                  std::to_string(std::get<1>(info.param));
                         });

// The terminal's output stays stopped (Ctrl-S in tmux, with ixon) while a signal ends a run that
// is held in a frame's write: the clean-up's own writes (the terminal put back) give up after
// about a second, and the process ends by the signal although the terminal never goes on.
TEST(StoppedTerminalOutput, OnATerminalASignalEndsTheRunWithoutWaitingForXon) {
  TempDir dir;
  const std::filesystem::path feed = dir / "feed";
  ASSERT_EQ(mkfifo(feed.c_str(), 0600), 0);
  const int writer = open(feed.c_str(), O_RDWR | O_CLOEXEC);  // opens at once, stays idle
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "abc\r\n", 5), 5);
  // The shell's own stderr goes elsewhere: its word on the killed job would wait on the terminal.
  TmuxSession session(dir.path(), "stty ixon; exec 2>/dev/null; sh -c 'echo $$ > kroma.pid; exec " +
                                      shellQuoted(KROMA_BINARY) +
                                      " - o.txt S < feed'; echo \"status $?\" > status.txt; "
                                      "sleep 30");
  ASSERT_TRUE(session.waitFor([](const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
      if (line.find("Line # :") != std::string::npos) return true;
    return false;
  })) << "the run did not show its screen";
  const pid_t pid = std::stoi(readFile(dir / "kroma.pid"));
  session.sendKeys("C-s");
  // The next line makes a frame, which the stopped terminal holds in write(2).
  ASSERT_EQ(write(writer, "def\r\n", 5), 5);
  ASSERT_TRUE(
      waitUntil([&] { return waitsInWriteTo(pid, STDOUT_FILENO); }, std::chrono::seconds(10)))
      << "the frame did not wait";

  ASSERT_EQ(kill(pid, SIGTERM), 0);
  // About a second for the clean-up; the rest is the slack of a loaded machine.
  const bool ended = waitUntil([&] { return std::filesystem::exists(dir / "status.txt"); },
                               std::chrono::seconds(5));
  session.sendKeys("C-q");
  close(writer);
  ASSERT_TRUE(ended) << "the clean-up waited for the terminal";
  EXPECT_EQ(readFile(dir / "status.txt"), "status 143\n");
}

}  // namespace
}  // namespace kroma::testing_support
