// Which error a platform fault raises, seen through the file-system seam: the colorize and the
// strip run work on TextFiles over a file system that fails one chosen call. The whole-program
// effects of the same faults are covered by the preloaded injector in fault_injection_test.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>

#include "app/colorize_run.h"
#include "app/command_words.h"
#include "app/strip_run.h"
#include "base/error.h"
#include "console/console.h"
#include "files/file_system.h"
#include "files/line_buffer.h"
#include "files/text_files.h"
#include "reliability_support.h"

namespace kroma::testing_support {
namespace {

class DiscardSink : public ByteSink {
 public:
  void write(std::string_view) override {}
};

enum class Call { kRead, kWrite, kClose };

/// Fails the n-th `call` on a file whose path ends with `suffix`: with `error`, or (error 0, a
/// write) by taking only half the bytes.
class FaultyFileSystem : public PosixFileSystem {
 public:
  FaultyFileSystem(Call call, std::string suffix, int nth, int error)
      : call_(call), suffix_(std::move(suffix)), nth_(nth), error_(error) {}

  int open(const char* path, int flags, mode_t mode) override {
    int fd = PosixFileSystem::open(path, flags, mode);
    // A file without a name is known here by where it was made, so the cases that strike the
    // temporary file find it whether the file system gave it a name or not.
    const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
    if (fd >= 0) paths_[fd] = unnamed ? std::string(path) + "/unnamed.tmp" : path;
    return fd;
  }
  ssize_t read(int fd, char* buffer, std::size_t size) override {
    if (strikes(Call::kRead, fd)) return fail();
    return PosixFileSystem::read(fd, buffer, size);
  }
  ssize_t write(int fd, const char* bytes, std::size_t size) override {
    if (strikes(Call::kWrite, fd)) {
      if (error_ == 0) return PosixFileSystem::write(fd, bytes, size / 2);
      return fail();
    }
    return PosixFileSystem::write(fd, bytes, size);
  }
  int close(int fd) override {
    bool fault = strikes(Call::kClose, fd);
    paths_.erase(fd);
    int result = PosixFileSystem::close(fd);
    return fault ? static_cast<int>(fail()) : result;
  }

 private:
  bool strikes(Call call, int fd) {
    auto path = paths_.find(fd);
    if (call != call_ || path == paths_.end() || !path->second.ends_with(suffix_)) return false;
    return ++seen_ == nth_;
  }
  ssize_t fail() {
    errno = error_;
    return -1;
  }

  Call call_;
  std::string suffix_;
  int nth_;
  int error_;
  int seen_ = 0;
  std::map<int, std::string> paths_;
};

struct FaultCase {
  const char* name;
  bool strip;
  Call call;
  const char* suffix;
  int nth;
  int error;
  int expected;
};

void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.name;
}

class FaultErrors : public ::testing::TestWithParam<FaultCase> {
 protected:
  InsideTempDir inside_;
  const TempDir& dir_ = inside_.dir();
};

TEST_P(FaultErrors, RaiseTheirErrorAndLeaveNoTemporaryFile) {
  const FaultCase& c = GetParam();
  std::string input = c.strip ? std::string("\x1b[0;31;40mred\x1b[0m\r\n") : "plain line\r\n";
  std::string text;
  // Lines for three blocks of the temporary file, where each takes 7 bytes.
  for (std::size_t i = 0; i < 3 * kFileBufferSize / 7; ++i) text += input;
  writeFile("IN.TXT", text);
  FaultyFileSystem fileSystem(c.call, c.suffix, c.nth, c.error);
  DiscardSink sink;
  Console console(ConsoleMode::kStream, sink);
  int raised = 0;
  {
    TextFiles files(nullptr, &fileSystem);
    CommandWords words =
        CommandWords::split(c.strip ? "IN.TXT OUT.TXT S" : "IN.TXT OUT.ANS 0 14 1 80");
    RunFiles runFiles;
    try {
      files.openInput(words.word(1), 1, words.typedWord(1));
      if (c.strip)
        runStrip(planRun(words, {}), files, console, runFiles);
      else
        runColorize(planRun(words, {}), files, console, runFiles);
    } catch (const KromaError& error) {
      raised = error.number();
    }
    try {
      files.closeFiles({});
    } catch (const KromaError&) {
    }
  }
  EXPECT_EQ(raised, c.expected);
  EXPECT_EQ(readFile("IN.TXT"), text);
  for (const std::string& entry : entriesOf("."))
    EXPECT_TRUE(entry == "IN.TXT" || entry == "OUT.ANS" || entry == "OUT.TXT") << entry;
}

INSTANTIATE_TEST_SUITE_P(
    Platform, FaultErrors,
    ::testing::Values(
        FaultCase{"ShortOutputWrite", false, Call::kWrite, "/OUT.ANS", 2, 0, errors::kDiskFull},
        FaultCase{"OutputDiskFull", false, Call::kWrite, "/OUT.ANS", 2, ENOSPC, errors::kDiskFull},
        FaultCase{"OutputQuota", false, Call::kWrite, "/OUT.ANS", 1, EDQUOT, errors::kDiskFull},
        FaultCase{"OutputIoError", false, Call::kWrite, "/OUT.ANS", 1, EIO, errors::kDeviceIoError},
        FaultCase{"InputIoError", false, Call::kRead, "/IN.TXT", 2, EIO, errors::kDiskMediaError},
        FaultCase{"InputRefused", false, Call::kRead, "/IN.TXT", 1, EACCES,
                  errors::kPathFileAccessError},
        FaultCase{"OutputCloseIoError", false, Call::kClose, "/OUT.ANS", 1, EIO,
                  errors::kDeviceIoError},
        FaultCase{"OutputCloseDiskFull", false, Call::kClose, "/OUT.ANS", 1, ENOSPC,
                  errors::kDiskFull},
        FaultCase{"ShortTemporaryWrite", true, Call::kWrite, ".tmp", 2, 0, errors::kDiskFull},
        FaultCase{"TemporaryDiskFull", true, Call::kWrite, ".tmp", 1, ENOSPC, errors::kDiskFull},
        FaultCase{"TemporaryReadError", true, Call::kRead, ".tmp", 2, EIO, errors::kDiskMediaError},
        FaultCase{"TemporaryCloseError", true, Call::kClose, ".tmp", 1, EIO,
                  errors::kDeviceIoError},
        FaultCase{"StrippedOutputDiskFull", true, Call::kWrite, "/OUT.TXT", 2, ENOSPC,
                  errors::kDiskFull}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kroma::testing_support
