// The one way tests start other programs (the built kroma, /bin/sh, tmux): a child process with
// its standard input and output chosen by the test, read back, signalled and waited for.
// Every descriptor of the test above standard error is closed in the child.
#pragma once

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace kroma::testing_support {

/// How a child is started; the defaults give standard input from /dev/null and standard output
/// into a pipe that the test reads.
struct ProcessSetup {
  /// The working directory; empty: the test's own.
  std::filesystem::path directory;
  /// "NAME=value" entries that replace or add to the test's own environment.
  std::vector<std::string> environment;
  /// Standard input from a pipe the test writes to (see ChildProcess::input).
  bool inputPipe = false;
  /// Standard input from this file (unless inputPipe); empty: /dev/null.
  std::string inputPath;
  /// Standard output into this file (created or truncated); empty: a pipe the test reads.
  std::string outputPath;
  /// Standard output appended to outputPath (`>>`) instead of truncating it.
  bool appendOutput = false;
  /// Start with standard input and standard output closed (`<&- >&-`).
  bool closedStandardFiles = false;
  /// Start with these descriptors closed as well (`<&-` for 0, `>&-` for 1).
  std::vector<int> closedDescriptors;
  /// A limit on the descriptors the child may hold (RLIMIT_NOFILE).
  std::optional<rlim_t> openFileLimit;
  /// A limit in bytes on the size of the files the child writes (RLIMIT_FSIZE), with SIGXFSZ at
  /// its default action, as in a shell after `ulimit -f`.
  std::optional<rlim_t> fileSizeLimit;
  /// A limit in bytes on the child's address space (RLIMIT_AS), as after `ulimit -v`.
  std::optional<rlim_t> addressSpaceLimit;
  /// Signals the child starts with ignored, as under nohup or in a background job of a shell
  /// without job control. SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE start at their default
  /// action otherwise, whatever the test's own are, and no signal is blocked.
  std::vector<int> ignoredSignals;
  /// Standard error into an unnamed file that ProcessResult::error gives back; otherwise the
  /// child writes to the test's own standard error.
  bool captureError = false;
  /// The child meets the permission bits of files even when the test runs as root: the
  /// privileges that pass over them (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) leave its bounding
  /// set, so the program it starts never gets them. Where they cannot be dropped the child starts
  /// as it is (see permissionBitsApply).
  bool permissionBitsBind = false;
};

struct ProcessResult {
  int status = -1;     // the exit status; -1 when a signal ended the process
  int signal = 0;      // the signal that ended it; 0 when it exited
  std::string output;  // standard output, when it went into a pipe
  std::string error;   // standard error, when it was captured
  long maxResidentKb = 0;
};

class ChildProcess {
 public:
  /// Starts command[0] (a path) with the rest as its arguments.
  ChildProcess(std::vector<std::string> command, const ProcessSetup& setup = {}) {
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = environmentWith(setup.environment);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    int inputEnds[2] = {-1, -1};
    int outputEnds[2] = {-1, -1};
    if (setup.inputPipe && pipe2(inputEnds, O_CLOEXEC) != 0) std::abort();
    if (setup.outputPath.empty() && pipe2(outputEnds, O_CLOEXEC) != 0) std::abort();
    if (setup.captureError && (error_ = memfd_create("stderr", MFD_CLOEXEC)) < 0) std::abort();
    pid_ = fork();
    if (pid_ < 0) std::abort();
    if (pid_ == 0) {
      // Only calls that are safe between fork and exec from here on.
      const char* inputPath = setup.inputPath.empty() ? "/dev/null" : setup.inputPath.c_str();
      const int input = setup.inputPipe ? inputEnds[0] : open(inputPath, O_RDONLY);
      const int outputMode = setup.appendOutput ? O_APPEND : O_TRUNC;
      const int output = setup.outputPath.empty() ? outputEnds[1]
                                                  : open(setup.outputPath.c_str(),
                                                         O_WRONLY | O_CREAT | outputMode, 0644);
      if (input < 0 || output < 0 || dup2(input, STDIN_FILENO) < 0 ||
          dup2(output, STDOUT_FILENO) < 0 || (error_ >= 0 && dup2(error_, STDERR_FILENO) < 0))
        _exit(126);
      if (!setup.directory.empty() && chdir(setup.directory.c_str()) != 0) _exit(126);
      close_range(3, ~0U, 0);
      if (setup.closedStandardFiles) {
        close(STDIN_FILENO);
        close(STDOUT_FILENO);
      }
      for (int fd : setup.closedDescriptors) close(fd);
      if (setup.openFileLimit) {
        rlimit limit{*setup.openFileLimit, *setup.openFileLimit};
        setrlimit(RLIMIT_NOFILE, &limit);
      }
      if (setup.fileSizeLimit) {
        rlimit limit{*setup.fileSizeLimit, *setup.fileSizeLimit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        sigaction(SIGXFSZ, &byDefault, nullptr);
      }
      if (setup.addressSpaceLimit) {
        rlimit limit{*setup.addressSpaceLimit, *setup.addressSpaceLimit};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
      }
      startSignalsAsAsked(setup.ignoredSignals);
      if (setup.permissionBitsBind) {
        prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
        prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
      }
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    if (setup.inputPipe) {
      close(inputEnds[0]);
      input_ = inputEnds[1];
    }
    if (setup.outputPath.empty()) {
      close(outputEnds[1]);
      output_ = outputEnds[0];
    }
  }

  /// A child not yet waited for is killed and reaped.
  ~ChildProcess() {
    closeInput();
    closeOutput();
    closeDescriptor(error_);
    if (!waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  void signal(int number) const { kill(pid_, number); }

  /// The writing end of standard input when it is a pipe, else -1.
  int input() const { return input_; }
  void closeInput() { closeDescriptor(input_); }

  /// Reads standard output until `text` has appeared; false when it ended without it.
  bool readUntil(std::string_view text) {
    while (received_.find(text) == std::string::npos)
      if (!readSome(kBlock)) return false;
    return true;
  }
  /// readUntil for a run that might hold `text` back and wait for ever: the run is killed
  /// (SIGKILL, by its PID) when `text` has not appeared within 30 seconds, which ends the read.
  bool readUntilOrKill(std::string_view text) {
    std::atomic<bool> seen{false};
    std::thread watchdog([&] {
      for (int tenths = 0; tenths < 300 && !seen; ++tenths)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (!seen) signal(SIGKILL);
    });
    const bool shown = readUntil(text);
    seen = true;
    watchdog.join();
    return shown;
  }
  /// Reads standard output until it holds `size` bytes or ends.
  void readUpTo(std::size_t size) {
    while (received_.size() < size && readSome(size - received_.size())) {
    }
  }
  /// Closes the reading end of standard output, as a reader that goes away does.
  void closeOutput() { closeDescriptor(output_); }
  const std::string& output() const { return received_; }

  /// Reads what is left of standard output, waits for the end and tells how it went.
  ProcessResult finish() {
    while (readSome(kBlock)) {
    }
    closeOutput();
    int raw = 0;
    struct rusage usage {};
    while (wait4(pid_, &raw, 0, &usage) < 0 && errno == EINTR) {
    }
    waited_ = true;
    ProcessResult result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
    result.output = received_;
    result.error = capturedError();
    result.maxResidentKb = usage.ru_maxrss;
    return result;
  }

 private:
  static constexpr std::size_t kBlock = 65536;

  // The signal actions a child starts with, and no core file: a SIGQUIT that ends it leaves
  // nothing in its directory. Safe between fork and exec.
  static void startSignalsAsAsked(const std::vector<int>& ignored) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
      action.sa_handler = SIG_DFL;
      sigaction(signal, &action, nullptr);
    }
    for (int signal : ignored) {
      action.sa_handler = SIG_IGN;
      sigaction(signal, &action, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
  }

  // The test's environment with `changes` laid over it.
  static std::vector<std::string> environmentWith(const std::vector<std::string>& changes) {
    auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view name = nameOf(*entry);
      const bool replaced = std::any_of(changes.begin(), changes.end(),
                                        [&](const auto& change) { return nameOf(change) == name; });
      if (!replaced) entries.emplace_back(*entry);
    }
    entries.insert(entries.end(), changes.begin(), changes.end());
    return entries;
  }

  // Appends up to `most` bytes of standard output; false at its end (or with no pipe).
  bool readSome(std::size_t most) {
    if (output_ < 0) return false;
    char block[kBlock];
    for (;;) {
      const ssize_t count = read(output_, block, std::min(most, sizeof block));
      if (count > 0) {
        received_.append(block, static_cast<std::size_t>(count));
        return true;
      }
      if (count == 0 || errno != EINTR) return false;
    }
  }

  // What the child wrote to the unnamed file of its standard error.
  std::string capturedError() const {
    std::string text;
    char block[4096];
    for (off_t at = 0;;) {
      const ssize_t count = error_ < 0 ? 0 : pread(error_, block, sizeof block, at);
      if (count <= 0) return text;
      text.append(block, static_cast<std::size_t>(count));
      at += count;
    }
  }

  static void closeDescriptor(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
  }

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int error_ = -1;
  bool waited_ = false;
  std::string received_;
};

/// Starts `command`, reads its standard output to the end and waits for it.
inline ProcessResult runProcess(std::vector<std::string> command, const ProcessSetup& setup = {}) {
  return ChildProcess(std::move(command), setup).finish();
}

#ifdef KROMA_BINARY  // the built kroma: known to the end-to-end tests alone (tests/e2e/)
/// The command line of the built kroma with `arguments`.
inline std::vector<std::string> kromaCommand(const std::vector<std::string>& arguments) {
  std::vector<std::string> command{KROMA_BINARY};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

/// Runs the built kroma in `directory` to its end.
inline ProcessResult runKroma(const std::filesystem::path& directory,
                              const std::vector<std::string>& arguments, ProcessSetup setup = {}) {
  setup.directory = directory;
  return runProcess(kromaCommand(arguments), setup);
}
#endif

/// Whether a child started with `setup.permissionBitsBind` in `directory` is refused the file
/// `unreadable` there (one that its owner may not read).
inline bool permissionBitsApply(const std::filesystem::path& directory,
                                const std::string& unreadable, ProcessSetup setup = {}) {
  setup.directory = directory;
  setup.permissionBitsBind = true;
  setup.captureError = true;
  return runProcess({"/bin/sh", "-c", ": <'" + unreadable + "'"}, setup).status != 0;
}

/// Runs `command` with /bin/sh and gives its standard output.
inline std::string shellOutput(const std::string& command, const ProcessSetup& setup = {}) {
  return runProcess({"/bin/sh", "-c", command}, setup).output;
}

}  // namespace kroma::testing_support
