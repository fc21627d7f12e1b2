/*
 * Runs the real file system object on descriptors and in a fresh directory, checking what it
 * reports and which files it creates.
 */
#include "files/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>

#include "file_test_support.h"

namespace kroma {
namespace {

using testing_support::InTempDirectory;
using testing_support::readFile;

class FileSystemTest : public InTempDirectory {};

TEST_F(FileSystemTest, TellsAnOpenDescriptorFromAClosedOne) {
  int fd = ::open(".", O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(systemFileSystem().isOpenDescriptor(fd));
  ::close(fd);
  // Nothing is opened in between, so the number cannot have been given out again.
  EXPECT_FALSE(systemFileSystem().isOpenDescriptor(fd));
}

// Each new file is a regular file of mode 0600 under a name of its own in the directory.
TEST_F(FileSystemTest, NewFilesArePrivateAndNeverShareAName) {
  std::set<std::string> paths;
  // The files stay in place, so each round must find a name not yet taken.
  for (int i = 0; i < 20; ++i) {
    std::string path;
    int fd = systemFileSystem().createNewFile(directory(), path);
    ASSERT_GE(fd, 0) << errno;
    ASSERT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
    // Searching back from position 0 tests the beginning of the path alone.
    EXPECT_EQ(path.rfind(directory() + "/", 0), 0u) << path;
    struct stat status {};
    // lstat does not follow links, so a symbolic link would fail the regular file check.
    ASSERT_EQ(::lstat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(readFile(path), "x");
    paths.insert(path);
  }
  EXPECT_EQ(paths.size(), 20u);
}

TEST_F(FileSystemTest, ANewFileInADirectoryThatIsNotThereFails) {
  std::string path;
  EXPECT_LT(systemFileSystem().createNewFile(directory() + "/none", path), 0);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace kroma
