/*
 * Exercises TextFiles on what is not an ordinary named file: the temporary file, screen and
 * console, ports and printers, and the keyboard. A FakeFileSystem passed to TextFiles can refuse a
 * call, run a hook before it or lead a device path to a file of the test directory, while
 * RecordingConsole keeps what would reach the screen. Both are handed over by pointer, so a test
 * declares them before the TextFiles that uses them and they outlive it. A temporary file goes
 * through openTemporary, writeLine and readBack, in that order, before its lines are read.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "file_test_support.h"
#include "files/file_system.h"
#include "files/line_buffer.h"
#include "files/text_files.h"
#include "read_lines.h"
#include "support/fake_file_system.h"
#include "support/open_files.h"

namespace kroma {
namespace {

using testing_support::bytes;
using testing_support::errorOf;
using testing_support::FakeFileSystem;
using testing_support::FileCall;
using testing_support::InTempDirectory;
using testing_support::isOpen;
using testing_support::nextLineOf;
using testing_support::NotedCall;
using testing_support::readAllLines;
using testing_support::readFile;
using testing_support::StandardInputFrom;
using testing_support::writeFile;

constexpr std::size_t kBlock = kroma::kFileBufferSize;

class DeviceAndTemporaryTest : public InTempDirectory {};

// ----- the temporary file -----

// Makes the fake plant a file (or a link) under the first exclusive name asked for, as another
// process racing for the same name would, and make no unnamed files, so the temporary file is
// named. `planted` is that name.
void plantOnFirstExclusiveOpen(FakeFileSystem& fileSystem, bool plantLink, std::string& planted) {
  fileSystem.refuse(FileCall::kOpenUnnamedFile, EOPNOTSUPP);
  // The hook holds `planted` by reference, so the caller's string has to live as long as the fake
  // makes calls.
  fileSystem.beforeEachCall = [plantLink, &planted](const NotedCall& call) {
    // A filled `planted` doubles as the sign that the hook has done its work. The next exclusive
    // name is then left free, so a second attempt can succeed; planting under every name would
    // leave none to use.
    if (call.call != FileCall::kOpen || !(call.flags & O_EXCL) || !planted.empty()) return;
    planted = call.path;
    if (plantLink) {
      EXPECT_EQ(symlink("victim", planted.c_str()), 0);
    } else {
      writeFile(planted, "another run's bytes");
    }
  };
}

TEST_F(DeviceAndTemporaryTest, TheTemporaryFileNeverTakesOverAnExistingName) {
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
    // Shows that the hook ran. Without it the checks below could pass with no name ever contested.
    ASSERT_FALSE(planted.empty());
    // An open that followed the planted link would have put "mine" into this file.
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
    // Removes the link itself, not the file it leads to, so the next round again starts with
    // "victim" alone.
    ASSERT_EQ(unlink(planted.c_str()), 0);
  }
}

TEST_F(DeviceAndTemporaryTest, OpenTemporaryChecksItsNumber) {
  TextFiles files;
  EXPECT_EQ(errorOf([&] { files.openTemporary(0); }), errors::kBadFileNameOrNumber);
  files.openTemporary(2);
  EXPECT_EQ(errorOf([&] { files.openTemporary(2); }), errors::kFileAlreadyOpen);
}

// ----- devices -----

class RecordingConsole : public ConsoleDevice {
 public:
  // One entry for each call, so a test sees how the bytes were divided as well as what they were.
  void showOnScreen(std::string_view bytes) override { screen.emplace_back(bytes); }
  bool writeRawOutput(std::string_view bytes) override {
    console.emplace_back(bytes);
    return true;
  }
  std::vector<std::string> screen;
  std::vector<std::string> console;
};

TEST_F(DeviceAndTemporaryTest, ScreenAndConsoleGetEachLineWithCrLfAsItIsWritten) {
  RecordingConsole console;
  TextFiles files(&console);
  files.openOutput("SCRN:", 2);
  files.openOutput("Cons:", 3);
  files.writeLine(2, "on screen");
  files.writeLine(3, "raw");
  EXPECT_EQ(console.screen, (std::vector<std::string>{"on screen\r\n"}));
  EXPECT_EQ(console.console, (std::vector<std::string>{"raw\r\n"}));
  // With its CR LF the line has kBlock + 3 bytes. It arrives in two calls, kBlock bytes and then
  // "s\r\n", which with the earlier line makes three entries.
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

TEST_F(DeviceAndTemporaryTest, SerialPortsAndPrintersOpenTheirDeviceFiles) {
  FakeFileSystem fileSystem;
  serveDevicesFromFiles(fileSystem);
  writeFile("device-ttyS1", "from the port\r\n");
  TextFiles files(nullptr, &fileSystem);
  files.openOutput("LPT1:", 2);
  files.openOutput("lpt3:", 3);
  files.openOutput("COM1:9600,N,8,1", 4);
  files.openInput("com2:", 5);
  // Printer n is /dev/lp(n-1) and port n is /dev/ttyS(n-1), so LPT3 gives lp2. The settings after
  // "COM1:" do not change the path.
  EXPECT_EQ(fileSystem.paths(FileCall::kOpen, "/dev/"),
            (std::vector<std::string>{"/dev/lp0", "/dev/lp2", "/dev/ttyS0", "/dev/ttyS1"}));
  EXPECT_EQ(nextLineOf(files, 5), "from the port");
  files.writeLine(2, "to the printer");
  // A port is held by one number at a time whatever the direction: COM1 is open as an output and
  // refused as an input, COM2 the other way round.
  EXPECT_EQ(errorOf([&] { files.openInput("COM1:", 6); }), errors::kFileAlreadyOpen);
  EXPECT_EQ(errorOf([&] { files.openOutput("COM2:", 7); }), errors::kFileAlreadyOpen);
  files.closeFiles({});
  EXPECT_EQ(readFile("device-lp0"), "to the printer\r\n");
  files.openOutput("COM2:", 7);  // free again once closed
}

TEST_F(DeviceAndTemporaryTest, AMissingDeviceIsUnavailable) {
  FakeFileSystem fileSystem;
  serveDevicesFromFiles(fileSystem);
  fileSystem.refuse(FileCall::kOpen, ENOENT).onPath("/dev/lp1");
  TextFiles files(nullptr, &fileSystem);
  // LPT2 leads to /dev/lp1. The same ENOENT on an ordinary name would mean a missing file, but for
  // a device it has an error of its own.
  EXPECT_EQ(errorOf([&] { files.openOutput("LPT2:", 2); }), errors::kDeviceUnavailable);
  EXPECT_FALSE(isOpen(files, 2));
}

TEST_F(DeviceAndTemporaryTest, TheKeyboardReadsStandardInputToItsEnd) {
  writeFile("typed", "first\r\nsecond\r\n");
  StandardInputFrom input("typed");
  TextFiles files;
  files.openInput("KYBD:", 1);
  EXPECT_EQ(readAllLines(files, 1), (std::vector<Text>{"first", "second"}));
  EXPECT_EQ(nextLineOf(files, 1), std::nullopt);
  files.closeFiles({1});
  // F_GETFD fails with -1 on a closed descriptor, so any other result shows that closing number 1
  // left descriptor 0 alone.
  EXPECT_NE(fcntl(STDIN_FILENO, F_GETFD), -1);  // standard input stays open
}

TEST_F(DeviceAndTemporaryTest, AnOutputIsNeverTheFileStandardInputReads) {
  writeFile("typed", "keep me\r\n");
  StandardInputFrom input("typed");
  TextFiles files;
  files.openInput("KYBD:", 1);
  // Number 1 was opened as a device, without the name "typed", so only the file behind descriptor
  // 0 can reveal the clash.
  EXPECT_EQ(errorOf([&] { files.openOutput("TYPED", 2); }), errors::kFileAlreadyOpen);
  EXPECT_EQ(readFile("typed"), "keep me\r\n");
}

}  // namespace
}  // namespace kroma
