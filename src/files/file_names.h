// File names as the program sees them: device names, "-" for the standard streams, and ordinary
// names resolved against the current directory with "." dropped, ".." taken as the parent of the
// directory actually reached (after a symbolic link, of its target, as the kernel takes it) and
// each component found without regard to letter case (the spelling as typed first), so
// upper-cased command words still find files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "files/file_system.h"

namespace kroma {

/// kStandardStream is the name "-": standard input as an input (the keyboard), standard output as
/// an output.
enum class Device {
  kNone,
  kKeyboard,
  kScreen,
  kConsole,
  kSerial,
  kPrinter,
  kPipe,
  kStandardStream
};

/// A device name: 5 or more bytes, ":" the fifth, the first four a device in any letter case;
/// or "-" alone.
struct DeviceName {
  Device device = Device::kNone;
  /// 1 or 2 for the serial ports, 1 to 3 for the printers, else 0.
  int unit = 0;
};

DeviceName deviceOf(std::string_view name);

/// A name turned into a full path. Components that exist carry their stored spelling; the
/// ones that do not (a file still to be created) carry the spelling as typed.
struct ResolvedName {
  std::string path;
  /// Where the last component starts in path.
  std::size_t lastStart = 0;
  /// What the last component is as its look-up found it, links not followed (a link is kOther);
  /// none when it was not looked up, is missing, or was found only in another letter case.
  std::optional<FileKind> lastKind;

  std::string_view directory() const;
  std::string_view lastComponent() const;
};

/// How the last component of a name is found: like the directories, or only as spelled (an
/// output, which must never take over another file that differs only in letter case).
enum class LastComponent { kAnyCase, kAsSpelled };

/// Resolves `name` (or `typedName`, its typed-case spelling, when that is given). Error 64 for a
/// byte below 32 or '"', ".." above "/", a path of PATH_MAX bytes or more; error 76 for ".."
/// below a component that is missing or no directory; error 68 when the current directory
/// cannot be had.
ResolvedName resolveName(std::string_view name, std::string_view typedName, FileAccess& files,
                         LastComponent last = LastComponent::kAnyCase);

/// Whether the component holds '*' or '?', which no file name opened may hold.
bool hasWildcard(std::string_view component);

}  // namespace kroma
