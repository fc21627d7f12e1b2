// The standard descriptors the process was started with. One that was closed is taken by
// /dev/null at the start, so that no file the run opens gets its number; a run must then not
// read or write it as the standard stream it stands for, which would report a run that read
// nothing or wrote nowhere as a success.
#pragma once

#include "files/file_system.h"

namespace kroma {

/// Opens /dev/null on each of descriptors 0, 1 and 2 that is not open, and notes which were not.
void keepStandardDescriptorsTaken(FileAccess& fileSystem);

/// Whether standard descriptor `fd` (0, 1 or 2) was closed when keepStandardDescriptorsTaken ran.
bool wasClosedAtStart(int fd);

}  // namespace kroma
