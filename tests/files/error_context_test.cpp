// What an error of the text files says about itself, so that it can be named to the user: the
// file number, the step (open, read, write, close), the line being read, and a line too long.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "file_test_support.h"
#include "files/file_system.h"
#include "files/line_buffer.h"
#include "files/text_files.h"
#include "read_lines.h"
#include "support/fake_file_system.h"

namespace kroma {
namespace {

using testing_support::FakeFileSystem;
using testing_support::FileCall;
using testing_support::InTempDirectory;
using testing_support::nextLineOf;
using testing_support::writeFile;

// Each case runs a short sequence of TextFiles calls meant to end in one KromaError, and the test
// compares that error's number and context with the expected values. The table at the end supplies
// the calls as lambdas, which receive both the TextFiles and the fake file system beneath it, so a
// case can plan a failing system call before or between its steps. The input files are laid out
// around kBlock, so that a failure of the second read falls at a known place in a known line.
constexpr std::size_t kBlock = kroma::kFileBufferSize;

// Makes standard input and output pipes that never have data ready, and every write to standard
// output fail with EIO.
void pipeFailingStandardStreams(FakeFileSystem& fileSystem) {
  fileSystem.pipeStandardInput({});
  fileSystem.pipeStandardOutput();
  // Limited to the one descriptor, so outputs opened by name are still written and the /dev/full
  // cases get their error from the device itself.
  fileSystem.refuse(FileCall::kWrite, EIO).onDescriptor(STDOUT_FILENO);
}

// Number 0 stands for no error raised. Every case expects a nonzero number, so an action that
// wrongly succeeds fails the comparison.
struct Raised {
  int number = 0;
  ErrorContext context;
};

// Catches KromaError alone; any other exception leaves this function and fails the test.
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

// Stops when no line is left, not at an empty line. In the cases that use it, the error thrown by
// nextLineOf is what ends the loop.
void readToTheEnd(TextFiles& files, int number) {
  while (nextLineOf(files, number)) {
  }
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

// One row of the table: the calls to make and the error they must raise. A lineNumber of 0 means
// that the error belongs to no line being read, as with opens, writes and closes.
struct ContextCase {
  const char* label;
  std::function<void(TextFiles&, FakeFileSystem&)> action;
  int error;
  int fileNumber;
  FileStep step;
  std::int64_t lineNumber;
  bool lineTooLong;
};

// GoogleTest finds this through the argument's namespace and prints the label instead of the raw
// bytes of the struct.
void PrintTo(const ContextCase& c, std::ostream* out) {
  *out << c.label;
}

// InTempDirectory already is a test fixture, so only the parameter interface is added;
// TestWithParam would bring in a second testing::Test base.
class ErrorContexts : public InTempDirectory, public testing::WithParamInterface<ContextCase> {};

TEST_P(ErrorContexts, NameTheFileTheStepAndTheLine) {
  makeFiles();
  FakeFileSystem fileSystem;
  pipeFailingStandardStreams(fileSystem);
  // Declared after the fake it points to, so it is destroyed first.
  TextFiles files(nullptr, &fileSystem);
  const ContextCase& c = GetParam();
  const Raised raised = raisedBy([&] { c.action(files, fileSystem); });
  EXPECT_EQ(raised.number, c.error);
  EXPECT_EQ(raised.context.fileNumber, c.fileNumber);
  EXPECT_EQ(raised.context.step, c.step);
  EXPECT_EQ(raised.context.lineNumber, c.lineNumber);
  EXPECT_EQ(raised.context.lineTooLong, c.lineTooLong);
  // The same for every case, hence no field for it in ContextCase.
  EXPECT_EQ(raised.context.word, 0);
}

using Files = TextFiles&;
using System = FakeFileSystem&;
// These short names are steps, not system calls: the calls a case refuses must be spelled
// FileCall::kRead and so on.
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
                      // The names differ only in case, yet count as the same file. The error
                      // carries number 2, the file being opened, not number 1, which holds the
                      // name.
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
                      // Error 5 is also the number for an input line too long, so lineTooLong must
                      // stay false here to tell the two apart.
                      f.lineOutput(2).endLineIn(kBlock);
                    },
                    5, 2, kWrite, 0, false},
        ContextCase{"DiskFullWhileWriting",
                    [](Files f, System) {
                      f.openOutput("/dev/full", 2);
                      // With its CR LF the line is longer than a block, so writeLine itself has to
                      // write and meets the full device.
                      f.writeLine(2, std::string(kBlock, 'f'));
                    },
                    61, 2, kWrite, 0, false},
        ContextCase{"DiskFullWritingTheLastBlockAtClose",
                    [](Files f, System) {
                      f.openOutput("/dev/full", 2);
                      // One byte and its line end stay in the buffer, so the failure comes only
                      // from closeFiles. The step is still kWrite, because writing the last block
                      // fails, not the close.
                      f.writeLine(2, "f");
                      f.closeFiles({2});
                    },
                    61, 2, kWrite, 0, false},
        ContextCase{"CloseFails",
                    [](Files f, System s) {
                      f.openOutput("out", 2);
                      // Nothing was written to this output, so no write can fail first and the
                      // step is kClose.
                      s.refuse(FileCall::kClose, EIO);
                      f.closeFiles({});
                    },
                    57, 2, kClose, 0, false},
        // Written out before a read of standard input would wait: the error is the output's.
        ContextCase{"StandardOutputFailsWhileReadingWaits",
                    [](Files f, System) {
                      f.openInput("in.txt", 1);
                      f.openOutput("-", 2);
                      // Too short to fill a block, so this call succeeds and EIO appears only
                      // inside nextLineOf below. The context then names output 2 and kWrite,
                      // although file 3 was being read.
                      f.writeLine(2, "x");
                      f.openInput("-", 3);
                      nextLineOf(f, 3);
                    },
                    57, 2, kWrite, 0, false}),
    [](const testing::TestParamInfo<ContextCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace kroma
