// Reading the lines of an input, in the file's line mode. CR mode: a line ends at CR, and one LF
// right after the CR belongs to the line end; an LF is data, and so is a CR right after a run of
// LFs. LF mode: a line ends at LF, and a CR right before the LF belongs to the line end; any
// other CR is data. In both, byte 0 is dropped, byte 26 ends the data, and a line of 32767 bytes
// or more is error 5.
#pragma once

#include <span>
#include <string_view>

#include "core/open_file.h"
#include "core/text_primitives.h"

namespace kroma {

class FileTable;

inline constexpr char kEndOfData = 26;

/// Where a read stands, for the line an error names: between lines, or inside the line begun.
enum class ReadStage { kBetweenLines, kInLine };

/// lineAvailable where the quick test does not settle it: the data ended before, the buffer is
/// used up, or its next byte is 26.
bool settleLineAvailable(FileTable& files, OpenFile& file, ReadStage stage);

/// True when a byte can be taken at the position: refills a used-up buffer, and clears moreData
/// for good at the physical end of the data or at a byte 26 (which stays unread).
inline bool lineAvailable(FileTable& files, OpenFile& file,
                          ReadStage stage = ReadStage::kBetweenLines) {
  if (file.moreData && file.position != file.fill && file.buffer[file.position] != kEndOfData)
    return true;
  return settleLineAvailable(files, file, stage);
}

/// Reads the next line of `file` (error 62 when lineAvailable is false) as the pieces that make it
/// up one after another, kept in `room` (at least one place): views into the file's buffer around
/// its zero bytes, the bytes of the last place moved together over the zero bytes after it when
/// there are more pieces than places; or, for a line that does not lie whole in the buffer, one
/// view of `scratch`. An empty line may use no place. Valid until the next read from the file or
/// change of `scratch`.
inline std::span<const std::string_view> readLinePieces(FileTable& files, OpenFile& file,
                                                        Text& scratch,
                                                        std::span<std::string_view> room);

/// readLinePieces in the CR and in the LF mode: one choice per line, and each mode's reading
/// compiled for it alone.
std::span<const std::string_view> readCrLinePieces(FileTable& files, OpenFile& file, Text& scratch,
                                                   std::span<std::string_view> room);
std::span<const std::string_view> readLfLinePieces(FileTable& files, OpenFile& file, Text& scratch,
                                                   std::span<std::string_view> room);

inline std::span<const std::string_view> readLinePieces(FileTable& files, OpenFile& file,
                                                        Text& scratch,
                                                        std::span<std::string_view> room) {
  return file.lineMode == LineMode::kCr ? readCrLinePieces(files, file, scratch, room)
                                        : readLfLinePieces(files, file, scratch, room);
}

}  // namespace kroma
