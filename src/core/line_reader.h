// Reading the lines of an input. A line ends at CR, and one LF right after the CR belongs to the
// line end; an LF is data, and so is a CR right after a run of LFs; byte 0 is dropped; byte 26
// ends the data. A line of 32767 bytes or more is error 5.
#pragma once

#include <span>
#include <string_view>

#include "core/open_file.h"
#include "core/text_primitives.h"

namespace kroma {

inline constexpr char kEndOfData = 26;

/// lineAvailable where the quick test does not settle it: the data ended before, the buffer is
/// used up, or its next byte is 26.
bool settleLineAvailable(FileSystem& fileSystem, OpenFile& file);

/// True when a byte can be taken at the position: refills a used-up buffer, and clears moreData
/// for good at the physical end of the data or at a byte 26 (which stays unread).
inline bool lineAvailable(FileSystem& fileSystem, OpenFile& file) {
  if (file.moreData && file.position != file.fill && file.buffer[file.position] != kEndOfData)
    return true;
  return settleLineAvailable(fileSystem, file);
}

/// Reads the next line of `file` (error 62 when lineAvailable is false) as the pieces that make it
/// up one after another, kept in `room` (at least one place): views into the file's buffer around
/// its zero bytes, the bytes of the last place moved together over the zero bytes after it when
/// there are more pieces than places; or, for a line that does not lie whole in the buffer, one
/// view of `scratch`. An empty line may use no place. Valid until the next read from the file or
/// change of `scratch`.
std::span<const std::string_view> readLinePieces(FileSystem& fileSystem, OpenFile& file,
                                                 Text& scratch, std::span<std::string_view> room);

}  // namespace kroma
