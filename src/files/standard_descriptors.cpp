#include "files/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

namespace kroma {
namespace {

// One bit per standard descriptor that was closed at the start.
unsigned gClosedAtStart = 0;

}  // namespace

void keepStandardDescriptorsTaken(FileAccess& fileSystem) {
  gClosedAtStart = 0;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fileSystem.isOpenDescriptor(fd)) continue;
    gClosedAtStart |= 1u << fd;
    int opened = fileSystem.open("/dev/null", O_RDWR, 0);
    if (opened >= 0 && opened != fd) fileSystem.close(opened);  // fd was taken meanwhile
  }
}

bool wasClosedAtStart(int fd) {
  return fd >= STDIN_FILENO && fd <= STDERR_FILENO && (gClosedAtStart & (1u << fd)) != 0;
}

}  // namespace kroma
