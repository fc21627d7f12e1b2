// The wait notice: given right before a read of an input that would wait (nothing ready on a pipe
// or a terminal) and before the open of a FIFO, never for a regular file, whose reads and opens
// cost no more for it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "file_test_support.h"
#include "files/text_files.h"
#include "read_lines.h"
#include "support/fake_file_system.h"

namespace kroma {
namespace {

using testing_support::FakeFileSystem;
using testing_support::FileCall;
using testing_support::InTempDirectory;
using testing_support::NotedCall;
using testing_support::StandardInputFrom;
using testing_support::writeFile;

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

void readToTheEnd(TextFiles& files, int number) {
  testing_support::readAllLines(files, number);
}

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

}  // namespace
}  // namespace kroma
