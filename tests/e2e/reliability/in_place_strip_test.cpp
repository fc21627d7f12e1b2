// A strip run whose output is its own input: under the same name, through a symbolic link or a
// hard link, or read as standard input. The input is replaced by its stripped form only once that
// is complete, with its mode kept; SIGINT, SIGTERM or SIGHUP in the second pass, a full disk, a
// failed write or close, or a directory that takes no new file leave it exactly as it was, with
// nothing beside it. Even SIGKILL loses nothing of it. The rename is the point of no return: a
// signal before it ends the run by the signal with the input as it was, a signal with it or after
// it ends the run with status 0 and the input stripped, never a signal with the input replaced.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "reliability_support.h"

namespace kroma::testing_support {
namespace {

namespace fs = std::filesystem;

// Enough lines that the progress of the second pass overfills a pipe and the console's buffer.
constexpr int kLines = 30000;

// The fault rules find the new file by its name, so it is made under its hidden name from the
// start, as on a file system without files that have no name (the rules on the unnamed file
// are the file layer's own tests).
ProcessSetup withFault(const std::string& rules) {
  ProcessSetup setup;
  setup.environment = {std::string("LD_PRELOAD=") + KROMA_FAULT_INJECTOR,
                       "KROMA_FAULT=open:O_TMPFILE:1+:EOPNOTSUPP," + rules,
                       "ASAN_OPTIONS=verify_asan_link_order=0"};
  return setup;
}

ino_t inodeOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_ino;
}

mode_t modeOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

/// A count as the progress line shows it: the sign byte, the digits, one blank.
std::string countText(int count) {
  std::string text(1, ' ');
  text.append(std::to_string(count));
  text.push_back(' ');
  return text;
}

class InPlaceStrip : public ::testing::Test {
 protected:
  // A coloured file and its stripped form, made by ordinary runs in a directory of their own.
  static void SetUpTestSuite() {
    TempDir source;
    writeFile(source / "IN.TXT", reportLines(kLines));
    ASSERT_EQ(
        runKroma(source.path(), {"IN.TXT", "IN.ANS", "1", "11", "1", "7", "10", "8", "5", "14"})
            .status,
        0);
    ASSERT_EQ(runKroma(source.path(), {"IN.ANS", "OUT.TXT", "S"}).status, 0);
    colored_ = new std::string(readFile(source / "IN.ANS"));
    stripped_ = new std::string(readFile(source / "OUT.TXT"));
  }
  static void TearDownTestSuite() {
    delete colored_;
    delete stripped_;
  }

  /// work.ans, the coloured file, with mode 0640.
  fs::path makeWork(const fs::path& where) {
    fs::create_directories(where.parent_path());
    writeFile(where, *colored_);
    fs::permissions(where, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    return where;
  }

  /// A run on work.ans that must fail through the usage screen and leave it as it was.
  void expectFailedAndUntouched(const ProcessResult& run, const fs::path& work, ino_t inode,
                                const std::string& label) {
    EXPECT_EQ(run.status, 1) << label;
    EXPECT_NE(run.output.find("Syntax : KROMA in out"), std::string::npos) << label;
    EXPECT_EQ(run.output.find("Done!"), std::string::npos) << label;
    EXPECT_TRUE(sameBytes(readFile(work), *colored_)) << label;
    EXPECT_EQ(inodeOf(work), inode) << label;
  }

  TempDir dir_;
  static std::string* colored_;
  static std::string* stripped_;
};
std::string* InPlaceStrip::colored_ = nullptr;
std::string* InPlaceStrip::stripped_ = nullptr;

// ----- complete runs: the file takes its stripped form -----

struct Route {
  const char* label;
  /// The coloured file made first, relative to the directory.
  const char* made;
  /// Then makes the links to it in the directory.
  std::function<void(const fs::path&)> prepare;
  std::vector<std::string> words;
  /// The file replaced, relative to the directory.
  const char* target;
  /// Standard input from this file of the directory; null: none.
  const char* standardInput = nullptr;
  /// Another name of the old file, which keeps the coloured contents; null: none.
  const char* otherName = nullptr;
  /// A name that is still a symbolic link afterwards; null: none.
  const char* link = nullptr;
};

void PrintTo(const Route& route, std::ostream* out) {
  *out << route.label;
}

class InPlaceRoutes : public InPlaceStrip, public ::testing::WithParamInterface<Route> {};

TEST_P(InPlaceRoutes, ReplaceTheFileWithItsStrippedForm) {
  const Route& route = GetParam();
  makeWork(dir_ / route.made);
  route.prepare(dir_.path());
  const fs::path target = dir_ / route.target;
  const std::set<std::string> entries = entriesOf(dir_.path());
  const std::set<std::string> beside = entriesOf(target.parent_path());
  ProcessSetup setup;
  if (route.standardInput != nullptr) setup.inputPath = (dir_ / route.standardInput).string();
  ProcessResult run = runKroma(dir_.path(), route.words, setup);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(sameBytes(readFile(target), *stripped_));
  EXPECT_EQ(modeOf(target), 0640u);
  EXPECT_EQ(entriesOf(dir_.path()), entries);
  EXPECT_EQ(entriesOf(target.parent_path()), beside);
  if (route.otherName != nullptr) {
    EXPECT_TRUE(sameBytes(readFile(dir_ / route.otherName), *colored_));
  }
  if (route.link != nullptr) {
    EXPECT_TRUE(fs::is_symlink(dir_ / route.link));
  }
}

void noLinks(const fs::path&) {}

INSTANTIATE_TEST_SUITE_P(
    Routes, InPlaceRoutes,
    ::testing::Values(
        Route{"SameName", "work.ans", noLinks, {"work.ans", "work.ans", "S"}, "work.ans"},
        Route{"SymbolicLinkIntoAnotherDirectory",
              "data/work.ans",
              [](const fs::path& dir) { fs::create_symlink("data/work.ans", dir / "link.ans"); },
              {"link.ans", "link.ans", "S"},
              "data/work.ans",
              nullptr,
              nullptr,
              "link.ans"},
        Route{"HardLink",
              "work.ans",
              [](const fs::path& dir) { fs::create_hard_link(dir / "work.ans", dir / "hard.ans"); },
              {"work.ans", "hard.ans", "S"},
              "hard.ans",
              nullptr,
              "work.ans"},
        Route{"StandardInput",
              "work.ans",
              noLinks,
              {"KYBD:", "work.ans", "S"},
              "work.ans",
              "work.ans"}),
    [](const ::testing::TestParamInfo<Route>& info) { return std::string(info.param.label); });

// ----- interrupted in the second pass -----

/// Reads standard output until `text` stands in it after byte `from`: where it starts; npos when
/// the run ended first.
std::size_t readUntilAfter(ChildProcess& kroma, const std::string& text, std::size_t from) {
  for (;;) {
    if (std::size_t at = kroma.output().find(text, from); at != std::string::npos) return at;
    const std::size_t before = kroma.output().size();
    kroma.readUpTo(before + 1024);
    if (kroma.output().size() == before) return std::string::npos;
  }
}

/// Reads the progress of `kroma` until the count, on its way back down in the second pass, has
/// passed 2000 lines, then reads no more: the run waits on its full standard output, in the
/// second pass, with blocks of its output written.
::testing::AssertionResult holdInSecondPass(ChildProcess& kroma) {
  const std::size_t top = readUntilAfter(kroma, countText(kLines), 0);
  if (top == std::string::npos) return ::testing::AssertionFailure() << "no end of the first pass";
  if (readUntilAfter(kroma, countText(kLines - 2000), top) == std::string::npos)
    return ::testing::AssertionFailure() << "the run ended before its second pass was under way";
  return ::testing::AssertionSuccess();
}

class InPlaceSignals : public InPlaceStrip, public ::testing::WithParamInterface<int> {};

TEST_P(InPlaceSignals, InTheSecondPassLeaveTheInputAsItWas) {
  const fs::path work = makeWork(dir_ / "work.ans");
  const ino_t inode = inodeOf(work);
  ProcessSetup setup;
  setup.directory = dir_.path();
  ChildProcess kroma(kromaCommand({"work.ans", "work.ans", "S"}), setup);
  ASSERT_TRUE(holdInSecondPass(kroma));
  kroma.signal(GetParam());
  ProcessResult run = kroma.finish();
  EXPECT_EQ(run.signal, GetParam()) << "killed by the signal, not status " << run.status;
  EXPECT_TRUE(sameBytes(readFile(work), *colored_));
  EXPECT_EQ(inodeOf(work), inode);
  EXPECT_EQ(modeOf(work), 0640u);
  EXPECT_EQ(entriesOf(dir_.path()), std::set<std::string>{"work.ans"});
}

INSTANTIATE_TEST_SUITE_P(Signals, InPlaceSignals, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == SIGINT    ? "Int"
                                  : info.param == SIGTERM ? "Term"
                                                          : "Hup";
                         });

// No program can act on SIGKILL: the new file may stay beside the input, but the input is whole.
TEST_F(InPlaceStrip, SigkillInTheSecondPassLosesNothingOfTheInput) {
  const fs::path work = makeWork(dir_ / "work.ans");
  ProcessSetup setup;
  setup.directory = dir_.path();
  ChildProcess kroma(kromaCommand({"work.ans", "work.ans", "S"}), setup);
  ASSERT_TRUE(holdInSecondPass(kroma));
  kroma.signal(SIGKILL);
  EXPECT_EQ(kroma.finish().signal, SIGKILL);
  EXPECT_TRUE(sameBytes(readFile(work), *colored_));
  EXPECT_LE(entriesOf(dir_.path()).size(), 2u);
}

// ----- faults on the way -----

TEST_F(InPlaceStrip, FaultsInTheSecondPassLeaveTheInputAsItWas) {
  const fs::path work = makeWork(dir_ / "work.ans");
  const ino_t inode = inodeOf(work);
  // The new file is named .kroma-*.tmp until it takes the input's place.
  for (const std::string rules :
       {"write:.tmp:2:ENOSPC", "write:.tmp:3:short", "write:.tmp:1:EIO", "write:.tmp:1+:EDQUOT",
        "close:.tmp:1:EIO", "rename:.tmp:1:EACCES"}) {
    ProcessResult run = runKroma(dir_.path(), {"work.ans", "work.ans", "S"}, withFault(rules));
    EXPECT_NE(run.output.find(countText(kLines)), std::string::npos) << "the first pass ended";
    expectFailedAndUntouched(run, work, inode, rules);
    EXPECT_EQ(entriesOf(dir_.path()), std::set<std::string>{"work.ans"}) << rules;
  }
}

// The directory takes no new file: error 75 once the first pass is through, before the second.
TEST_F(InPlaceStrip, ANewFileRefusedStopsTheRunBeforeTheSecondPass) {
  const fs::path work = makeWork(dir_ / "data/work.ans");
  const ino_t inode = inodeOf(work);
  ProcessResult run = runKroma(dir_.path(), {"data/work.ans", "data/work.ans", "S"},
                               withFault("open:.tmp:1+:EACCES"));
  expectFailedAndUntouched(run, work, inode, "refused");
  EXPECT_EQ(entriesOf(dir_ / "data"), std::set<std::string>{"work.ans"});
}

TEST_F(InPlaceStrip, ADirectoryWithoutWriteAccessStopsTheRunBeforeTheSecondPass) {
  // Run as root, the run is started without the privileges that override permission bits.
  writeFile(dir_ / "unreadable", "");
  fs::permissions(dir_ / "unreadable", fs::perms::none);
  if (!permissionBitsApply(dir_.path(), "unreadable"))
    GTEST_SKIP() << "the permission bits do not bind the run";
  const fs::path work = makeWork(dir_ / "data/work.ans");
  const ino_t inode = inodeOf(work);
  const std::vector<std::string> words{"data/work.ans", "data/work.ans", "S"};
  fs::permissions(dir_ / "data", fs::perms::owner_write, fs::perm_options::remove);
  ProcessSetup setup;
  setup.permissionBitsBind = true;
  ProcessResult run = runKroma(dir_.path(), words, setup);
  fs::permissions(dir_ / "data", fs::perms::owner_write, fs::perm_options::add);
  expectFailedAndUntouched(run, work, inode, "read-only directory");
  EXPECT_NE(run.output.find("Line # :"), std::string::npos) << "the first pass ran";
  EXPECT_EQ(entriesOf(dir_ / "data"), std::set<std::string>{"work.ans"});
}

// ----- the rename, the point of no return -----

struct RenamePoint {
  const char* name;
  /// The fault rule that sends the signal: right after the new file is closed (before the
  /// rename), or right after the rename itself.
  const char* rule;
  bool afterRename;
};

void PrintTo(const RenamePoint& point, std::ostream* out) {
  *out << point.name;
}

const RenamePoint kRenamePoints[] = {{"JustBeforeTheRename", "close:.tmp:1:", false},
                                     {"RightAfterTheRename", "rename:.tmp:1:", true}};

/// "SIGINT" for SIGINT, as the fault rules name signals.
std::string signalText(int signal) {
  return std::string("SIG") + sigabbrev_np(signal);
}

class SignalAtTheRename : public InPlaceStrip,
                          public ::testing::WithParamInterface<std::tuple<RenamePoint, int>> {};

TEST_P(SignalAtTheRename, EndsByTheSignalBeforeItAndWithSuccessAfterIt) {
  const auto& [point, signal] = GetParam();
  const fs::path work = makeWork(dir_ / "work.ans");
  const ino_t inode = inodeOf(work);
  const ProcessResult run = runKroma(dir_.path(), {"work.ans", "work.ans", "S"},
                                     withFault(point.rule + signalText(signal)));
  EXPECT_EQ(entriesOf(dir_.path()), std::set<std::string>{"work.ans"});
  if (point.afterRename) {
    EXPECT_EQ(run.signal, 0) << "killed by the signal with the input replaced";
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(sameBytes(readFile(work), *stripped_));
    EXPECT_EQ(modeOf(work), 0640u);
    // The console text still pending at the signal is dropped: "Done!" with it.
    EXPECT_EQ(run.output.find("Done!"), std::string::npos);
  } else {
    EXPECT_EQ(run.signal, signal) << "not killed by the signal, status " << run.status;
    EXPECT_TRUE(sameBytes(readFile(work), *colored_));
    EXPECT_EQ(inodeOf(work), inode);
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalAtTheRename,
                         ::testing::Combine(::testing::ValuesIn(kRenamePoints),
                                            ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  sigabbrev_np(std::get<1>(info.param));
                         });

// Past the rename, kroma waits to write its last console text into a pipe that nobody empties:
// a signal then ends the run at once, with success, and nothing more reaches the pipe. The run
// stops itself right after the rename, the test fills the pipe and lets it go on.
TEST_F(InPlaceStrip, ASignalWhileTheLastConsoleTextWaitsEndsWithSuccess) {
  const fs::path work = makeWork(dir_ / "work.ans");
  const fs::path fifo = dir_ / "console.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ProcessSetup setup = withFault("rename:.tmp:1:SIGSTOP");
  setup.directory = dir_.path();
  setup.outputPath = fifo.string();
  ChildProcess kroma(kromaCommand({"work.ans", "work.ans", "S"}), setup);
  char block[65536];
  const bool stopped = waitUntil([&] {
    while (read(reader, block, sizeof block) > 0) {
    }
    return stateOf(kroma.pid()) == 'T';
  });
  const int filler = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  while (stopped && filler >= 0 && write(filler, block, sizeof block) > 0) {
  }
  kroma.signal(SIGCONT);
  const bool waiting =
      stopped && waitUntil([&] { return waitsInWriteTo(kroma.pid(), STDOUT_FILENO); });
  int before = -1;
  ioctl(reader, FIONREAD, &before);
  kroma.signal(SIGINT);
  const bool ended = waiting && endsWithin(kroma.pid(), std::chrono::seconds(10));
  int after = -1;
  ioctl(reader, FIONREAD, &after);
  if (!ended) kroma.signal(SIGKILL);
  const ProcessResult run = kroma.finish();
  if (filler >= 0) close(filler);
  close(reader);

  ASSERT_TRUE(stopped) << "the run did not reach its rename";
  ASSERT_TRUE(waiting) << "the run did not wait on its console pipe";
  EXPECT_TRUE(ended) << "still waiting 10 s after the signal";
  EXPECT_EQ(run.signal, 0) << "killed by the signal with the input replaced";
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(after, before) << "console bytes written after the signal";
  EXPECT_TRUE(sameBytes(readFile(work), *stripped_));
  EXPECT_EQ(entriesOf(dir_.path()), (std::set<std::string>{"work.ans", "console.fifo"}));
}

// Signals at random moments of in-place runs on a larger file, the rename among them: a run
// killed by its signal leaves the input as it was, a run that ends with status 0 has replaced it
// with its stripped form, and nothing else ever happens.
TEST(InPlaceStripInterrupted, AtRandomMomentsNeverEndsBySignalWithTheInputReplaced) {
  constexpr int kBigLines = 200000;
  constexpr int kTries = 60;
  TempDir source;
  writeFile(source / "IN.TXT", reportLines(kBigLines));
  ASSERT_EQ(runKroma(source.path(), {"IN.TXT", "IN.ANS", "1", "11", "1", "7", "10", "8", "5", "14"})
                .status,
            0);
  ASSERT_EQ(runKroma(source.path(), {"IN.ANS", "OUT.TXT", "S"}).status, 0);
  const std::string colored = readFile(source / "IN.ANS");
  const std::string stripped = readFile(source / "OUT.TXT");

  TempDir dir;
  const std::vector<std::string> words = {"-q", "work.ans", "work.ans", "S"};
  auto timedRun = [&] {
    writeFile(dir / "work.ans", colored);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(runKroma(dir.path(), words).status, 0);
    return std::chrono::steady_clock::now() - start;
  };
  const auto whole = timedRun();
  // Delays up to a little more than a whole run, so the rename and the last steps are among the
  // moments hit; a fixed seed, so a failure can be had again.
  std::mt19937 random(22);
  std::uniform_int_distribution<std::int64_t> delay(
      0, std::chrono::duration_cast<std::chrono::microseconds>(whole).count() * 6 / 5);
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  int endedBySignal = 0;
  int succeeded = 0;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    writeFile(dir / "work.ans", colored);
    const std::chrono::microseconds wait(delay(random));
    const int signal = signals[attempt % 4];
    ProcessSetup setup;
    setup.directory = dir.path();
    ChildProcess kroma(kromaCommand(words), setup);
    std::this_thread::sleep_for(wait);
    kroma.signal(signal);
    const ProcessResult run = kroma.finish();
    const std::string label =
        "try " + std::to_string(attempt) + ", " + std::to_string(wait.count()) + " us";
    if (run.signal != 0) {
      ++endedBySignal;
      EXPECT_EQ(run.signal, signal) << label;
      EXPECT_TRUE(sameBytes(readFile(dir / "work.ans"), colored)) << label;
    } else {
      ++succeeded;
      EXPECT_EQ(run.status, 0) << label;
      EXPECT_TRUE(sameBytes(readFile(dir / "work.ans"), stripped)) << label;
    }
    EXPECT_EQ(entriesOf(dir.path()), std::set<std::string>{"work.ans"}) << label;
  }
  RecordProperty("endedBySignal", endedBySignal);
  RecordProperty("succeeded", succeeded);
  std::cout << "in-place strip interrupted at random: " << endedBySignal
            << " ended by the signal with the input as it was, " << succeeded
            << " succeeded with it stripped\n";
}

}  // namespace
}  // namespace kroma::testing_support
