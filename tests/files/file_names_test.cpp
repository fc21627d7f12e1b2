/*
 * Checks how a file name is turned into a device or an absolute path, and which error a refused
 * name raises. `deviceOf` is tested on plain strings, while the `resolveName` tests mostly build a
 * small tree in a temporary directory and compare the path that comes back with the entries made
 * there. Those fixtures work with relative names, so the current directory is shared state that
 * their set-up has to leave in the right place. The tables hold the edge cases, and each case type
 * has a `PrintTo` so that a failure shows the name concerned.
 */
#include "files/file_names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "file_test_support.h"
#include "support/fake_file_system.h"

namespace kroma {
namespace {

using testing_support::errorOf;
using testing_support::InTempDirectory;
using testing_support::printable;
using testing_support::writeFile;

struct DeviceCase {
  const char* name;
  Device device;
  int unit;
};

void PrintTo(const DeviceCase& c, std::ostream* out) {
  *out << '\'' << c.name << '\'';
}

class DeviceNames : public testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceNames, AreKnownByTheirFirstFourBytesAndTheColon) {
  DeviceName found = deviceOf(GetParam().name);
  EXPECT_EQ(found.device, GetParam().device);
  EXPECT_EQ(found.unit, GetParam().unit);
}

// A device needs its colon as the fifth byte, in any case of letters, and whatever follows is
// ignored: "kybd:9600,n" is the keyboard, but "LPT1" and "COM1.TXT" are no device. The digit
// becomes the unit, so "COM2:" gives 2. A directory in front, as in "DIR/LPT1:" or "./-", makes it
// an ordinary name.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceNames,
    testing::Values(
        DeviceCase{"KYBD:", Device::kKeyboard, 0}, DeviceCase{"kybd:9600,n", Device::kKeyboard, 0},
        DeviceCase{"ScRn:", Device::kScreen, 0}, DeviceCase{"CONS:", Device::kConsole, 0},
        DeviceCase{"COM2:", Device::kSerial, 2}, DeviceCase{"lpt1:", Device::kPrinter, 1},
        DeviceCase{"LPT3:", Device::kPrinter, 3}, DeviceCase{"PIPE:", Device::kPipe, 0},
        DeviceCase{"LPT1", Device::kNone, 0}, DeviceCase{"LPT4:", Device::kNone, 0},
        DeviceCase{"COM1.TXT", Device::kNone, 0}, DeviceCase{"A:", Device::kNone, 0},
        DeviceCase{"DIR/LPT1:", Device::kNone, 0}, DeviceCase{"-", Device::kStandardStream, 0},
        DeviceCase{"--", Device::kNone, 0}, DeviceCase{"./-", Device::kNone, 0}));

class ResolveName : public InTempDirectory {
 protected:
  std::string resolved(std::string_view name, std::string_view typed = {}) {
    return resolveName(name, typed, systemFileSystem()).path;
  }
};

TEST_F(ResolveName, AppliesDotComponentsAgainstTheCurrentDirectory) {
  // `sub` has to exist, because ".." after a missing component is refused instead of being folded
  // away as text.
  ASSERT_EQ(mkdir("sub", 0755), 0);
  EXPECT_EQ(resolved("x"), directory() + "/x");
  EXPECT_EQ(resolved("./sub/../x"), directory() + "/x");
  EXPECT_EQ(resolved("sub//x/"), directory() + "/sub/x");
  EXPECT_EQ(resolved("/"), "/");
  // Relies on /tmp being a real directory under the root; through a link, ".." would lead to the
  // parent of the link's target.
  EXPECT_EQ(resolved("/tmp/../"), "/");
  EXPECT_EQ(resolved("+,;=[]|<>"), directory() + "/+,;=[]|<>");
}

TEST_F(ResolveName, FindsEveryComponentWhateverItsCase) {
  ASSERT_EQ(mkdir("Reports", 0755), 0);
  ASSERT_EQ(mkdir("Reports/mayJune", 0755), 0);
  writeFile("Reports/mayJune/Sum.txt", "");
  ResolvedName name = resolveName("REPORTS/MAYJUNE/SUM.TXT", {}, systemFileSystem());
  EXPECT_EQ(name.path, directory() + "/Reports/mayJune/Sum.txt");
  // Both parts come from the path found, so they carry the spelling on disk and not the capitals
  // asked for.
  EXPECT_EQ(name.directory(), directory() + "/Reports/mayJune");
  EXPECT_EQ(name.lastComponent(), "Sum.txt");
}

TEST_F(ResolveName, PrefersTheTypedSpellingThenTheFirstInByteOrder) {
  // These are three separate files only where the file system tells case apart.
  writeFile("a.txt", "");
  writeFile("A.Txt", "");
  writeFile("A.TXT", "");
  EXPECT_EQ(resolved("A.TXT", "a.txt"), directory() + "/a.txt");
  EXPECT_EQ(resolved("A.TXT", "A.Txt"), directory() + "/A.Txt");
  // No entry is spelled "a.TXT", so byte order decides: "A.TXT" sorts before "A.Txt" since 'X' is
  // less than 'x', and "a.txt" comes last.
  EXPECT_EQ(resolved("A.TXT", "a.TXT"), directory() + "/A.TXT");
  EXPECT_EQ(resolved("A.TXT"), directory() + "/A.TXT");
}

// An output's own entry is found only as spelled; its directories in any case.
TEST_F(ResolveName, FindsTheLastComponentOnlyAsSpelledWhenAsked) {
  ASSERT_EQ(mkdir("Dir", 0755), 0);
  writeFile("Dir/Keep.txt", "");
  const auto asSpelled = [](std::string_view typed) {
    return resolveName(typed, {}, systemFileSystem(), LastComponent::kAsSpelled).path;
  };
  // `dir` is still matched to `Dir`, but the last component stays as given even though `Keep.txt`
  // differs from it only in case.
  EXPECT_EQ(asSpelled("dir/keep.TXT"), directory() + "/Dir/keep.TXT");
  EXPECT_EQ(asSpelled("DIR/Keep.txt"), directory() + "/Dir/Keep.txt");
  EXPECT_EQ(resolved("dir/keep.TXT"), directory() + "/Dir/Keep.txt");
}

TEST_F(ResolveName, KeepsTheTypedSpellingOfWhatDoesNotExist) {
  ASSERT_EQ(mkdir("dir", 0755), 0);
  // An existing entry wins over the typed spelling, so "Dir" gives way to `dir` on disk; only the
  // missing last component takes the typed "New.txt".
  EXPECT_EQ(resolved("DIR/NEW.TXT", "Dir/New.txt"), directory() + "/dir/New.txt");
  EXPECT_EQ(resolved("NONE/NEW.TXT", "none/New.txt"), directory() + "/none/New.txt");
  // A typed spelling that is not the same name is not used.
  EXPECT_EQ(resolved("NEW.TXT", "other.txt"), directory() + "/NEW.TXT");
}

// ".." is the parent of the directory reached, as the kernel has it: below a symbolic link, the
// parent of the link's target. The tree, from the test's directory:
//   other/data.txt  other/dir/Sub/  work/data.txt  work/Real/
//   work/link -> ../other/dir   work/abs -> <test directory>/other/dir   work/top -> /
//   work/fileLink -> ../other/data.txt   work/dangling -> none   work/loop -> loop
// and the names are resolved from work/.
struct ClimbCase {
  const char* name;
  /// The path from the test's directory; empty when the name is refused.
  const char* path;
  // Zero means the name must resolve to `path`; any other value is the error expected, and `path`
  // is then not looked at.
  int error = 0;
};

void PrintTo(const ClimbCase& c, std::ostream* out) {
  *out << '\'' << c.name << '\'';
}

// `InTempDirectory` is already a test fixture, so only the parameter interface is added;
// `TestWithParam` would bring in a second `testing::Test` base.
class ParentOfTheDirectoryReached : public InTempDirectory,
                                    public testing::WithParamInterface<ClimbCase> {
 protected:
  void SetUp() override {
    InTempDirectory::SetUp();
    for (const char* made : {"other", "other/dir", "other/dir/Sub", "work", "work/Real"})
      ASSERT_EQ(mkdir(made, 0755), 0) << made;
    // A `data.txt` in both directories means that folding "link/.." away as text would still reach
    // an existing file, the wrong one.
    writeFile("other/data.txt", "OTHER\r\n");
    writeFile("work/data.txt", "LOCAL\r\n");
    // Kept in a named string because the list below holds only a pointer into it.
    const std::string absolute = directory() + "/other/dir";
    // Relative targets are read from the link's own directory, `work`, hence the leading "../" to
    // reach `other`.
    for (auto [target, name] : {std::pair{"../other/dir", "work/link"},
                                {absolute.c_str(), "work/abs"},
                                {"/", "work/top"},
                                {"../other/data.txt", "work/fileLink"},
                                {"none", "work/dangling"},
                                {"loop", "work/loop"}})
      ASSERT_EQ(symlink(target, name), 0) << name;
    // Comes last, since the names above are all relative to the test's directory.
    ASSERT_EQ(chdir("work"), 0);
  }
};

TEST_P(ParentOfTheDirectoryReached, IsWhatTheKernelFinds) {
  const ClimbCase& c = GetParam();
  if (c.error != 0) {
    EXPECT_EQ(errorOf([&] { resolveName(c.name, {}, systemFileSystem()); }), c.error);
    return;
  }
  const std::string path = resolveName(c.name, {}, systemFileSystem()).path;
  EXPECT_EQ(path, directory() + "/" + c.path);
  // Where the name as typed exists, the kernel finds the very same file through it.
  struct stat typed {};
  struct stat resolved {};
  // Fails for names in another case on a case-sensitive file system and for files not made yet,
  // such as "link/Sub/../new.txt"; those are checked by path alone.
  if (stat(c.name, &typed) == 0) {
    ASSERT_EQ(stat(path.c_str(), &resolved), 0) << path;
    EXPECT_EQ(typed.st_ino, resolved.st_ino);
    // An inode number is unique only within its device, so both must agree.
    EXPECT_EQ(typed.st_dev, resolved.st_dev);
  }
}

// In "link/../../work/data.txt", `link` leads to other/dir, the first ".." to `other`, the second
// to the test's directory, and the rest to work/data.txt. After a real directory, ".." just drops
// it, so the link before `Sub` stays in the path. A ".." is refused after anything that does not
// lead to a directory, and also above the root, where the kernel would simply stay.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParentOfTheDirectoryReached,
    testing::Values(ClimbCase{"link/../data.txt", "other/data.txt"},
                    ClimbCase{"LINK/../DATA.TXT", "other/data.txt"},  // each component in any case
                    ClimbCase{"./link/./../data.txt", "other/data.txt"},
                    ClimbCase{"abs/../data.txt", "other/data.txt"},
                    ClimbCase{"link/../dir/../data.txt", "other/data.txt"},
                    ClimbCase{"link/../../work/data.txt", "work/data.txt"},
                    ClimbCase{"link/Sub/../new.txt",
                              "work/link/new.txt"},  // Sub is a real directory
                    ClimbCase{"link/..", "other"}, ClimbCase{"Real/../data.txt", "work/data.txt"},
                    ClimbCase{"real/../data.txt", "work/data.txt"},
                    ClimbCase{"../work/link/../data.txt", "other/data.txt"},
                    ClimbCase{"missing/../data.txt", "", errors::kPathNotFound},
                    ClimbCase{"missing/x/../data.txt", "", errors::kPathNotFound},
                    ClimbCase{"data.txt/../data.txt", "", errors::kPathNotFound},
                    ClimbCase{"fileLink/../data.txt", "", errors::kPathNotFound},
                    ClimbCase{"dangling/../data.txt", "", errors::kPathNotFound},
                    ClimbCase{"loop/../data.txt", "", errors::kPathNotFound},
                    ClimbCase{"top/../x", "", errors::kBadFileName}));

struct RefusedCase {
  // Owns its bytes and length, because one case contains a zero byte that would cut a C string
  // short.
  std::string name;
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
  // Keeps the name longer than `PATH_MAX` from flooding the test output; its size is printed
  // instead.
  constexpr std::size_t kShown = 40;
  *out << '\'' << printable(std::string_view(c.name).substr(0, kShown)) << '\'';
  if (c.name.size() > kShown) *out << " (" << c.name.size() << " bytes)";
}

class RefusedNames : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedNames, RaiseBadFileName) {
  EXPECT_EQ(errorOf([&] { resolveName(GetParam().name, {}, systemFileSystem()); }),
            errors::kBadFileName);
}

// The refusals are climbing above the root, control bytes including tab and zero, a double quote,
// and excess length: the last name has `PATH_MAX` + 1 bytes, while `PATH_MAX` counts the
// terminating zero too.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedNames,
                         testing::Values(RefusedCase{"/.."}, RefusedCase{"/tmp/../../x"},
                                         RefusedCase{"A\x1f.TXT"}, RefusedCase{"A\tB"},
                                         RefusedCase{std::string("A\0B", 3)},
                                         RefusedCase{"SAY\"HI\""},
                                         RefusedCase{"/" + std::string(PATH_MAX, 'x')}));

TEST(ResolveNameWithoutCurrentDirectory, RaisesDeviceUnavailableForRelativeNames) {
  // A file system whose current directory cannot be had.
  testing_support::FakeFileSystem files;
  files.refuse(testing_support::FileCall::kCurrentDirectory, ENOENT);
  EXPECT_EQ(errorOf([&] { resolveName("X.TXT", {}, files); }), errors::kDeviceUnavailable);
  // An absolute name needs no current directory, so the refused call does not matter here.
  EXPECT_EQ(resolveName("/TMP/../X", {}, files).path, "/X");
}

}  // namespace
}  // namespace kroma
