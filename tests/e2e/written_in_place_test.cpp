// Outputs that a run writes into as it goes, block by block, rather than replacing: a FIFO, and
// an existing file in a directory that lets no new file be made. What they end up holding is
// what a new output gets, byte for byte, for inputs whose lines cross the block edges, in both
// runs: the size of the blocks shows nowhere in the result.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "files/line_buffer.h"
#include "support/child_process.h"
#include "support/scratch_files.h"

namespace kroma {
namespace {

using testing_support::permissionBitsApply;
using testing_support::ProcessSetup;
using testing_support::readFile;
using testing_support::runKroma;
using testing_support::TempDir;
using testing_support::writeFile;

// Lines of every length from 0 to 3000 bytes, some with colour codes, over several blocks.
std::string blockEdgeInput() {
  std::string text;
  for (std::size_t i = 0; text.size() < 3 * kFileBufferSize + 1000; ++i) {
    std::string line(i * 37 % 3001, static_cast<char>('a' + i % 26));
    if (i % 3 == 0 && line.size() > 20) line.replace(10, 0, "\x1b[1;32;40m");
    text += line + "\r\n";
  }
  return text;
}

std::vector<std::string> runOf(bool strip, const std::string& in, const std::string& out) {
  if (strip) return {in, out, "S"};
  return {in, out, "1", "11", "1", "15", "10", "16", "27", "14"};
}

class WrittenInPlace : public testing::TestWithParam<bool> {};

TEST_P(WrittenInPlace, AFifoGetsWhatANewOutputGets) {
  TempDir dir;
  writeFile(dir / "in.txt", blockEdgeInput());
  ASSERT_EQ(runKroma(dir.path(), runOf(GetParam(), "in.txt", "new.out")).status, 0);
  const std::string fifo = (dir / "out.fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] {
    const int fd = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char block[4096];
    for (ssize_t count; (count = read(fd, block, sizeof block)) > 0;)
      received.append(block, static_cast<std::size_t>(count));
    close(fd);
  });
  const int status = runKroma(dir.path(), runOf(GetParam(), "in.txt", "out.fifo")).status;
  reader.join();
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(received == readFile(dir / "new.out"));
}

TEST_P(WrittenInPlace, AFileInADirectoryThatTakesNoNewFileGetsWhatANewOutputGets) {
  TempDir dir;
  writeFile(dir / "in.txt", blockEdgeInput());
  ASSERT_EQ(runKroma(dir.path(), runOf(GetParam(), "in.txt", "new.out")).status, 0);
  std::filesystem::create_directory(dir / "shut");
  writeFile(dir / "shut" / "out", std::string(5 * kFileBufferSize, 'o'));  // longer than the result
  chmod((dir / "shut" / "out").c_str(), 0666);
  chmod((dir / "shut").c_str(), 0555);
  writeFile(dir / "secret", "");
  chmod((dir / "secret").c_str(), 0);
  if (!permissionBitsApply(dir.path(), "secret")) GTEST_SKIP() << "permission bits do not apply";
  ProcessSetup setup;
  setup.permissionBitsBind = true;
  setup.captureError = true;
  const auto run = runKroma(dir.path(), runOf(GetParam(), "in.txt", "shut/out"), setup);
  chmod((dir / "shut").c_str(), 0755);
  EXPECT_EQ(run.status, 0) << run.error;
  EXPECT_TRUE(readFile(dir / "shut" / "out") == readFile(dir / "new.out"));
}

INSTANTIATE_TEST_SUITE_P(Runs, WrittenInPlace, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Strip" : "Colorize");
                         });

}  // namespace
}  // namespace kroma
