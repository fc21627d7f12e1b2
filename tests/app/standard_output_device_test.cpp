// Standard output as a file: CONS: bytes that standard output does not take are a failed write
// (error 61, 57 for EIO; a closed pipe ends the run as SIGPIPE would), and a standard output that
// is the run's input or its output file is refused before anything is written there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "base/signals.h"
#include "console/console.h"
#include "files/file_test_support.h"
#include "files/text_files.h"
#include "support/open_files.h"

namespace kroma {
namespace {

using testing_support::errorOf;
using testing_support::InTempDirectory;
using testing_support::isOpen;
using testing_support::readFile;
using testing_support::writeFile;

// ----- CONS: writes -----

// A console whose standard output refuses every raw write with one errno.
class RefusingConsole : public ConsoleDevice {
 public:
  explicit RefusingConsole(int error) : error_(error) {}
  void showOnScreen(std::string_view) override {}
  bool writeToConsole(std::string_view) override {
    errno = error_;
    return false;
  }

 private:
  int error_;
};

struct ConsoleFault {
  const char* label;
  int platformError;
  int expected;  // 0: the run ends as SIGPIPE would
};

void PrintTo(const ConsoleFault& c, std::ostream* out) {
  *out << c.label;
}

class ConsoleWriteFaults : public testing::TestWithParam<ConsoleFault> {};

TEST_P(ConsoleWriteFaults, EndTheWriteLikeAFileWrite) {
  RefusingConsole console(GetParam().platformError);
  TextFiles files(&console);
  files.openOutput("CONS:", 2);
  int raised = 0;
  int signal = 0;
  try {
    files.writeLine(2, "raw line");
  } catch (const KromaError& error) {
    raised = error.number();
  } catch (const SignalExit& exit) {
    signal = exit.signal;
  }
  EXPECT_EQ(raised, GetParam().expected);
  EXPECT_EQ(signal, GetParam().expected == 0 ? SIGPIPE : 0);
  EXPECT_FALSE(isOpen(files, 2));
}

INSTANTIATE_TEST_SUITE_P(Errors, ConsoleWriteFaults,
                         testing::Values(ConsoleFault{"FullDevice", ENOSPC, errors::kDiskFull},
                                         ConsoleFault{"OverQuota", EDQUOT, errors::kDiskFull},
                                         ConsoleFault{"FileTooLarge", EFBIG, errors::kDiskFull},
                                         ConsoleFault{"InputOutput", EIO, errors::kDeviceIoError},
                                         ConsoleFault{"NoReader", EPIPE, 0}),
                         [](const testing::TestParamInfo<ConsoleFault>& info) {
                           return std::string(info.param.label);
                         });

// The descriptor sink reports what it could not write only when asked to.
TEST(FdSinkTest, ACheckedWriteReportsAFullDeviceAndAClosedPipe) {
  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  FdSink fullSink(full);
  errno = 0;
  EXPECT_FALSE(fullSink.writeChecked("bytes"));
  EXPECT_EQ(errno, ENOSPC);
  fullSink.write("dropped without a word");
  ::close(full);

  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ::close(ends[0]);
  auto previous = std::signal(SIGPIPE, SIG_IGN);
  FdSink pipeSink(ends[1]);
  EXPECT_FALSE(pipeSink.writeChecked("bytes"));
  EXPECT_EQ(errno, EPIPE);
  std::signal(SIGPIPE, previous);
  ::close(ends[1]);

  ASSERT_EQ(pipe(ends), 0);
  FdSink working(ends[1]);
  EXPECT_TRUE(working.writeChecked("bytes"));
  char read[8] = {};
  EXPECT_EQ(::read(ends[0], read, sizeof read), 5);
  ::close(ends[0]);
  ::close(ends[1]);
}

// ----- a standard output that is a file of the run -----

// Puts a file (opened with `flags`) in place of descriptor `fd` for the life of the object.
class DescriptorOnFile {
 public:
  DescriptorOnFile(int fd, const std::string& path, int flags) : fd_(fd) {
    std::cout.flush();
    std::fflush(stdout);
    saved_ = dup(fd);
    const int opened = ::open(path.c_str(), flags, 0644);
    EXPECT_GE(opened, 0) << path;
    dup2(opened, fd);
    ::close(opened);
  }
  ~DescriptorOnFile() {
    dup2(saved_, fd_);
    ::close(saved_);
  }
  DescriptorOnFile(const DescriptorOnFile&) = delete;
  DescriptorOnFile& operator=(const DescriptorOnFile&) = delete;

 private:
  int fd_;
  int saved_;
};

struct StandardOutputCase {
  const char* label;
  const char* input;
  const char* output;
  /// The file standard output appends to.
  const char* standardOutput;
  /// The number of the file refused, 0 when nothing is.
  int refused;
};

void PrintTo(const StandardOutputCase& c, std::ostream* out) {
  *out << c.label;
}

class StandardOutputApart : public InTempDirectory,
                            public testing::WithParamInterface<StandardOutputCase> {};

TEST_P(StandardOutputApart, IsRequiredOfTheInputAndTheExistingOutput) {
  const StandardOutputCase& c = GetParam();
  writeFile("in", "input line\r\n");
  writeFile("out", "old output\r\n");
  writeFile("log", "");
  ASSERT_EQ(symlink("out", "link"), 0);
  constexpr int kOutputNumber = 3;
  TextFiles files;
  std::optional<KromaError> refusal;
  {
    DescriptorOnFile input(STDIN_FILENO, "in", O_RDONLY);
    DescriptorOnFile output(STDOUT_FILENO, c.standardOutput, O_WRONLY | O_APPEND);
    try {
      files.openInput(c.input, 1);
      files.requireStandardOutputApart(1, c.output, kOutputNumber);
    } catch (const KromaError& error) {
      refusal = error;
    }
  }
  if (c.refused == 0) {
    EXPECT_FALSE(refusal) << refusal->number();
    return;
  }
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->number(), errors::kFileAlreadyOpen);
  EXPECT_EQ(refusal->context().fileNumber, c.refused == 1 ? 1 : kOutputNumber);
  EXPECT_EQ(refusal->context().step, FileStep::kOpen);
  EXPECT_TRUE(refusal->context().standardOutput);
  EXPECT_EQ(readFile("in"), "input line\r\n");
  EXPECT_EQ(readFile("out"), "old output\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StandardOutputApart,
    testing::Values(StandardOutputCase{"OnTheInput", "in", "new", "in", 1},
                    StandardOutputCase{"OnTheInputReadAsStandardInput", "KYBD:", "new", "in", 1},
                    StandardOutputCase{"OnTheOutput", "in", "out", "out", 3},
                    StandardOutputCase{"OnTheOutputThroughALink", "in", "link", "out", 3},
                    StandardOutputCase{"OnTheOutputWhichIsAlsoTheInput", "out", "out", "out", 1},
                    StandardOutputCase{"OnAnotherFile", "in", "out", "log", 0},
                    StandardOutputCase{"OnAnotherFileWithADeviceOutput", "in", "SCRN:", "log", 0},
                    StandardOutputCase{"OnAnotherFileWithABadOutputName", "in", "b\"d", "log", 0},
                    StandardOutputCase{"OnADevice", "in", "out", "/dev/null", 0}),
    [](const testing::TestParamInfo<StandardOutputCase>& info) {
      return std::string(info.param.label);
    });

}  // namespace
}  // namespace kroma
