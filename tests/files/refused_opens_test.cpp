// Opens that are refused after the platform has given a descriptor (a directory read as a file,
// an output that turns out to be the input, a new file that cannot take the mode of the one it
// replaces): the descriptor goes back with the refusal, and the number stays free.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "file_test_support.h"
#include "files/file_system.h"
#include "files/text_files.h"
#include "support/fake_file_system.h"
#include "support/open_files.h"

namespace kroma {
namespace {

using testing_support::errorOf;
using testing_support::FakeFileSystem;
using testing_support::FileCall;
using testing_support::InTempDirectory;
using testing_support::isOpen;
using testing_support::writeFile;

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

}  // namespace
}  // namespace kroma
