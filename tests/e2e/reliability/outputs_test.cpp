// What a run leaves in its output. An existing output that kroma can replace stays byte for byte
// as it was (same file, same mode, nothing beside it) after a typo in a word, a line too long, a
// full disk or a signal; a new output keeps the lines written before an error but goes after a
// failed write or a signal. Outputs that kroma cannot replace (other links, a mount, attributes
// or an owner a new file would not have, a sticky or closed directory) are written in place. A
// new output's mode follows the umask; runs at once on one output leave one complete result; a
// signal after the point of no return ends the run with success; and an argument whose blank
// would split a file name is refused before any file is opened.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "reliability_support.h"

namespace kroma::testing_support {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kLayout{"1", "11", "1", "7", "10", "8", "5", "14"};
const std::string kOldBytes = "the previous report\r\n";
constexpr uid_t kNobody = 65534;

/// The words of a quiet colorize run from `input` into `output`.
std::vector<std::string> colorize(const std::string& input, const std::string& output,
                                  const std::vector<std::string>& layout = kLayout) {
  std::vector<std::string> words{"-q", input, output};
  words.insert(words.end(), layout.begin(), layout.end());
  return words;
}

/// What a file is: its bytes, its inode and its mode.
struct FileSnapshot {
  std::string bytes;
  ino_t inode = 0;
  mode_t mode = 0;
  bool operator==(const FileSnapshot&) const = default;
};

void PrintTo(const FileSnapshot& file, std::ostream* out) {
  *out << file.bytes.size() << " bytes, inode " << file.inode << ", mode 0" << std::oct << file.mode
       << std::dec;
}

FileSnapshot snapshotOf(const fs::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return {};
  return {readFile(path), status.st_ino, status.st_mode & 07777};
}

std::uint64_t freeBlocksOf(const fs::path& path) {
  struct statvfs status {};
  return ::statvfs(path.c_str(), &status) == 0 ? status.f_bfree : 0;
}

std::size_t sizeOf(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? static_cast<std::size_t>(status.st_size) : 0;
}

std::size_t lineEndsIn(const std::string& text) {
  std::size_t count = 0;
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
    ++count;
  return count;
}

bool isPrefix(const std::string& part, const std::string& whole) {
  return part.size() <= whole.size() && whole.compare(0, part.size(), part) == 0;
}

ProcessSetup withFault(const std::string& rules) {
  ProcessSetup setup;
  setup.environment = {std::string("LD_PRELOAD=") + KROMA_FAULT_INJECTOR, "KROMA_FAULT=" + rules,
                       "ASAN_OPTIONS=verify_asan_link_order=0"};
  setup.captureError = true;
  return setup;
}

/// True while process `pid` waits in a read(2) from its descriptor `fd`.
bool waitsInReadFrom(pid_t pid, int fd) {
  std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  std::string firstArgument;
  // "running" when the process is in no call: no number (and read is call 0).
  if (!(syscall >> number >> firstArgument)) return false;
  return number == SYS_read && std::stol(firstArgument, nullptr, 16) == fd;
}

/// Bytes written into a pipe and not yet read.
int bytesInPipe(int fd) {
  int count = -1;
  return ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

void writeAll(int fd, const std::string& bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const ssize_t count = write(fd, bytes.data() + at, bytes.size() - at);
    ASSERT_GT(count, 0) << std::strerror(errno);
    at += static_cast<std::size_t>(count);
  }
}

/// A temporary directory that other users may pass through (the runs as nobody need to), and
/// the mounts made in it, undone before it goes.
class Scene {
 public:
  Scene() {
    fs::permissions(dir_.path(),
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);
  }
  ~Scene() {
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) umount2(it->c_str(), MNT_DETACH);
  }
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const fs::path& path() const { return dir_.path(); }
  fs::path operator/(std::string_view name) const { return dir_ / name; }

  /// A tmpfs of 64 KiB at `where` (made first); false where the test may not mount one.
  bool mountSmallDisk(const fs::path& where) {
    fs::create_directories(where);
    if (mount("tmpfs", where.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) return false;
    mounts_.push_back(where);
    return true;
  }
  /// `source` also seen at `where`, which must exist; false where the test may not mount.
  bool bindMount(const fs::path& source, const fs::path& where) {
    if (mount(source.c_str(), where.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
    mounts_.push_back(where);
    return true;
  }

 private:
  TempDir dir_;
  std::vector<fs::path> mounts_;
};

/// The coloured form of `input` as a run that ends well writes it.
std::string coloredFormOf(const std::string& input,
                          const std::vector<std::string>& layout = kLayout) {
  TempDir scratch;
  writeFile(scratch / "IN.TXT", input);
  const ProcessResult run = runKroma(scratch.path(), colorize("IN.TXT", "OUT.ANS", layout));
  EXPECT_EQ(run.status, 0);
  return readFile(scratch / "OUT.ANS");
}

// ----- a run that fails -----

enum class Fault { kTypo, kLongLine, kFullDisk, kSignal };

struct Failure {
  const char* name;
  Fault fault;
  int signal = 0;
};

void PrintTo(const Failure& failure, std::ostream* out) {
  *out << failure.name;
}

constexpr int kLongLineAt = 5000;

/// Runs that fail in each way, on the output out/OUT.ANS. The input IN.TXT is 5,000 report lines
/// (in the long-line case the 5,000th is 40,000 bytes long); under a signal, the input is a pipe
/// and the signal comes once the run has read what the pipe held. out/ is a 64 KiB tmpfs for a
/// full disk where the test may mount one, else the fault injector makes the write fail.
class FailedRun : public ::testing::TestWithParam<Failure> {
 protected:
  void SetUp() override {
    const Failure& failure = GetParam();
    std::string input = reportLines(kLongLineAt - 1);
    good_ = coloredFormOf(input);
    if (failure.fault == Fault::kLongLine) input += std::string(40000, 'x') + "\r\n";
    input += reportLines(10);
    writeFile(scene_ / "IN.TXT", input);
    if (failure.fault == Fault::kFullDisk) realDisk_ = scene_.mountSmallDisk(out_);
    fs::create_directories(out_);
  }

  /// The failing run; `hiddenName`: the new file that would replace an existing output is made
  /// under its hidden name from the start, as where files without a name cannot be linked.
  ProcessResult failingRun(bool existing, bool hiddenName = false) {
    const Failure& failure = GetParam();
    const bool injectedFullDisk = failure.fault == Fault::kFullDisk && !realDisk_;
    // The injector finds the new file by its hidden name (a rule on files without a name would
    // also hit the captured standard error).
    std::vector<std::string> rules;
    if (hiddenName || (injectedFullDisk && existing))
      rules.push_back("open:O_TMPFILE:1+:EOPNOTSUPP");
    if (injectedFullDisk)
      rules.push_back(existing ? "write:.tmp:1:ENOSPC" : "write:/OUT.ANS:1:ENOSPC");
    ProcessSetup setup;
    setup.captureError = true;
    if (!rules.empty()) setup = withFault(rules.size() == 1 ? rules[0] : rules[0] + "," + rules[1]);
    if (failure.fault == Fault::kSignal) return signalledRun(existing, setup);
    std::vector<std::string> layout = kLayout;
    if (failure.fault == Fault::kTypo) layout[1] = "18";
    return runKroma(scene_.path(), colorize("IN.TXT", "out/OUT.ANS", layout), setup);
  }

  // Signalled while it waits for more input, with every line it was given read and coloured
  // (and, for a new output, written out).
  ProcessResult signalledRun(bool existing, ProcessSetup setup) {
    setup.directory = scene_.path();
    setup.inputPipe = true;
    ChildProcess kroma(kromaCommand(colorize("-", "out/OUT.ANS")), setup);
    writeAll(kroma.input(), reportLines(1000));
    const bool waiting = waitUntil([&] {
      return bytesInPipe(kroma.input()) == 0 && waitsInReadFrom(kroma.pid(), STDIN_FILENO);
    });
    EXPECT_TRUE(waiting) << "the run never waited for more input";
    if (existing)
      EXPECT_EQ(openFilesIn(kroma.pid(), out_), 1) << "the new file that would replace it";
    else
      EXPECT_GT(sizeOf(out_ / "OUT.ANS"), 0u) << "the lines read were written out";
    kroma.signal(GetParam().signal);
    return kroma.finish();
  }

  /// The start of the error line this failure gives.
  std::string errorText() const {
    switch (GetParam().fault) {
      case Fault::kTypo:
        return "kroma: word 4 (the header colour) is '18': Illegal function call (error 5)";
      case Fault::kLongLine:
        return "kroma: line 5000 of 'IN.TXT' is longer than 32766 bytes";
      case Fault::kFullDisk:
        return "kroma: cannot write output 'out/OUT.ANS': Disk full (error 61)";
      case Fault::kSignal:
        break;
    }
    return {};
  }

  void expectEndedByTheFailure(const ProcessResult& run, const std::string& suffix) const {
    if (GetParam().fault == Fault::kSignal) {
      EXPECT_EQ(run.signal, GetParam().signal) << "status " << run.status;
      return;
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.error.find(errorText()), std::string::npos) << run.error;
    const std::string end = suffix + "\n";
    EXPECT_TRUE(run.error.ends_with(end)) << run.error;
  }

  Scene scene_;
  fs::path out_ = scene_ / "out";
  bool realDisk_ = false;
  std::string good_;  // the coloured form of the lines before line 5,000
};

TEST_P(FailedRun, LeavesAnExistingOutputAsItWas) {
  for (const bool hiddenName : {false, true}) {
    SCOPED_TRACE(hiddenName ? "the new file made under a hidden name" : "the new file unnamed");
    writeFile(out_ / "OUT.ANS", kOldBytes);
    fs::permissions(out_ / "OUT.ANS",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const FileSnapshot before = snapshotOf(out_ / "OUT.ANS");
    const std::uint64_t freeBefore = freeBlocksOf(out_);
    const ProcessResult run = failingRun(true, hiddenName);
    expectEndedByTheFailure(run, "; 'out/OUT.ANS' was left as it was");
    EXPECT_EQ(snapshotOf(out_ / "OUT.ANS"), before);
    EXPECT_EQ(entriesOf(out_), std::set<std::string>{"OUT.ANS"});
    EXPECT_EQ(entriesOf(scene_.path()), (std::set<std::string>{"IN.TXT", "out"}));
    if (realDisk_) {
      EXPECT_EQ(freeBlocksOf(out_), freeBefore) << "the new file's blocks came back";
    }
    fs::remove(out_ / "OUT.ANS");
  }
}

TEST_P(FailedRun, KeepsANewOutputOnlyWithTheLinesBeforeAnError) {
  const std::uint64_t freeBefore = freeBlocksOf(out_);
  const ProcessResult run = failingRun(false);
  const Fault fault = GetParam().fault;
  if (fault == Fault::kFullDisk || fault == Fault::kSignal) {
    expectEndedByTheFailure(run, fault == Fault::kFullDisk
                                     ? "; 'out/OUT.ANS' was not kept: it could not be written whole"
                                     : "");
    EXPECT_EQ(entriesOf(out_), std::set<std::string>{});
    if (realDisk_) {
      EXPECT_EQ(freeBlocksOf(out_), freeBefore);
    }
    return;
  }
  expectEndedByTheFailure(run, "");
  EXPECT_EQ(entriesOf(out_), std::set<std::string>{"OUT.ANS"});
  const std::string kept = readFile(out_ / "OUT.ANS");
  if (fault == Fault::kTypo) {
    EXPECT_EQ(kept, "");
  } else {
    EXPECT_TRUE(isPrefix(kept, good_));
    EXPECT_EQ(lineEndsIn(kept), static_cast<std::size_t>(kLongLineAt - 1));
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, FailedRun,
                         ::testing::Values(Failure{"TypoInAColourWord", Fault::kTypo},
                                           Failure{"LineTooLongAt5000", Fault::kLongLine},
                                           Failure{"FullDisk", Fault::kFullDisk},
                                           Failure{"Sigint", Fault::kSignal, SIGINT},
                                           Failure{"Sigterm", Fault::kSignal, SIGTERM}),
                         [](const auto& info) { return std::string(info.param.name); });

// ----- outputs that are replaced, and outputs written in place -----

/// The binary form of an access ACL that grants user nobody reading, beside the mode's entries.
std::string aclGrantingNobody() {
  struct Entry {
    std::uint16_t tag;
    std::uint16_t permissions;
    std::uint32_t id;
  };
  constexpr std::uint32_t kNoId = ~0U;
  const std::uint32_t version = 2;
  const Entry entries[] = {
      {0x01, 6, kNoId}, {0x02, 4, kNobody}, {0x04, 4, kNoId}, {0x10, 4, kNoId}, {0x20, 4, kNoId}};
  std::string bytes(reinterpret_cast<const char*>(&version), sizeof version);
  bytes.append(reinterpret_cast<const char*>(entries), sizeof entries);
  return bytes;
}

std::string attributeOf(const fs::path& path, const char* name) {
  char value[256];
  const ssize_t size = getxattr(path.c_str(), name, value, sizeof value);
  return size < 0 ? std::string() : std::string(value, static_cast<std::size_t>(size));
}

enum class Outcome { kReplaced, kInPlace, kCreated };

struct Placement {
  const char* name;
  /// Makes the output out/OUT.ANS (holding the old bytes) and what it needs; says why the case
  /// cannot be had here, or nothing.
  std::function<std::string(Scene&)> prepare;
  Outcome outcome;
  /// The file that receives the new bytes, in the scene.
  const char* target = "out/OUT.ANS";
  /// The run is user nobody's (only a run as root can start it so).
  bool asNobody = false;
  /// Afterwards: a name that is still a symbolic link, another name that holds the new bytes,
  /// an extended attribute the target still has.
  const char* link = nullptr;
  const char* otherName = nullptr;
  const char* attribute = nullptr;
};

void PrintTo(const Placement& placement, std::ostream* out) {
  *out << placement.name;
}

void makeOld(const fs::path& path, uid_t owner = 0,
             fs::perms mode = fs::perms::owner_read | fs::perms::owner_write |
                              fs::perms::group_read | fs::perms::others_read) {
  fs::create_directories(path.parent_path());
  writeFile(path, kOldBytes);
  fs::permissions(path, mode, fs::perm_options::replace);
  if (owner != 0) {
    EXPECT_EQ(chown(path.c_str(), owner, owner), 0);
  }
}

const Placement kPlacements[] = {
    {"SymbolicLinkHasItsTargetReplaced",
     [](Scene& scene) {
       makeOld(scene / "data/target.ans");
       fs::create_directories(scene / "out");
       fs::create_symlink("../data/target.ans", scene / "out/OUT.ANS");
       return std::string();
     },
     Outcome::kReplaced, "data/target.ans", false, "out/OUT.ANS"},
    {"DanglingSymbolicLinkHasItsTargetCreated",
     [](Scene& scene) {
       fs::create_directories(scene / "data");
       fs::create_directories(scene / "out");
       fs::create_symlink("../data/target.ans", scene / "out/OUT.ANS");
       return std::string();
     },
     Outcome::kCreated, "data/target.ans", false, "out/OUT.ANS"},
    {"HardLinked",
     [](Scene& scene) {
       makeOld(scene / "out/OUT.ANS");
       fs::create_hard_link(scene / "out/OUT.ANS", scene / "out/other.ans");
       return std::string();
     },
     Outcome::kInPlace, "out/OUT.ANS", false, nullptr, "out/other.ans"},
    {"BindMounted",
     [](Scene& scene) {
       makeOld(scene / "data/source.ans");
       makeOld(scene / "out/OUT.ANS");
       return scene.bindMount(scene / "data/source.ans", scene / "out/OUT.ANS")
                  ? std::string()
                  : "mount --bind needs root";
     },
     Outcome::kInPlace, "out/OUT.ANS", false, nullptr, "data/source.ans"},
    {"WithAnExtendedAttribute",
     [](Scene& scene) {
       makeOld(scene / "out/OUT.ANS");
       return setxattr((scene / "out/OUT.ANS").c_str(), "user.kroma", "kept", 4, 0) == 0
                  ? std::string()
                  : "no user extended attributes here";
     },
     Outcome::kInPlace, "out/OUT.ANS", false, nullptr, nullptr, "user.kroma"},
    {"WithAnAcl",
     [](Scene& scene) {
       makeOld(scene / "out/OUT.ANS");
       const std::string acl = aclGrantingNobody();
       return setxattr((scene / "out/OUT.ANS").c_str(), "system.posix_acl_access", acl.data(),
                       acl.size(), 0) == 0
                  ? std::string()
                  : "no ACLs here";
     },
     Outcome::kInPlace, "out/OUT.ANS", false, nullptr, nullptr, "system.posix_acl_access"},
    {"WhoseOwnerTheRunCannotKeep",
     [](Scene& scene) {
       // root's file (0666), in a directory where nobody may make files: only its owner stands
       // in the way.
       if (geteuid() != 0) return std::string("needs root");
       makeOld(scene / "out/OUT.ANS", 0,
               fs::perms::all &
                   ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
       fs::permissions(scene / "out", fs::perms::all, fs::perm_options::replace);
       return std::string();
     },
     Outcome::kInPlace, "out/OUT.ANS", true},
    {"SomeoneElsesFileInAStickyDirectory",
     [](Scene& scene) {
       // nobody's file in a sticky directory, written by root, who could keep its owner.
       if (geteuid() != 0) return std::string("needs root");
       makeOld(scene / "out/OUT.ANS", kNobody);
       fs::permissions(scene / "out", fs::perms::all | fs::perms::sticky_bit,
                       fs::perm_options::replace);
       return std::string();
     },
     Outcome::kInPlace},
    {"RootsFileInAStickyDirectoryWrittenByNobody",
     [](Scene& scene) {
       // Someone else's file for nobody, whose owner nobody could not keep either.
       if (geteuid() != 0) return std::string("needs root");
       makeOld(scene / "out/OUT.ANS", 0,
               fs::perms::all &
                   ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
       fs::permissions(scene / "out", fs::perms::all | fs::perms::sticky_bit,
                       fs::perm_options::replace);
       return std::string();
     },
     Outcome::kInPlace, "out/OUT.ANS", true},
    {"InADirectoryThatRefusesNewFiles",
     [](Scene& scene) {
       // nobody's own file, in nobody's own directory, which takes no new file (0555).
       if (geteuid() != 0) return std::string("needs root");
       makeOld(scene / "out/OUT.ANS", kNobody);
       EXPECT_EQ(chown((scene / "out").c_str(), kNobody, kNobody), 0);
       fs::permissions(scene / "out",
                       fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec,
                       fs::perm_options::replace);
       return std::string();
     },
     Outcome::kInPlace, "out/OUT.ANS", true},
    {"OwnFileInAStickyDirectoryIsReplaced",
     [](Scene& scene) {
       makeOld(scene / "out/OUT.ANS");
       fs::permissions(scene / "out", fs::perms::all | fs::perms::sticky_bit,
                       fs::perm_options::replace);
       return std::string();
     },
     Outcome::kReplaced},
};

class OutputPlacement : public ::testing::TestWithParam<Placement> {
 protected:
  Scene scene_;
};

TEST_P(OutputPlacement, ReceivesTheNewContents) {
  const Placement& placement = GetParam();
  const std::string input = reportLines(3000);
  const std::string colored = coloredFormOf(input);
  writeFile(scene_ / "IN.TXT", input);
  fs::permissions(scene_ / "IN.TXT",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                      fs::perms::others_read,
                  fs::perm_options::replace);
  if (const std::string missing = placement.prepare(scene_); !missing.empty())
    GTEST_SKIP() << missing;
  const fs::path target = scene_ / placement.target;
  const FileSnapshot before = snapshotOf(target);
  const std::set<std::string> entries = entriesOf(scene_ / "out");

  std::vector<std::string> command = kromaCommand(colorize("IN.TXT", "out/OUT.ANS"));
  if (placement.asNobody)
    command.insert(command.begin(),
                   {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  ProcessSetup setup;
  setup.directory = scene_.path();
  setup.captureError = true;
  const ProcessResult run = runProcess(command, setup);
  ASSERT_EQ(run.status, 0) << run.error;

  const FileSnapshot after = snapshotOf(target);
  EXPECT_TRUE(sameBytes(after.bytes, colored));
  switch (placement.outcome) {
    case Outcome::kInPlace:
      EXPECT_EQ(after.inode, before.inode) << "written in place";
      EXPECT_EQ(after.mode, before.mode);
      break;
    case Outcome::kReplaced:
      EXPECT_NE(after.inode, before.inode) << "replaced by a new file";
      EXPECT_EQ(after.mode, before.mode);
      break;
    case Outcome::kCreated:
      EXPECT_EQ(before.inode, 0u);
      break;
  }
  if (placement.link != nullptr) {
    EXPECT_TRUE(fs::is_symlink(scene_ / placement.link));
  }
  if (placement.otherName != nullptr) {
    EXPECT_TRUE(sameBytes(readFile(scene_ / placement.otherName), colored));
  }
  if (placement.attribute != nullptr) {
    EXPECT_NE(attributeOf(target, placement.attribute), "") << placement.attribute;
  }
  EXPECT_EQ(entriesOf(scene_ / "out"), entries);
  if (placement.outcome != Outcome::kInPlace) {
    EXPECT_EQ(entriesOf(target.parent_path()), std::set<std::string>{target.filename().string()});
  }
}

INSTANTIATE_TEST_SUITE_P(Placements, OutputPlacement, ::testing::ValuesIn(kPlacements),
                         [](const auto& info) { return std::string(info.param.name); });

// ----- the mode of a new output -----

struct UmaskCase {
  const char* umask;
  mode_t mode;
};

void PrintTo(const UmaskCase& umaskCase, std::ostream* out) {
  *out << "umask " << umaskCase.umask;
}

class NewOutputMode : public ::testing::TestWithParam<UmaskCase> {};

// The mode of a new output is 0666 less the umask; a replaced output keeps its own mode whatever
// the umask.
TEST_P(NewOutputMode, FollowsTheUmask) {
  TempDir dir;
  writeFile(dir / "IN.TXT", reportLines(10));
  auto runUnderUmask = [&] {
    std::vector<std::string> command{
        "/bin/sh", "-c", std::string("umask ") + GetParam().umask + " && exec \"$@\"", "sh"};
    const std::vector<std::string> kroma = kromaCommand(colorize("IN.TXT", "OUT.ANS"));
    command.insert(command.end(), kroma.begin(), kroma.end());
    ProcessSetup setup;
    setup.directory = dir.path();
    return runProcess(command, setup).status;
  };
  ASSERT_EQ(runUnderUmask(), 0);
  EXPECT_EQ(snapshotOf(dir / "OUT.ANS").mode, GetParam().mode);

  fs::permissions(dir / "OUT.ANS", static_cast<fs::perms>(0604), fs::perm_options::replace);
  const ino_t first = inodeOf(dir / "OUT.ANS");
  ASSERT_EQ(runUnderUmask(), 0);
  EXPECT_NE(inodeOf(dir / "OUT.ANS"), first) << "replaced";
  EXPECT_EQ(snapshotOf(dir / "OUT.ANS").mode, 0604u);
}

INSTANTIATE_TEST_SUITE_P(Umasks, NewOutputMode,
                         ::testing::Values(UmaskCase{"022", 0644}, UmaskCase{"077", 0600},
                                           UmaskCase{"002", 0664}),
                         [](const auto& info) { return std::string("Umask") + info.param.umask; });

// ----- runs at once on one output -----

class RunsAtOnce : public ::testing::TestWithParam<bool> {};

TEST_P(RunsAtOnce, LeaveOneCompleteResult) {
  constexpr int kRuns = 8;
  constexpr int kRepeats = 4;
  TempDir dir;
  std::vector<std::string> results;
  std::set<std::string> names{"OUT.ANS"};
  for (int run = 0; run < kRuns; ++run) {
    // Each input different in length and width, so no two results share a prefix for long.
    const std::string input = reportLines(20000 + 500 * run, 20 + run);
    results.push_back(coloredFormOf(input));
    const std::string name = "IN" + std::to_string(run) + ".TXT";
    writeFile(dir / name, input);
    names.insert(name);
  }
  for (int repeat = 0; repeat < kRepeats; ++repeat) {
    std::error_code ignored;
    fs::remove(dir / "OUT.ANS", ignored);
    if (GetParam()) writeFile(dir / "OUT.ANS", kOldBytes);
    std::vector<std::unique_ptr<ChildProcess>> runs;
    ProcessSetup setup;
    setup.directory = dir.path();
    setup.captureError = true;
    for (int run = 0; run < kRuns; ++run)
      runs.push_back(std::make_unique<ChildProcess>(
          kromaCommand(colorize("IN" + std::to_string(run) + ".TXT", "OUT.ANS")), setup));
    for (auto& run : runs) {
      const ProcessResult result = run->finish();
      EXPECT_EQ(result.status, 0) << "repeat " << repeat << ": " << result.error;
    }
    const std::string output = readFile(dir / "OUT.ANS");
    EXPECT_NE(std::find(results.begin(), results.end(), output), results.end())
        << "repeat " << repeat << ": " << output.size() << " bytes, no run's whole result";
    EXPECT_EQ(entriesOf(dir.path()), names) << "repeat " << repeat;
  }
}

INSTANTIATE_TEST_SUITE_P(Concurrency, RunsAtOnce, ::testing::Bool(), [](const auto& info) {
  return info.param ? "OnAnExistingOutput" : "OnANewOutput";
});

// ----- SIGKILL in an in-place strip's second pass -----

bool makesUnnamedFiles(const fs::path& directory) {
  const int fd = open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

/// A count as the line count shows it: the sign byte, the digits, one blank.
std::string countText(int count) {
  return " " + std::to_string(count) + " ";
}

/// Reads standard output until `text` stands in it after byte `from`: where it starts; npos when
/// the run ended first.
std::size_t readUntilAfter(ChildProcess& kroma, const std::string& text, std::size_t from) {
  for (;;) {
    if (std::size_t at = kroma.output().find(text, from); at != std::string::npos) return at;
    const std::size_t before = kroma.output().size();
    // Only the bytes read next can complete the text.
    from = std::max(from, before - std::min(before, text.size()));
    kroma.readUpTo(before + 4096);
    if (kroma.output().size() == before) return std::string::npos;
  }
}

// The new file has a name only between the two last calls of the run; a kill anywhere in the
// second pass leaves nothing beside the input, which is as it was.
TEST(InPlaceStripKilled, AtRandomMomentsOfTheSecondPassLeavesNoNameBehind) {
  constexpr int kKills = 100;
  constexpr int kLines = 80000;
  TempDir dir;
  if (!makesUnnamedFiles(dir.path())) GTEST_SKIP() << "no files without a name here";
  const std::string input = reportLines(kLines);  // about 3 MB once coloured
  const std::string colored = coloredFormOf(input);
  const fs::path work = dir / "work.ans";
  // Not quiet: the line count goes to a pipe that the test reads only so far, so the run cannot
  // get far past the moment chosen, however slow the test is to send the kill.
  const std::vector<std::string> words{"work.ans", "work.ans", "S"};
  ProcessSetup setup;
  setup.directory = dir.path();
  // The count rises to kLines in the first pass and falls back in the second. A kill comes once
  // it has fallen to a random count, with enough lines left that the count cannot reach the end
  // while the pipe is not read: never in the closing steps after the pass (between the two last
  // calls, the link that names the new file and the rename, the name may stay).
  std::mt19937 random(27);
  std::uniform_int_distribution<int> moment(kLines / 4, kLines - 4000);
  for (int attempt = 0; attempt < kKills; ++attempt) {
    writeFile(work, colored);
    const int count = moment(random);
    ChildProcess kroma(kromaCommand(words), setup);
    const std::size_t top = readUntilAfter(kroma, countText(kLines), 0);
    const std::size_t at =
        top == std::string::npos ? top : readUntilAfter(kroma, countText(count), top + 1);
    kroma.signal(SIGKILL);
    const ProcessResult run = kroma.finish();
    const std::string label = "kill " + std::to_string(attempt) + " at line " +
                              std::to_string(count) + " of the second pass";
    EXPECT_NE(at, std::string::npos) << label << ": the run ended first";
    EXPECT_EQ(run.signal, SIGKILL) << label;
    EXPECT_TRUE(sameBytes(readFile(work), colored)) << label;
    const std::set<std::string> entries = entriesOf(dir.path());
    EXPECT_EQ(entries, std::set<std::string>{"work.ans"}) << label;
    for (const std::string& name : entries)
      if (name != "work.ans") fs::remove(dir / name);
  }
}

// ----- a signal past the point of no return -----

struct LastStep {
  const char* name;
  bool existing;
  /// The rule that sends the signal right after the step; "%" stands for the signal's name.
  const char* rule;
};

void PrintTo(const LastStep& step, std::ostream* out) {
  *out << step.name;
}

const LastStep kLastSteps[] = {
    {"RenameOverAnExistingOutput", true, "rename:.tmp:1:%"},
    {"RenameOfAHiddenFileOverAnExistingOutput", true,
     "open:O_TMPFILE:1+:EOPNOTSUPP,rename:.tmp:1:%"},
    {"CloseOfANewOutput", false, "close:/OUT.ANS:1:%"},
};

class SignalAfterTheLastStep : public ::testing::TestWithParam<std::tuple<LastStep, int>> {};

TEST_P(SignalAfterTheLastStep, EndsWithSuccessAndTheNewOutputKept) {
  const auto& [step, signal] = GetParam();
  TempDir dir;
  const std::string input = reportLines(3000);
  const std::string colored = coloredFormOf(input);
  writeFile(dir / "IN.TXT", input);
  if (step.existing) writeFile(dir / "OUT.ANS", kOldBytes);
  std::string rule = step.rule;
  rule.replace(rule.find('%'), 1, std::string("SIG") + sigabbrev_np(signal));
  const ProcessResult run = runKroma(dir.path(), colorize("IN.TXT", "OUT.ANS"), withFault(rule));
  EXPECT_EQ(run.signal, 0) << "killed by the signal with the output in place";
  EXPECT_EQ(run.status, 0) << run.error;
  EXPECT_TRUE(sameBytes(readFile(dir / "OUT.ANS"), colored));
  EXPECT_EQ(entriesOf(dir.path()), (std::set<std::string>{"IN.TXT", "OUT.ANS"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalAfterTheLastStep,
                         ::testing::Combine(::testing::ValuesIn(kLastSteps),
                                            ::testing::Values(SIGINT, SIGTERM)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  sigabbrev_np(std::get<1>(info.param));
                         });

// ----- an argument with a blank in it -----

struct QuotedWords {
  const char* name;
  std::vector<std::string> arguments;
  /// The argument refused, as the error line quotes it; empty: the run colours in.txt into
  /// out.ans as `in.txt out.ans 0 14 1 80` does.
  std::string refused{};
  int refusedNumber = 0;
};

void PrintTo(const QuotedWords& words, std::ostream* out) {
  *out << words.name;
}

const QuotedWords kQuotedWords[] = {
    {"NameAndOutputInOneArgument", {"in.txt out.ans", "0", "14", "1", "80"}, "in.txt out.ans", 1},
    {"OutputAndLayoutInOneArgument", {"in.txt", "out.ans 0 14 1 80"}, "out.ans 0 14 1 80", 2},
    {"AfterOptionsCountsFromTheFirstWord",
     {"-q", "--", "in.txt out.ans", "0", "14", "1", "80"},
     "in.txt out.ans",
     1},
    {"AllWordsInOneArgument", {"in.txt out.ans 0 14 1 80"}},
    {"AllWordsInOneArgumentAfterDashes", {"--", "in.txt out.ans 0 14 1 80"}},
    {"LayoutInOneArgument", {"in.txt", "out.ans", "0 14 1 80"}},
    {"LayoutInTwoArguments", {"in.txt", "out.ans", "0 14", "1 80"}},
    {"BlankBeforeTheFirstName", {" in.txt", "out.ans", "0", "14", "1", "80"}},
    {"AfterDashes", {"--", "in.txt", "out.ans", "0", "14", "1", "80"}},
};

class QuotedName : public ::testing::TestWithParam<QuotedWords> {};

TEST_P(QuotedName, IsRefusedBeforeAnyFileIsOpenedOrSplitAsBefore) {
  const QuotedWords& words = GetParam();
  TempDir dir;
  writeFile(dir / "in.txt", "a line\r\nanother\r\n");
  const ProcessResult expected = runKroma(dir.path(), {"in.txt", "out.ans", "0", "14", "1", "80"});
  ASSERT_EQ(expected.status, 0);
  const std::string colored = readFile(dir / "out.ans");
  fs::remove(dir / "out.ans");

  ProcessSetup setup;
  setup.captureError = true;
  const ProcessResult run = runKroma(dir.path(), words.arguments, setup);
  if (words.refused.empty()) {
    EXPECT_EQ(run.status, 0) << run.error;
    EXPECT_EQ(readFile(dir / "out.ans"), colored);
    return;
  }
  EXPECT_EQ(run.status, 1);
  const std::string line = "kroma: argument " + std::to_string(words.refusedNumber) + " '" +
                           words.refused +
                           "' holds a blank, so its words would be read as separate names: Bad "
                           "file name (error 64); give a file whose name holds a blank as - with "
                           "< or >, or give all the words in one argument\n";
  EXPECT_TRUE(run.error.ends_with(line)) << run.error;
  EXPECT_EQ(entriesOf(dir.path()), std::set<std::string>{"in.txt"}) << "out.ans was made";
}

INSTANTIATE_TEST_SUITE_P(Arguments, QuotedName, ::testing::ValuesIn(kQuotedWords),
                         [](const auto& info) { return std::string(info.param.name); });

// The first report of the fault: the blank split "empty x.ans" into two names, and the reset line
// alone replaced x.ans, with status 0.
TEST(QuotedName, NeverLandsOnAnUnrelatedFile) {
  TempDir dir;
  writeFile(dir / "x.ans", "precious\n");
  writeFile(dir / "empty", "");
  const FileSnapshot before = snapshotOf(dir / "x.ans");
  ProcessSetup setup;
  setup.captureError = true;
  const ProcessResult run =
      runKroma(dir.path(), {"-q", "--lf", "empty x.ans", "report x.txt", "S"}, setup);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.error.find("kroma: argument 1 'empty x.ans' holds a blank"), std::string::npos)
      << run.error;
  EXPECT_EQ(snapshotOf(dir / "x.ans"), before);
  EXPECT_EQ(entriesOf(dir.path()), (std::set<std::string>{"empty", "x.ans"}));
}

}  // namespace
}  // namespace kroma::testing_support
