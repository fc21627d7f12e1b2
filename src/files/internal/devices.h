// The devices a file name can name (KYBD:, SCRN:, CONS:, COM1:, COM2:, LPT1:..LPT3:, PIPE:, and
// "-") and how each is opened: the keyboard (and "-" as an input) reads standard input, "-" as
// an output writes standard output, SCRN: and CONS: write through the ConsoleDevice,
// the serial ports and printers open their device files.
#pragma once

#include <memory>
#include <string_view>

#include "files/console_device.h"
#include "files/internal/open_file.h"

namespace kroma {

/// The device `name` opened in `direction`, without its buffer and number yet. Error 54 for a
/// direction the device does not have, 68 for one that is not there (SCRN: and CONS:
/// without a ConsoleDevice, PIPE:). A serial port is not looked for among the open files here.
std::unique_ptr<OpenFile> openDevice(DeviceName name, Direction direction, FileAccess& fileSystem,
                                     bool haveConsole);

}  // namespace kroma
