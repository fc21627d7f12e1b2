// Reading the lines of an input, in the file's line mode. CR mode: a line ends at CR, and one LF
// right after the CR belongs to the line end; an LF is data, and so is a CR right after a run of
// LFs. LF mode: a line ends at LF, and a CR right before the LF belongs to the line end; any
// other CR is data. In both, byte 0 is dropped, byte 26 ends the data, and a line of 32767 bytes
// or more is error 5.
#pragma once

#include <span>
#include <string_view>
#include <type_traits>

#include "base/byte_scan.h"
#include "base/text_primitives.h"
#include "files/line_writer.h"
#include "files/open_file.h"

namespace kroma {

class FileTable;
class LineCopyStep;

inline constexpr char kEndOfData = 26;

namespace line_reading {

inline constexpr char kLf = 10;
inline constexpr char kCr = 13;

// Every byte that the reading of a line stops at; any other is data as it stands. In the LF
// mode a CR counts only right before an LF, and is looked at from there.
template <LineMode mode>
using LineControls = std::conditional_t<mode == LineMode::kCr, ByteSet<0, kLf, kCr, kEndOfData>,
                                        ByteSet<0, kLf, kEndOfData>>;

// Where the line that starts at the position (with a byte there to take) ends, when it is the
// usual line: it lies whole in the buffer and holds no line control but its line end. Sets `end`
// behind its last byte and returns where the next line starts; 0 for any other line, which the
// full reading takes then.
template <LineMode mode>
inline std::size_t usualLineEnd(const OpenFile& file, std::size_t stop, std::size_t& end) {
  const char* data = file.buffer.get();
  if (stop >= file.fill) return 0;
  end = stop;
  if constexpr (mode == LineMode::kCr) {
    if (data[stop] != kCr || stop + 1 == file.fill) return 0;
    return stop + (data[stop + 1] == kLf ? 2 : 1);
  } else {
    if (data[stop] != kLf) return 0;
    if (stop != file.position && data[stop - 1] == kCr) --end;
    return stop + 1;
  }
}

template <LineMode mode>
inline bool takeUsualLine(OpenFile& file, std::string_view& line) {
  const char* data = file.buffer.get();
  const std::size_t at = file.position;
  std::size_t end;
  const std::size_t next =
      usualLineEnd<mode>(file, firstInBlocks<LineControls<mode>>(data, at, file.fill), end);
  if (next == 0) return false;
  file.position = next;
  ++file.linesBegun;
  line = std::string_view(data + at, end - at);
  return true;
}

}  // namespace line_reading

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

/// The next line of `file` as one view, readLinePieces with one place (empty for an empty line),
/// kept in `line`; false, with nothing read, where lineAvailable is false. The view is followed
/// by at least kBufferSlack readable bytes (of any value), for moves in whole blocks.
bool readNextLineSlowly(FileTable& files, OpenFile& file, Text& scratch, std::string_view& line);

/// True, between lines, when taking the next line would wait for data: no line end (nor byte
/// 26) is left in the buffer, and the input (a pipe or a terminal) has nothing ready to read.
bool nextLineWouldWait(FileTable& files, const OpenFile& file);

inline bool readNextLine(FileTable& files, OpenFile& file, Text& scratch, std::string_view& line) {
  if (file.moreData && file.position != file.fill) {
    const bool taken = file.lineMode == LineMode::kCr
                           ? line_reading::takeUsualLine<LineMode::kCr>(file, line)
                           : line_reading::takeUsualLine<LineMode::kLf>(file, line);
    if (taken) return true;
  }
  return readNextLineSlowly(files, file, scratch, line);
}

/// The usual line (see line_reading::usualLineEnd) of `input` copied into the line room of
/// `output` with its zero bytes left out: the count of bytes put there, with the input past the
/// line; SIZE_MAX, with nothing taken, for any other line or one that does not fit the room.
std::size_t copyUsualLine(OpenFile& input, OpenFile& output);

/// copyNextLine for any line but the usual one.
bool copyOtherLine(FileTable& files, OpenFile& input, OpenFile& output, Text& scratch,
                   LineCopyStep& step);

/// Reads the next line of `input` as readLinePieces does, calls step.afterRead(), and writes the
/// line to `output` as writeLine does; false, with nothing read, where lineAvailable is false. A
/// line that lies whole in the buffer goes straight from one buffer to the other, each byte moved
/// once, its zero bytes left out on the way. Inline, so that the step of a final class is called
/// without a virtual call.
template <typename Step>
inline bool copyNextLine(FileTable& files, OpenFile& input, OpenFile& output, Text& scratch,
                         Step& step) {
  if (input.moreData && input.position != input.fill) {
    const std::size_t count = copyUsualLine(input, output);
    if (count != SIZE_MAX) {
      step.afterRead();
      endLineInRoom(files, output, count);
      return true;
    }
  }
  return copyOtherLine(files, input, output, scratch, step);
}

}  // namespace kroma
