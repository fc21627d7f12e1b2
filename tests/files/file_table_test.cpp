// An output that is a file the run read (the in-place strip): whatever name or link leads to it,
// the output is a new file beside the final target that takes the target's place only once it is
// complete, with the target's mode and owner. Until then, and after any failure, the target is
// exactly as it was and the new file is gone. Any other output opens as it always did.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "base/signals.h"
#include "file_test_support.h"
#include "files/file_system.h"
#include "files/line_buffer.h"
#include "files/text_files.h"
#include "support/fake_file_system.h"
#include "support/open_files.h"

namespace kroma {
namespace {

namespace fs = std::filesystem;
using testing_support::entriesOf;
using testing_support::errorOf;
using testing_support::FakeFileSystem;
using testing_support::FileCall;
using testing_support::InTempDirectory;
using testing_support::isOpen;
using testing_support::readFile;
using testing_support::writeFile;

constexpr std::size_t kBlock = kroma::kFileBufferSize;
const std::string kOld = "old line\r\n";

struct stat statusOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status;
}

class ReplacingOutput : public InTempDirectory {};

// The identity of `name` as the strip run keeps it: opened as input 1, then closed.
std::optional<FileStatus> inputIdentity(TextFiles& files, const std::string& name) {
  files.openInput(name, 1);
  std::optional<FileStatus> identity = files.regularFileIdentity(1);
  files.closeFiles({1});
  return identity;
}

// ----- the names and links that lead to the input -----

struct Route {
  const char* label;
  /// The file made with the old lines, before `prepare` makes the links to it.
  const char* made;
  std::function<void()> prepare;
  const char* input;
  const char* output;
  /// The file replaced: the output's final target.
  const char* target;
  /// Another name of the old file, which keeps the old contents; null when there is none.
  const char* otherName = nullptr;
  /// A name that must still be a symbolic link afterwards; null when there is none.
  const char* link = nullptr;
};

void PrintTo(const Route& route, std::ostream* out) {
  *out << route.label;
}

class ReplacingRoutes : public InTempDirectory, public testing::WithParamInterface<Route> {};

TEST_P(ReplacingRoutes, TheTargetChangesOnlyWhenTheOutputIsComplete) {
  const Route& route = GetParam();
  fs::create_directory("data");
  writeFile(route.made, kOld);
  ASSERT_EQ(chmod(route.made, 0640), 0);
  route.prepare();
  const fs::path directory = fs::path(route.target).parent_path().empty()
                                 ? fs::path(".")
                                 : fs::path(route.target).parent_path();
  const std::set<std::string> before = entriesOf(directory);
  const ino_t oldInode = statusOf(route.target).st_ino;

  TextFiles files;
  files.openOutputReplacing(route.output, 2, {}, inputIdentity(files, route.input));
  // The new file has no name until it takes the target's place, so not even a killed run
  // leaves one behind.
  EXPECT_EQ(entriesOf(directory), before);
  files.writeLine(2, "new line");
  files.writeLine(2, std::string(kBlock, 'n'));  // some of it written out already
  EXPECT_EQ(readFile(route.target), kOld);
  files.completeOutput(2);

  EXPECT_EQ(readFile(route.target), "new line\r\n" + std::string(kBlock, 'n') + "\r\n");
  const struct stat after = statusOf(route.target);
  EXPECT_NE(after.st_ino, oldInode);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(entriesOf(directory), before);
  if (route.otherName != nullptr) {
    EXPECT_EQ(readFile(route.otherName), kOld);
  }
  if (route.link != nullptr) {
    EXPECT_TRUE(fs::is_symlink(route.link));
  }
  EXPECT_FALSE(isOpen(files, 2));
}

void noLinks() {}

INSTANTIATE_TEST_SUITE_P(
    Routes, ReplacingRoutes,
    testing::Values(
        Route{"SameName", "in", noLinks, "in", "in", "in"},
        Route{"ThroughDotDot", "in", [] { fs::create_directory("sub"); }, "in", "sub/../in", "in"},
        Route{"OutputThroughASymbolicLink", "in", [] { fs::create_symlink("in", "link"); }, "in",
              "link", "in", nullptr, "link"},
        Route{"BothThroughALinkIntoAnotherDirectory", "data/in",
              [] { fs::create_symlink("data/in", "link"); }, "link", "link", "data/in", nullptr,
              "link"},
        Route{"ThroughAChainOfLinks", "data/in",
              [] {
                fs::create_symlink("in", "data/first");
                fs::create_symlink("data/first", "second");
              },
              "data/in", "second", "data/in", nullptr, "second"},
        Route{"OutputAHardLink", "in", [] { fs::create_hard_link("in", "hard"); }, "in", "hard",
              "hard", "in"}),
    [](const testing::TestParamInfo<Route>& info) { return std::string(info.param.label); });

TEST_F(ReplacingOutput, AStandardInputThatIsTheFileIsReplacedLikeANamedInput) {
  writeFile("in", kOld);
  const int saved = dup(STDIN_FILENO);
  const int fd = ::open("in", O_RDONLY);
  ASSERT_GE(fd, 0);
  dup2(fd, STDIN_FILENO);
  ::close(fd);
  TextFiles files;
  const std::optional<FileStatus> identity = inputIdentity(files, "KYBD:");
  dup2(saved, STDIN_FILENO);
  ::close(saved);
  files.openOutputReplacing("in", 2, {}, identity);
  files.writeLine(2, "new");
  EXPECT_EQ(readFile("in"), kOld);
  files.completeOutput(2);
  EXPECT_EQ(readFile("in"), "new\r\n");
  EXPECT_EQ(entriesOf("."), std::set<std::string>{"in"});
}

// ----- any other output -----

TEST_F(ReplacingOutput, AnOutputThatIsNotTheInputIsOpenedAsAnyOutput) {
  writeFile("in", kOld);
  writeFile("other", "other bytes\r\n");
  TextFiles files;
  const std::optional<FileStatus> identity = inputIdentity(files, "in");
  for (const std::optional<FileStatus>& replaced : {identity, std::optional<FileStatus>()}) {
    const ino_t otherInode = statusOf("other").st_ino;
    files.openOutputReplacing("other", 2, {}, replaced);
    files.writeLine(2, "replaced");
    files.completeOutput(2);
    EXPECT_EQ(readFile("other"), "replaced\r\n");
    EXPECT_NE(statusOf("other").st_ino, otherInode) << "a new file in its place, as any output";
  }
  files.openOutputReplacing("new", 3, {}, identity);
  files.closeFiles({3});
  EXPECT_EQ(readFile("in"), kOld);
  EXPECT_EQ(entriesOf("."), (std::set<std::string>{"in", "other", "new"}));
}

// ----- closed before it is complete -----

TEST_F(ReplacingOutput, AReplacingOutputClosedAnyOtherWayIsRemoved) {
  writeFile("in", kOld);
  const std::function<void(TextFiles&)> closings[] = {
      [](TextFiles& files) { files.closeFiles({2}); },
      [](TextFiles& files) { files.closeFiles({}); },
      [](TextFiles&) {},  // left to the end of the object
  };
  for (const auto& close : closings) {
    {
      TextFiles files;
      files.openOutputReplacing("in", 2, {}, inputIdentity(files, "in"));
      files.writeLine(2, std::string(3 * kBlock, 'n'));
      close(files);
    }
    EXPECT_EQ(readFile("in"), kOld);
    EXPECT_EQ(entriesOf("."), std::set<std::string>{"in"});
  }
}

// ----- platform failures on the way -----

enum class Step { kCreate, kChangeMode, kWrite, kSync, kClose, kLink, kRename };

// Makes the fake fail one step of making and placing the new file with an errno.
void failStep(FakeFileSystem& fileSystem, Step step, int error) {
  switch (step) {
    case Step::kCreate:
      fileSystem.refuse(FileCall::kCreateNewFile, error);
      fileSystem.refuse(FileCall::kOpenUnnamedFile, error);
      break;
    case Step::kChangeMode:
      fileSystem.refuse(FileCall::kChangeMode, error).onMadeFiles();
      break;
    case Step::kWrite:
      fileSystem.refuse(FileCall::kWrite, error).onMadeFiles().from(2).once();
      break;
    case Step::kSync:
      fileSystem.refuse(FileCall::kSync, error).onMadeFiles();
      break;
    case Step::kClose:
      fileSystem.refuse(FileCall::kClose, error).onMadeFiles();
      break;
    case Step::kLink:
      fileSystem.refuse(FileCall::kLinkUnnamed, error);
      break;
    case Step::kRename:
      fileSystem.refuse(FileCall::kRename, error);
      break;
  }
}

struct FaultCase {
  const char* label;
  Step step;
  int platformError;
  int expected;
};

void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.label;
}

class ReplacingFaultTest : public InTempDirectory, public testing::WithParamInterface<FaultCase> {};

TEST_P(ReplacingFaultTest, LeavesTheTargetAsItWasAndNoNewFile) {
  writeFile("in", kOld);
  const ino_t inode = statusOf("in").st_ino;
  FakeFileSystem fileSystem;
  failStep(fileSystem, GetParam().step, GetParam().platformError);
  TextFiles files(nullptr, &fileSystem);
  const std::optional<FileStatus> identity = inputIdentity(files, "in");
  EXPECT_EQ(errorOf([&] {
              files.openOutputReplacing("in", 2, {}, identity);
              for (int block = 0; block < 3; ++block)
                files.writeLine(2, std::string(kBlock - 2, 'n'));
              files.completeOutput(2);
            }),
            GetParam().expected);
  EXPECT_FALSE(isOpen(files, 2));
  EXPECT_EQ(readFile("in"), kOld);
  EXPECT_EQ(statusOf("in").st_ino, inode);
  EXPECT_EQ(entriesOf("."), std::set<std::string>{"in"});
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ReplacingFaultTest,
    testing::Values(
        FaultCase{"DirectoryWithoutWriteAccess", Step::kCreate, EACCES,
                  errors::kPathFileAccessError},
        FaultCase{"ReadOnlyFileSystem", Step::kCreate, EROFS, errors::kPermissionDenied},
        FaultCase{"ModeRefused", Step::kChangeMode, EPERM, errors::kPathFileAccessError},
        FaultCase{"DiskFull", Step::kWrite, ENOSPC, errors::kDiskFull},
        FaultCase{"WriteIoError", Step::kWrite, EIO, errors::kDeviceIoError},
        FaultCase{"SyncIoError", Step::kSync, EIO, errors::kDeviceIoError},
        FaultCase{"SyncQuota", Step::kSync, EDQUOT, errors::kDiskFull},
        FaultCase{"CloseIoError", Step::kClose, EIO, errors::kDeviceIoError},
        FaultCase{"LinkRefused", Step::kLink, EACCES, errors::kPathFileAccessError},
        FaultCase{"RenameRefused", Step::kRename, EACCES, errors::kPathFileAccessError},
        // A busy target or another file system: cases the checks could not foresee.
        FaultCase{"RenameBusy", Step::kRename, EBUSY, errors::kPathFileAccessError},
        FaultCase{"RenameAcrossFileSystems", Step::kRename, EXDEV, errors::kPathFileAccessError}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.label); });

// ----- what the new file takes over -----

TEST_F(ReplacingOutput, TheNewFileKeepsTheModeAndTheOwner) {
  writeFile("in", kOld);
  ASSERT_EQ(chmod("in", 02754), 0);
  const bool root = geteuid() == 0;
  // Only root may give a file away; anyone else keeps their own files.
  const uid_t owner = root ? 4321 : geteuid();
  const gid_t group = root ? 4322 : getegid();
  if (root) {
    ASSERT_EQ(chown("in", owner, group), 0);
  }
  const mode_t mode = statusOf("in").st_mode & 07777;
  TextFiles files;
  files.openOutputReplacing("in", 2, {}, inputIdentity(files, "in"));
  files.writeLine(2, "new");
  files.completeOutput(2);
  const struct stat after = statusOf("in");
  EXPECT_EQ(after.st_mode & 07777, mode);
  EXPECT_EQ(after.st_uid, owner);
  EXPECT_EQ(after.st_gid, group);
}

// A signal that has arrived by the time the output is complete ends the run with the target as
// it was. (In a child process: the recorded signal stays for the rest of the process.)
TEST_F(ReplacingOutput, ASignalBeforeTheRenameLeavesTheTarget) {
  writeFile("in", kOld);
  TextFiles files;
  files.openOutputReplacing("in", 2, {}, inputIdentity(files, "in"));
  files.writeLine(2, "new");
  EXPECT_EXIT(
      {
        installSignalHandlers();
        std::raise(SIGTERM);
        int ended = 0;
        try {
          files.completeOutput(2);
        } catch (const SignalExit& exit) {
          ended = exit.signal;
        }
        const bool untouched =
            readFile("in") == kOld && entriesOf(".") == std::set<std::string>{"in"};
        std::_Exit(ended == SIGTERM && untouched ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kroma
