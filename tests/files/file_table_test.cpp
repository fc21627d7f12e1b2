// The file table: the files open under their numbers, how each is opened, waited for and closed,
// and what its errors say of the file. Sections: an output replacing a file the run read, the
// temporary file, opens refused after the platform gave a descriptor, the wait notice, the
// context of an error.
//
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
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "base/signals.h"
#include "file_test_support.h"
#include "files/file_system.h"
#include "files/line_buffer.h"
#include "files/text_files.h"
#include "read_lines.h"
#include "support/fake_file_system.h"
#include "support/open_files.h"

namespace kroma {
namespace {

namespace fs = std::filesystem;
using testing_support::entriesOf;
using testing_support::errorOf;
using testing_support::exists;
using testing_support::FakeFileSystem;
using testing_support::FileCall;
using testing_support::InTempDirectory;
using testing_support::isOpen;
using testing_support::nextLineOf;
using testing_support::NotedCall;
using testing_support::readFile;
using testing_support::writeFile;

constexpr std::size_t kBlock = kroma::kFileBufferSize;
const std::string kOld = "old line\r\n";

struct stat statusOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status;
}

// Reads input `number` line by line to its end.
void readToTheEnd(TextFiles& files, int number) {
  while (nextLineOf(files, number)) {
  }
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

// ----- the temporary file -----

// The temporary file: private, without a name in the directory (unnamed where the file system
// allows, else named exclusively and the name removed at once), and read back through the same
// open file, so that whatever another process puts under a name it once had is never read.

// Makes the fake a file system without unnamed files, so the temporary file is made with a name.
void makeNoUnnamedFiles(FakeFileSystem& fileSystem) {
  fileSystem.refuse(FileCall::kOpenUnnamedFile, EOPNOTSUPP);
}

std::set<std::string> entriesHere() {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    names.insert(entry.path().filename().string());
  return names;
}

// Lines that fill more than a block, long ones across the block edges.
std::vector<Text> longLines() {
  std::vector<Text> lines{"first"};
  for (std::size_t i = 0; i <= kBlock / 30000; ++i) lines.emplace_back(30000, 'x');
  lines.insert(lines.end(), {"", "last of them"});
  return lines;
}
const std::vector<Text> kLines = longLines();

void writeLines(TextFiles& files, int number, const std::vector<Text>& lines) {
  for (const Text& line : lines) files.writeLine(number, line);
}

std::vector<Text> readLines(TextFiles& files, int number) {
  return testing_support::readAllLines(files, number);
}

class TemporaryFileTest : public InTempDirectory, public testing::WithParamInterface<bool> {};
class TemporaryFiles : public InTempDirectory {};

// Both ways of making it: unnamed, and named exclusively with the name removed at once.
TEST_P(TemporaryFileTest, IsPrivateHasNoEntryAndReadsBackWhatWasWritten) {
  FakeFileSystem fileSystem;
  if (!GetParam()) makeNoUnnamedFiles(fileSystem);
  TextFiles files(nullptr, &fileSystem);
  files.openTemporary(2);
  if (fileSystem.madeDescriptor() < 0) GTEST_SKIP() << "this file system makes no unnamed files";
  struct stat status {};
  ASSERT_EQ(fstat(fileSystem.madeDescriptor(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  EXPECT_EQ(status.st_nlink, 0u) << "no name leads to it";
  EXPECT_EQ(entriesHere(), std::set<std::string>{});
  EXPECT_EQ(fileSystem.madePath().empty(), GetParam());

  writeLines(files, 2, kLines);
  files.readBack(2);
  EXPECT_EQ(readLines(files, 2), kLines);
  files.closeFiles({2});
  EXPECT_FALSE(fileSystem.isOpenDescriptor(fileSystem.madeDescriptor()));
  EXPECT_EQ(entriesHere(), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Ways, TemporaryFileTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Unnamed" : "NamedThenRemoved";
                         });

// Another user renames a file, or a link to a secret of the victim's, over the name the file was
// created under, between the passes: the second pass still reads the run's own lines.
TEST_F(TemporaryFiles, TheTemporaryFileIsReadBackWhateverTakesItsName) {
  for (bool plantLink : {false, true}) {
    writeFile("secret", "the victim's secret\r\n");
    FakeFileSystem fileSystem;
    makeNoUnnamedFiles(fileSystem);
    TextFiles files(nullptr, &fileSystem);
    files.openTemporary(2);
    writeLines(files, 2, kLines);
    ASSERT_FALSE(fileSystem.madePath().empty());
    if (plantLink) {
      ASSERT_EQ(symlink("secret", "planted"), 0);
    } else {
      writeFile("planted", "planted lines\r\n");
    }
    ASSERT_EQ(rename("planted", fileSystem.madePath().c_str()), 0);

    files.readBack(2);
    EXPECT_EQ(readLines(files, 2), kLines) << plantLink;
    files.closeFiles({});
    // What was planted is not the run's to remove, and the secret is as it was.
    struct stat planted {};
    ASSERT_EQ(lstat(fileSystem.madePath().c_str(), &planted), 0);
    EXPECT_EQ(S_ISLNK(planted.st_mode), plantLink);
    EXPECT_EQ(readFile("secret"), "the victim's secret\r\n");
    ASSERT_EQ(unlink(fileSystem.madePath().c_str()), 0);
  }
}

// A name that cannot be removed at once goes when the file closes, unless another file has
// taken it by then.
TEST_F(TemporaryFiles, ANameThatStaysGoesWhenTheTemporaryFileCloses) {
  for (bool takenMeanwhile : {false, true}) {
    FakeFileSystem fileSystem;
    makeNoUnnamedFiles(fileSystem);
    fileSystem.refuse(FileCall::kUnlink, EBUSY).once();
    TextFiles files(nullptr, &fileSystem);
    files.openTemporary(2);
    const std::string name = fileSystem.madePath();
    EXPECT_TRUE(exists(name));
    writeLines(files, 2, kLines);
    files.readBack(2);
    EXPECT_EQ(readLines(files, 2), kLines);
    if (takenMeanwhile) {
      writeFile("other", "another file\r\n");
      ASSERT_EQ(rename("other", name.c_str()), 0);
    }
    files.closeFiles({});
    EXPECT_EQ(exists(name), takenMeanwhile);
    if (takenMeanwhile) {
      EXPECT_EQ(readFile(name), "another file\r\n");
    }
    std::filesystem::remove(name);
  }
}

TEST_F(TemporaryFiles, TwoRunsHaveATemporaryFileEachWithoutAName) {
  TextFiles files;
  TextFiles otherRun;
  files.openTemporary(2);
  otherRun.openTemporary(2);
  files.writeLine(2, "this run");
  otherRun.writeLine(2, "the other run");
  EXPECT_EQ(entriesHere(), std::set<std::string>{});
  files.readBack(2);
  otherRun.readBack(2);
  EXPECT_EQ(readLines(files, 2), std::vector<Text>{"this run"});
  EXPECT_EQ(readLines(otherRun, 2), std::vector<Text>{"the other run"});
}

TEST_F(TemporaryFiles, OnlyAnOutputToARegularFileIsReadBack) {
  writeFile("in", "x\r\n");
  TextFiles files;
  files.openInput("IN", 1);
  files.openOutput("/dev/null", 2);
  EXPECT_EQ(errorOf([&] { files.readBack(1); }), errors::kBadFileMode);
  EXPECT_EQ(errorOf([&] { files.readBack(2); }), errors::kBadFileMode);
  EXPECT_EQ(errorOf([&] { files.readBack(3); }), errors::kBadFileNameOrNumber);
  EXPECT_TRUE(isOpen(files, 2));
}

// Makes the fake plant a file (or a link) under the first exclusive name asked for, as another
// process racing for the same name would, and make no unnamed files, so the temporary file is
// named. `planted` is that name.
void plantOnFirstExclusiveOpen(FakeFileSystem& fileSystem, bool plantLink, std::string& planted) {
  fileSystem.refuse(FileCall::kOpenUnnamedFile, EOPNOTSUPP);
  fileSystem.beforeEachCall = [plantLink, &planted](const NotedCall& call) {
    if (call.call != FileCall::kOpen || !(call.flags & O_EXCL) || !planted.empty()) return;
    planted = call.path;
    if (plantLink) {
      EXPECT_EQ(symlink("victim", planted.c_str()), 0);
    } else {
      writeFile(planted, "another run's bytes");
    }
  };
}

TEST_F(TemporaryFiles, TheTemporaryFileNeverTakesOverAnExistingName) {
  for (bool plantLink : {false, true}) {
    writeFile("victim", "victim bytes");
    FakeFileSystem fileSystem;
    std::string planted;
    plantOnFirstExclusiveOpen(fileSystem, plantLink, planted);
    TextFiles files(nullptr, &fileSystem);
    files.openTemporary(2);
    files.writeLine(2, "mine");
    files.readBack(2);
    EXPECT_EQ(nextLineOf(files, 2), "mine");
    files.closeFiles({});
    ASSERT_FALSE(planted.empty());
    EXPECT_EQ(readFile("victim"), "victim bytes");
    if (!plantLink) {
      EXPECT_EQ(readFile(planted), "another run's bytes");
    }
    // Nothing of the run's own is left beside them.
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator("."))
      left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"victim",
                                           std::filesystem::path(planted).filename().string()}));
    ASSERT_EQ(unlink(planted.c_str()), 0);
  }
}

TEST_F(TemporaryFiles, OpenTemporaryChecksItsNumber) {
  TextFiles files;
  EXPECT_EQ(errorOf([&] { files.openTemporary(0); }), errors::kBadFileNameOrNumber);
  files.openTemporary(2);
  EXPECT_EQ(errorOf([&] { files.openTemporary(2); }), errors::kFileAlreadyOpen);
}

// ----- opens refused after the platform gave a descriptor -----

// Opens that are refused after the platform has given a descriptor (a directory read as a file,
// an output that turns out to be the input, a new file that cannot take the mode of the one it
// replaces): the descriptor goes back with the refusal, and the number stays free.

std::size_t openDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

bool holdsCreatedFile(const std::string& directory) {
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    if (entry.path().filename().string().starts_with(".kroma-")) return true;
  return false;
}

struct RefusedOpen {
  const char* label;
  /// Refused with `error`, for number 2; the input in.txt is open as number 1.
  std::function<void(TextFiles&)> open;
  int error;
};

void PrintTo(const RefusedOpen& c, std::ostream* out) {
  *out << c.label;
}

class RefusedOpens : public InTempDirectory, public testing::WithParamInterface<RefusedOpen> {};

TEST_P(RefusedOpens, LeaveNoDescriptorOpen) {
  writeFile("in.txt", "line\r\n");
  ASSERT_EQ(mkdir("dir", 0755), 0);
  // The real calls, except that the file "link.txt" is not found by name (as before another
  // process linked it to the input) and that no file's mode can be changed.
  FakeFileSystem fileSystem;
  fileSystem.refuse(FileCall::kStatusOfPath, ENOENT).onPath("/link.txt");
  fileSystem.refuse(FileCall::kChangeMode, EPERM);
  TextFiles files(nullptr, &fileSystem);
  files.openInput("IN.TXT", 1);
  ASSERT_EQ(link("in.txt", "link.txt"), 0);
  const std::size_t before = openDescriptors();
  EXPECT_EQ(errorOf([&] { GetParam().open(files); }), GetParam().error);
  EXPECT_EQ(openDescriptors(), before);
  EXPECT_FALSE(isOpen(files, 2));
  EXPECT_FALSE(holdsCreatedFile(directory()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedOpens,
    testing::Values(
        RefusedOpen{"DirectoryAsInput", [](TextFiles& f) { f.openInput("DIR", 2); }, 75},
        RefusedOpen{"DirectoryAsOutput", [](TextFiles& f) { f.openOutput("dir", 2); }, 75},
        RefusedOpen{"OutputLinkedToTheInputAfterTheCheck",
                    [](TextFiles& f) { f.openOutput("link.txt", 2); }, 55},
        RefusedOpen{"ReplacementThatCannotTakeTheMode",
                    [](TextFiles& f) {
                      f.openOutputReplacing("in.txt", 2, "in.txt", f.regularFileIdentity(1));
                    },
                    75}),
    [](const testing::TestParamInfo<RefusedOpen>& info) { return std::string(info.param.label); });

// ----- the wait notice -----

// The wait notice: given right before a read of an input that would wait (nothing ready on a pipe
// or a terminal) and before the open of a FIFO, never for a regular file, whose reads and opens
// cost no more for it.

// The shared fake with standard input as a pipe (the planned chunks, one a read, then the end;
// ready to read or not as set), and every read, poll and open noted with the notices given before.
struct NoticedFiles : public WaitNotice {
  NoticedFiles() {
    system.pipeStandardInput({"one\r\n", "two\r\n"});
    system.beforeEachCall = [this](const NotedCall& call) {
      if (call.call == FileCall::kOpen) noticesAtEachOpen.push_back(notices);
      if (call.call != FileCall::kRead) return;
      (call.fd == STDIN_FILENO ? noticesAtEachRead : noticesAtEachFileRead).push_back(notices);
    };
  }
  void beforeWaiting() override { ++notices; }

  FakeFileSystem system;
  int notices = 0;
  std::vector<int> noticesAtEachRead;
  std::vector<int> noticesAtEachFileRead;
  std::vector<int> noticesAtEachOpen;
};

struct ReadCase {
  const char* name;
  bool dataReady;
  /// The notices given before each read of standard input.
  std::vector<int> noticesAtEachRead;
};

void PrintTo(const ReadCase& c, std::ostream* out) {
  *out << c.name;
}

class WaitNoticeBeforeARead : public InTempDirectory,
                              public testing::WithParamInterface<ReadCase> {};

TEST_P(WaitNoticeBeforeARead, ComesOnlyWhereTheReadWouldWait) {
  NoticedFiles noticed;
  noticed.system.setPipesReady(GetParam().dataReady);
  TextFiles files(nullptr, &noticed.system);
  files.setWaitNotice(&noticed);
  files.openInput("-", 1);
  readToTheEnd(files, 1);
  EXPECT_EQ(noticed.noticesAtEachRead, GetParam().noticesAtEachRead);
}

INSTANTIATE_TEST_SUITE_P(Cases, WaitNoticeBeforeARead,
                         testing::Values(ReadCase{"NothingReady", false, {1, 2, 3}},
                                         ReadCase{"DataReady", true, {0, 0, 0}}),
                         [](const testing::TestParamInfo<ReadCase>& info) {
                           return std::string(info.param.name);
                         });

class WaitNotices : public InTempDirectory {};

// A regular file is neither polled nor waited for, and its open gives no notice either.
TEST_F(WaitNotices, NeverComesForARegularFile) {
  writeFile("in.txt", "one\r\ntwo\r\n");
  NoticedFiles noticed;
  TextFiles files(nullptr, &noticed.system);
  files.setWaitNotice(&noticed);
  files.openInput("in.txt", 1);
  files.openOutput("out.txt", 2);
  readToTheEnd(files, 1);
  files.closeFiles({});
  EXPECT_EQ(noticed.notices, 0);
  EXPECT_EQ(noticed.system.count(FileCall::kReadWouldWait), 0u);
  EXPECT_FALSE(noticed.noticesAtEachFileRead.empty());
}

// A FIFO opened for input waits for a writer, one opened for output for a reader: the notice
// comes before each open. Here the test holds both ends of each, so neither open waits.
TEST_F(WaitNotices, ComesBeforeTheOpenOfAFifo) {
  ASSERT_EQ(mkfifo("feed", 0600), 0);
  ASSERT_EQ(mkfifo("sink", 0600), 0);
  const int feed = ::open("feed", O_RDWR | O_CLOEXEC);
  const int sink = ::open("sink", O_RDWR | O_CLOEXEC);
  ASSERT_GE(feed, 0);
  ASSERT_GE(sink, 0);
  ASSERT_EQ(symlink("feed", "link"), 0);
  NoticedFiles noticed;
  TextFiles files(nullptr, &noticed.system);
  files.setWaitNotice(&noticed);
  files.openInput("feed", 1);
  files.openInput("LINK", 2);  // found in another case, and through a link
  files.openOutput("sink", 3);
  EXPECT_EQ(noticed.noticesAtEachOpen, (std::vector<int>{1, 2, 3}));
  files.closeFiles({});
  ::close(feed);
  ::close(sink);
}

// ----- what an error says of its file -----

// What an error of the text files says about itself, so that it can be named to the user: the
// file number, the step (open, read, write, close), the line being read, and a line too long.

// Makes standard input and output pipes that never have data ready, and every write to standard
// output fail with EIO.
void pipeFailingStandardStreams(FakeFileSystem& fileSystem) {
  fileSystem.pipeStandardInput({});
  fileSystem.pipeStandardOutput();
  fileSystem.refuse(FileCall::kWrite, EIO).onDescriptor(STDOUT_FILENO);
}

struct Raised {
  int number = 0;
  ErrorContext context;
};

Raised raisedBy(const std::function<void()>& action) {
  try {
    action();
  } catch (const KromaError& error) {
    return {error.number(), error.context()};
  }
  return {};
}

void readLines(TextFiles& files, int number, int count) {
  for (int i = 0; i < count; ++i) nextLineOf(files, number);
}

// "in.txt": two short lines. "long.txt": two short lines, then one too long to read.
// "edge.txt": its first block ends inside line 3. "whole.txt": its first block holds lines 1
// and 2 exactly.
void makeFiles() {
  const std::string half(kBlock / 2 - 2, 'h');  // with its CR LF, half a block
  writeFile("in.txt", "one\r\ntwo\r\n");
  writeFile("long.txt", "one\r\ntwo\r\n" + std::string(40000, 'x') + "\r\n");
  writeFile("edge.txt", half + "\r\n" + std::string(kBlock / 2 - 100, 'd') + "\r\n" +
                            std::string(200, 'e') + "\r\n");
  writeFile("whole.txt", half + "\r\n" + half + "\r\nthree\r\n");
}

struct ContextCase {
  const char* label;
  std::function<void(TextFiles&, FakeFileSystem&)> action;
  int error;
  int fileNumber;
  FileStep step;
  std::int64_t lineNumber;
  bool lineTooLong;
};

void PrintTo(const ContextCase& c, std::ostream* out) {
  *out << c.label;
}

class ErrorContexts : public InTempDirectory, public testing::WithParamInterface<ContextCase> {};

TEST_P(ErrorContexts, NameTheFileTheStepAndTheLine) {
  makeFiles();
  FakeFileSystem fileSystem;
  pipeFailingStandardStreams(fileSystem);
  TextFiles files(nullptr, &fileSystem);
  const ContextCase& c = GetParam();
  const Raised raised = raisedBy([&] { c.action(files, fileSystem); });
  EXPECT_EQ(raised.number, c.error);
  EXPECT_EQ(raised.context.fileNumber, c.fileNumber);
  EXPECT_EQ(raised.context.step, c.step);
  EXPECT_EQ(raised.context.lineNumber, c.lineNumber);
  EXPECT_EQ(raised.context.lineTooLong, c.lineTooLong);
  EXPECT_EQ(raised.context.word, 0);
}

using Files = TextFiles&;
using System = FakeFileSystem&;
constexpr auto kOpen = FileStep::kOpen;
constexpr auto kRead = FileStep::kRead;
constexpr auto kWrite = FileStep::kWrite;
constexpr auto kClose = FileStep::kClose;

INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorContexts,
    testing::Values(
        ContextCase{"MissingInput", [](Files f, System) { f.openInput("none.txt", 3); }, 53, 3,
                    kOpen, 0, false},
        ContextCase{"OutputInAMissingDirectory",
                    [](Files f, System) { f.openOutput("nodir/out", 4); }, 76, 4, kOpen, 0, false},
        ContextCase{"OutputNamingTheInputInOtherCase",
                    [](Files f, System) {
                      f.openInput("in.txt", 1);
                      f.openOutput("IN.TXT", 2);
                    },
                    55, 2, kOpen, 0, false},
        ContextCase{"TemporaryFileOnANumberInUse",
                    [](Files f, System) {
                      f.openInput("in.txt", 1);
                      f.openTemporary(1);
                    },
                    55, 1, kOpen, 0, false},
        ContextCase{"LineTooLong",
                    [](Files f, System) {
                      f.openInput("long.txt", 1);
                      readToTheEnd(f, 1);
                    },
                    5, 1, kRead, 3, true},
        ContextCase{"ReadErrorInsideALine",
                    [](Files f, System s) {
                      s.refuse(FileCall::kRead, EIO).from(2).once();
                      f.openInput("edge.txt", 1);
                      readToTheEnd(f, 1);
                    },
                    72, 1, kRead, 3, false},
        ContextCase{"ReadErrorBetweenLines",
                    [](Files f, System s) {
                      s.refuse(FileCall::kRead, EIO).from(2).once();
                      f.openInput("whole.txt", 1);
                      readToTheEnd(f, 1);
                    },
                    72, 1, kRead, 3, false},
        ContextCase{"ReadOfANumberNotOpen", [](Files f, System) { readLines(f, 7, 1); }, 52, 7,
                    kRead, 0, false},
        ContextCase{"ReadOfAnOutput",
                    [](Files f, System) {
                      f.openOutput("out", 2);
                      nextLineOf(f, 2);
                    },
                    54, 2, kRead, 0, false},
        ContextCase{"WriteToAnInput",
                    [](Files f, System) {
                      f.openInput("in.txt", 1);
                      f.writeLine(1, "x");
                    },
                    54, 1, kWrite, 0, false},
        ContextCase{"LineEndedOutsideTheRoom",
                    [](Files f, System) {
                      f.openOutput("out", 2);
                      f.lineOutput(2).endLineIn(kBlock);
                    },
                    5, 2, kWrite, 0, false},
        ContextCase{"DiskFullWhileWriting",
                    [](Files f, System) {
                      f.openOutput("/dev/full", 2);
                      f.writeLine(2, std::string(kBlock, 'f'));
                    },
                    61, 2, kWrite, 0, false},
        ContextCase{"DiskFullWritingTheLastBlockAtClose",
                    [](Files f, System) {
                      f.openOutput("/dev/full", 2);
                      f.writeLine(2, "f");
                      f.closeFiles({2});
                    },
                    61, 2, kWrite, 0, false},
        ContextCase{"CloseFails",
                    [](Files f, System s) {
                      f.openOutput("out", 2);
                      s.refuse(FileCall::kClose, EIO);
                      f.closeFiles({});
                    },
                    57, 2, kClose, 0, false},
        // Written out before a read of standard input would wait: the error is the output's.
        ContextCase{"StandardOutputFailsWhileReadingWaits",
                    [](Files f, System) {
                      f.openInput("in.txt", 1);
                      f.openOutput("-", 2);
                      f.writeLine(2, "x");
                      f.openInput("-", 3);
                      nextLineOf(f, 3);
                    },
                    57, 2, kWrite, 0, false}),
    [](const testing::TestParamInfo<ContextCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace kroma
