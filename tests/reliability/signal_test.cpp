// SIGINT, SIGTERM and SIGHUP in the middle of a colorize run and of both passes of a strip run
// on a large file, with standard output a file (stream mode) and on a real terminal (tmux):
// the run ends with 128 + the signal number, the temporary file is gone, the input is as it
// was, and on the terminal the cursor is visible again with the attributes reset.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#include "reliability_support.h"
#include "support/tmux_session.h"

namespace kroma::testing_support {
namespace {

constexpr int kLines = 2'000'000;  // long enough that every phase lasts well past a poll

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

bool waitUntil(const std::function<bool()>& ready) {
  for (int attempt = 0; attempt < 30000; ++attempt) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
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
                  entry == "OUT.TXT" || entry == "stdout" || entry == "kroma.pid" ||
                  entry == "shell.txt")
          << entry;
  }

  static TempDir* dir_;
};
TempDir* SignalsMidRun::dir_ = nullptr;

TEST_P(SignalsMidRun, InStreamModeEndWithTheSignalStatusAndNoTemporaryFile) {
  const auto& [phase, signal] = GetParam();
  FileStamp before = stampOf(*dir_ / (phase.strip ? "IN.ANS" : "IN.TXT"));
  ProcessSetup setup;
  setup.directory = dir_->path();
  setup.outputPath = (*dir_ / "stdout").string();
  ChildProcess kroma(kromaCommand(wordsFor(phase)), setup);
  ASSERT_TRUE(waitUntil([&] { return phaseUnderWay(phase, dir_->path(), kroma.pid()); }));
  kroma.signal(signal);
  ProcessResult run = kroma.finish();
  ASSERT_EQ(run.signal, 0) << "ended by the signal itself";
  EXPECT_EQ(run.status, 128 + signal);
  EXPECT_EQ(stampOf(*dir_ / (phase.strip ? "IN.ANS" : "IN.TXT")), before);
  expectOnlyInputsAndOutput();
}

TEST_P(SignalsMidRun, OnATerminalLeaveTheCursorShownAndTheColoursReset) {
  const auto& [phase, signal] = GetParam();
  std::string command = "sh -c 'echo $$ > kroma.pid; exec " + std::string(KROMA_BINARY);
  for (const std::string& word : wordsFor(phase)) command += " " + word;
  command += "'; echo \"status=$?\" > shell.txt; printf 'after\\n'; sleep 60";
  std::filesystem::remove(*dir_ / "kroma.pid");
  std::filesystem::remove(*dir_ / "shell.txt");
  TmuxSession session(dir_->path().string(), "sh -c " + shellQuoted(command));
  ASSERT_TRUE(waitUntil([&] { return readFile(*dir_ / "kroma.pid").ends_with("\n"); }));
  pid_t pid = std::stoi(readFile(*dir_ / "kroma.pid"));
  ASSERT_TRUE(waitUntil([&] { return phaseUnderWay(phase, dir_->path(), pid); }));
  kill(pid, signal);
  ASSERT_TRUE(waitUntil([&] { return !readFile(*dir_ / "shell.txt").empty(); }));
  EXPECT_EQ(readFile(*dir_ / "shell.txt"), "status=" + std::to_string(128 + signal) + "\n");
  ASSERT_TRUE(session.waitFor([](const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
      if (line.find("after") != std::string::npos) return true;
    return false;
  }));
  EXPECT_EQ(session.cursor().substr(session.cursor().size() - 1), "1");  // cursor shown
  // The shell's text after the run stands in the terminal's own colours.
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
                                            ::testing::Values(SIGINT, SIGTERM, SIGHUP)),
                         [](const auto& info) {
                           int signal = std::get<1>(info.param);
                           return std::string(std::get<0>(info.param).name) +
                                  (signal == SIGINT    ? "Int"
                                   : signal == SIGTERM ? "Term"
                                                       : "Hup");
                         });

}  // namespace
}  // namespace kroma::testing_support
