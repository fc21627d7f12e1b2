// The devices a file name can name, each opened as the device it is. The name "-": standard
// input as an input (as KYBD:), standard output as an output written like a file (in blocks,
// never closed, its failures raised), written out before a read of an input that would wait, and
// ending the run as SIGPIPE would when nobody reads it any more. SCRN: and CONS: get each line
// as it is written, the serial ports and printers open their device files, and CONS: bytes that
// standard output does not take are a failed write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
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

using testing_support::errorOf;
using testing_support::FakeFileSystem;
using testing_support::FileCall;
using testing_support::InTempDirectory;
using testing_support::isOpen;
using testing_support::nextLineOf;
using testing_support::NotedCall;
using testing_support::pumpAllLines;
using testing_support::readAllLines;
using testing_support::readFile;
using testing_support::StandardDescriptor;
using testing_support::StandardInputFrom;
using testing_support::StandardOutputTo;
using testing_support::writeFile;

constexpr std::size_t kBlock = kroma::kFileBufferSize;

// Copies every line of input 1 to output 2 through the line pump, as a colorize run does with its
// lines.
void copyLines(TextFiles& files) {
  pumpAllLines(files, 1, 2, false);
}

// The shared fake with standard input and output as pipes would be: standard input gives the
// planned chunks one read at a time, standard output is kept, and both are neither regular files
// nor ready to read unless set so. `writtenAtEachRead` gets what standard output held at each
// read of standard input.
void pipeStandardStreams(FakeFileSystem& streams, std::vector<std::string> chunks,
                         std::vector<std::string>* writtenAtEachRead = nullptr) {
  streams.pipeStandardInput(std::move(chunks));
  streams.pipeStandardOutput();
  if (writtenAtEachRead == nullptr) return;
  streams.beforeEachCall = [&streams, writtenAtEachRead](const NotedCall& call) {
    if (call.call == FileCall::kRead && call.fd == STDIN_FILENO)
      writtenAtEachRead->push_back(streams.standardOutput());
  };
}

class StandardStreams : public InTempDirectory {};

TEST_F(StandardStreams, InputDashReadsStandardInputAsTheKeyboardDoes) {
  writeFile("typed", "first\r\nsecond\r\n");
  StandardInputFrom input("typed");
  TextFiles files;
  files.openInput("-", 1);
  files.openInput("KYBD:", 2);
  EXPECT_EQ(readAllLines(files, 1), (std::vector<Text>{"first", "second"}));
  EXPECT_EQ(nextLineOf(files, 2), std::nullopt);  // the same standard input, read to its end
  files.closeFiles({});
  EXPECT_NE(fcntl(STDIN_FILENO, F_GETFD), -1);  // standard input stays open
}

TEST_F(StandardStreams, AFileNamedDashIsNamedWithItsDirectory) {
  writeFile("-", "a file\r\n");
  TextFiles files;
  files.openInput("./-", 1);
  files.openOutput("./-out", 2, "./-out");
  EXPECT_EQ(readAllLines(files, 1), (std::vector<Text>{"a file"}));
  files.closeFiles({});
  EXPECT_EQ(readFile("-out"), "");
}

TEST_F(StandardStreams, OutputDashIsWrittenInBlocksAndNeverClosed) {
  FakeFileSystem streams;
  pipeStandardStreams(streams, {});
  TextFiles files(nullptr, &streams);
  files.openOutput("-", 2);
  const std::string line(1000, 'o');
  std::string expected;
  for (std::size_t i = 0; i < 5 * kBlock / 2 / (line.size() + 2); ++i) {
    files.writeLine(2, line);
    expected += line + "\r\n";
  }
  EXPECT_EQ(streams.sizes(FileCall::kWrite, STDOUT_FILENO),
            (std::vector<std::size_t>{kBlock, kBlock}));
  files.closeFiles({2});
  EXPECT_EQ(streams.standardOutput(), expected);
  EXPECT_EQ(streams.count(FileCall::kWrite, STDOUT_FILENO), 3u);
  EXPECT_EQ(streams.count(FileCall::kClose), 0u);
  EXPECT_FALSE(isOpen(files, 2));
}

// Each read of standard input that would wait comes after what was written so far has gone out.
TEST_F(StandardStreams, OutputDashIsWrittenOutBeforeAReadWaits) {
  FakeFileSystem streams;
  std::vector<std::string> writtenAtEachRead;
  pipeStandardStreams(streams, {"one\ntwo\n", "thr", "ee\n", "four\n"}, &writtenAtEachRead);
  TextFiles files(nullptr, &streams);
  files.setLineMode(LineMode::kLf);
  files.openInput("-", 1);
  files.openOutput("-", 2);
  copyLines(files);
  EXPECT_EQ(writtenAtEachRead,
            (std::vector<std::string>{"", "one\ntwo\n", "one\ntwo\n", "one\ntwo\nthree\n",
                                      "one\ntwo\nthree\nfour\n"}));
  files.closeFiles({});
  EXPECT_EQ(streams.standardOutput(), "one\ntwo\nthree\nfour\n");
}

TEST_F(StandardStreams, OutputDashWaitsForFullBlocksWhileInputIsReady) {
  FakeFileSystem streams;
  std::vector<std::string> writtenAtEachRead;
  pipeStandardStreams(streams, {"one\n", "two\n"}, &writtenAtEachRead);
  streams.setPipesReady(true);
  TextFiles files(nullptr, &streams);
  files.setLineMode(LineMode::kLf);
  files.openInput("-", 1);
  files.openOutput("-", 2);
  copyLines(files);
  EXPECT_EQ(writtenAtEachRead, (std::vector<std::string>{"", "", ""}));
  EXPECT_NE(streams.count(FileCall::kReadWouldWait), 0u);
  files.closeFiles({});
  EXPECT_EQ(streams.standardOutput(), "one\ntwo\n");
}

// A regular file never waits: it is not polled, and standard output goes out in full blocks.
TEST_F(StandardStreams, AFileInputIsNeverPolled) {
  writeFile("in", "one\ntwo\n");
  FakeFileSystem streams;
  pipeStandardStreams(streams, {});
  TextFiles files(nullptr, &streams);
  files.openInput("in", 1);
  files.openOutput("-", 2);
  copyLines(files);
  EXPECT_EQ(streams.count(FileCall::kReadWouldWait), 0u);
  EXPECT_TRUE(streams.standardOutput().empty());
}

// Real pipes on both sides, as in `tail -f log | kroma --lf - - ...`: a line written into the
// input comes out of the output while the input is still open.
TEST_F(StandardStreams, EachLineFromAPipeComesOutAtOnce) {
  int input[2];
  int output[2];
  ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
  std::string arrived;
  {
    StandardDescriptor standardInput(STDIN_FILENO, input[0]);
    StandardDescriptor standardOutput(STDOUT_FILENO, output[1]);
    std::thread run([] {
      TextFiles files;
      files.setLineMode(LineMode::kLf);
      files.openInput("-", 1);
      files.openOutput("-", 2);
      copyLines(files);
      files.closeFiles({});
    });
    EXPECT_EQ(::write(input[1], "first line\n", 11), 11);
    pollfd ready{.fd = output[0], .events = POLLIN, .revents = 0};
    if (::poll(&ready, 1, 10000) == 1) {  // a guard against hanging, not a timing
      char buffer[64];
      const ssize_t count = ::read(output[0], buffer, sizeof buffer);
      if (count > 0) arrived.assign(buffer, static_cast<std::size_t>(count));
    }
    ::close(input[1]);
    run.join();
  }
  ::close(output[0]);
  EXPECT_EQ(arrived, "first line\n");
}

// Nobody reads standard output any more: the run ends as SIGPIPE would end it.
TEST_F(StandardStreams, AClosedPipeOnOutputDashEndsTheRunLikeSigpipe) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  ::close(ends[0]);
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  int endedBy = 0;
  bool stillOpen = true;
  {
    StandardDescriptor standardOutput(STDOUT_FILENO, ends[1]);
    TextFiles files;
    files.openOutput("-", 2);
    try {
      files.writeLine(2, std::string(kBlock, 'p'));
    } catch (const SignalExit& exit) {
      endedBy = exit.signal;
    }
    stillOpen = isOpen(files, 2);
  }
  sigaction(SIGPIPE, &previous, nullptr);
  EXPECT_EQ(endedBy, SIGPIPE);
  EXPECT_FALSE(stillOpen);
}

TEST_F(StandardStreams, AFullOutputDashIsDiskFullAndStandardOutputStaysOpen) {
  int error = 0;
  bool stillOpen = true;
  {
    StandardDescriptor standardOutput(STDOUT_FILENO, ::open("/dev/full", O_WRONLY | O_CLOEXEC));
    TextFiles files;
    files.openOutput("-", 2);
    error = errorOf([&] { files.writeLine(2, std::string(kBlock, 'f')); });
    stillOpen = isOpen(files, 2);
  }
  EXPECT_EQ(error, errors::kDiskFull);
  EXPECT_FALSE(stillOpen);
  EXPECT_NE(fcntl(STDOUT_FILENO, F_GETFD), -1);
}

TEST_F(StandardStreams, AnInputOutputErrorOnOutputDashIsDeviceIoError) {
  FakeFileSystem streams;
  pipeStandardStreams(streams, {});
  streams.refuse(FileCall::kWrite, EIO).onDescriptor(STDOUT_FILENO);
  TextFiles files(nullptr, &streams);
  files.openOutput("-", 2);
  files.writeLine(2, "x");
  EXPECT_EQ(errorOf([&] { files.closeFiles({2}); }), errors::kDeviceIoError);
}

TEST_F(StandardStreams, OutputDashIsRefusedWhereItWouldWriteIntoTheInput) {
  writeFile("in.txt", "input line\r\n");
  TextFiles files;
  files.openInput("in.txt", 1);
  {
    StandardOutputTo standardOutput("in.txt");
    EXPECT_EQ(errorOf([&] { files.openOutput("-", 2); }), errors::kFileAlreadyOpen);
  }
  EXPECT_FALSE(isOpen(files, 2));
  files.closeFiles({});
  EXPECT_EQ(readFile("in.txt"), "input line\r\n");
}

TEST_F(StandardStreams, OutputDashIsOpenUnderOneNumberAtATime) {
  FakeFileSystem streams;
  pipeStandardStreams(streams, {});
  TextFiles files(nullptr, &streams);
  files.openOutput("-", 2);
  EXPECT_EQ(errorOf([&] { files.openOutput("-", 3); }), errors::kFileAlreadyOpen);
  files.closeFiles({2});
  files.openOutput("-", 3);
}

// ----- the devices -----

class Devices : public InTempDirectory {};

class RecordingConsole : public ConsoleDevice {
 public:
  void showOnScreen(std::string_view bytes) override { screen.emplace_back(bytes); }
  bool writeRawOutput(std::string_view bytes) override {
    console.emplace_back(bytes);
    return true;
  }
  std::vector<std::string> screen;
  std::vector<std::string> console;
};

TEST_F(Devices, ScreenAndConsoleGetEachLineWithCrLfAsItIsWritten) {
  RecordingConsole console;
  TextFiles files(&console);
  files.openOutput("SCRN:", 2);
  files.openOutput("Cons:", 3);
  files.writeLine(2, "on screen");
  files.writeLine(3, "raw");
  EXPECT_EQ(console.screen, (std::vector<std::string>{"on screen\r\n"}));
  EXPECT_EQ(console.console, (std::vector<std::string>{"raw\r\n"}));
  files.writeLine(2, std::string(kBlock + 1, 's'));
  files.closeFiles({});
  ASSERT_EQ(console.screen.size(), 3u);
  EXPECT_EQ(console.screen[1].size(), kBlock);
  EXPECT_EQ(console.screen[2], "s\r\n");
}

// Makes the fake serve the device files from ordinary files of the test directory.
void serveDevicesFromFiles(FakeFileSystem& fileSystem) {
  for (const char* device : {"lp0", "lp1", "lp2", "ttyS0", "ttyS1"})
    fileSystem.standIn(std::string("/dev/") + device, std::string("device-") + device);
}

TEST_F(Devices, SerialPortsAndPrintersOpenTheirDeviceFiles) {
  FakeFileSystem fileSystem;
  serveDevicesFromFiles(fileSystem);
  writeFile("device-ttyS1", "from the port\r\n");
  TextFiles files(nullptr, &fileSystem);
  files.openOutput("LPT1:", 2);
  files.openOutput("lpt3:", 3);
  files.openOutput("COM1:9600,N,8,1", 4);
  files.openInput("com2:", 5);
  EXPECT_EQ(fileSystem.paths(FileCall::kOpen, "/dev/"),
            (std::vector<std::string>{"/dev/lp0", "/dev/lp2", "/dev/ttyS0", "/dev/ttyS1"}));
  EXPECT_EQ(nextLineOf(files, 5), "from the port");
  files.writeLine(2, "to the printer");
  EXPECT_EQ(errorOf([&] { files.openInput("COM1:", 6); }), errors::kFileAlreadyOpen);
  EXPECT_EQ(errorOf([&] { files.openOutput("COM2:", 7); }), errors::kFileAlreadyOpen);
  files.closeFiles({});
  EXPECT_EQ(readFile("device-lp0"), "to the printer\r\n");
  files.openOutput("COM2:", 7);  // free again once closed
}

TEST_F(Devices, AMissingDeviceIsUnavailable) {
  FakeFileSystem fileSystem;
  serveDevicesFromFiles(fileSystem);
  fileSystem.refuse(FileCall::kOpen, ENOENT).onPath("/dev/lp1");
  TextFiles files(nullptr, &fileSystem);
  EXPECT_EQ(errorOf([&] { files.openOutput("LPT2:", 2); }), errors::kDeviceUnavailable);
  EXPECT_FALSE(isOpen(files, 2));
}

TEST_F(Devices, TheKeyboardReadsStandardInputToItsEnd) {
  writeFile("typed", "first\r\nsecond\r\n");
  StandardInputFrom input("typed");
  TextFiles files;
  files.openInput("KYBD:", 1);
  EXPECT_EQ(readAllLines(files, 1), (std::vector<Text>{"first", "second"}));
  EXPECT_EQ(nextLineOf(files, 1), std::nullopt);
  files.closeFiles({1});
  EXPECT_NE(fcntl(STDIN_FILENO, F_GETFD), -1);  // standard input stays open
}

TEST_F(Devices, AnOutputIsNeverTheFileStandardInputReads) {
  writeFile("typed", "keep me\r\n");
  StandardInputFrom input("typed");
  TextFiles files;
  files.openInput("KYBD:", 1);
  EXPECT_EQ(errorOf([&] { files.openOutput("TYPED", 2); }), errors::kFileAlreadyOpen);
  EXPECT_EQ(readFile("typed"), "keep me\r\n");
}

// ----- CONS: writes -----

// CONS: bytes that standard output does not take are a failed write (error 61, 57 for EIO; a
// closed pipe ends the run as SIGPIPE would).

// A console whose standard output refuses every raw write with one errno.
class RefusingConsole : public ConsoleDevice {
 public:
  explicit RefusingConsole(int error) : error_(error) {}
  void showOnScreen(std::string_view) override {}
  bool writeRawOutput(std::string_view) override {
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

}  // namespace
}  // namespace kroma
