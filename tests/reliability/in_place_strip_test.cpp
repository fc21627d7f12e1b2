// A strip run whose output is its own input: under the same name, through a symbolic link or a
// hard link, or read as standard input. The input is replaced by its stripped form only once that
// is complete, with its mode kept; SIGINT, SIGTERM or SIGHUP in the second pass, a full disk, a
// failed write or close, or a directory that takes no new file leave it exactly as it was, with
// nothing beside it. Even SIGKILL loses nothing of it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "reliability_support.h"

namespace kroma::testing_support {
namespace {

namespace fs = std::filesystem;

// Enough lines that the progress of the second pass overfills a pipe and the console's buffer.
constexpr int kLines = 30000;

ProcessSetup withFault(const std::string& rules) {
  ProcessSetup setup;
  setup.environment = {std::string("LD_PRELOAD=") + KROMA_FAULT_INJECTOR, "KROMA_FAULT=" + rules,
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
  // The new file is named kroma-*.tmp until it takes the input's place.
  for (const std::string rules : {"write:.tmp:2:ENOSPC", "write:.tmp:3:short", "write:.tmp:1:EIO",
                                  "write:.tmp:1+:EDQUOT", "close:.tmp:1:EIO"}) {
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

}  // namespace
}  // namespace kroma::testing_support
