#include "files/internal/devices.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/error.h"
#include "files/standard_descriptors.h"

namespace kroma {
namespace {

void openDeviceFile(OpenFile& file, FileAccess& fileSystem, const std::string& path) {
  bool input = file.direction == Direction::kInput;
  file.handle = openHandle(fileSystem, path, input ? O_RDONLY : O_WRONLY, 0);
  if (file.handle < 0) raiseError(openFailure(errno, file.direction, true));
  file.identity = statusOf(fileSystem, file.handle);
}

// A standard stream that was closed at the start stands on /dev/null: error 68, as a device that
// is not there.
void requireOpenAtStart(int fd) {
  if (wasClosedAtStart(fd)) raiseError(errors::kDeviceUnavailable);
}

}  // namespace

std::unique_ptr<OpenFile> openDevice(DeviceName name, Direction direction, FileAccess& fileSystem,
                                     bool haveConsole) {
  bool input = direction == Direction::kInput;
  auto file = std::make_unique<OpenFile>();
  file->direction = direction;
  file->isDevice = true;
  file->device = name.device;
  file->unit = name.unit;
  if (name.device == Device::kStandardStream && input) file->device = Device::kKeyboard;
  switch (file->device) {
    case Device::kKeyboard:
      if (!input) raiseError(errors::kBadFileMode);
      requireOpenAtStart(STDIN_FILENO);
      file->handle = STDIN_FILENO;
      file->ownsHandle = false;
      file->identity = statusOf(fileSystem, STDIN_FILENO);
      return file;
    case Device::kStandardStream:  // as an output: written in blocks like a file, never closed
      requireOpenAtStart(STDOUT_FILENO);
      file->handle = STDOUT_FILENO;
      file->ownsHandle = false;
      file->identity = statusOf(fileSystem, STDOUT_FILENO);
      return file;
    case Device::kScreen:
    case Device::kConsole:
      if (input) raiseError(errors::kBadFileMode);
      if (!haveConsole) raiseError(errors::kDeviceUnavailable);
      if (name.device == Device::kConsole) requireOpenAtStart(STDOUT_FILENO);
      file->sink = name.device == Device::kScreen ? Sink::kScreen : Sink::kConsole;
      file->ownsHandle = false;
      return file;
    case Device::kSerial:
      openDeviceFile(*file, fileSystem, "/dev/ttyS" + std::to_string(name.unit - 1));
      return file;
    case Device::kPrinter:
      if (input) raiseError(errors::kBadFileMode);
      openDeviceFile(*file, fileSystem, "/dev/lp" + std::to_string(name.unit - 1));
      return file;
    default:
      raiseError(errors::kDeviceUnavailable);
  }
}

}  // namespace kroma
