// Reading the lines of an input, in the file's line mode. CR mode: a line ends at CR, and one LF
// right after the CR belongs to the line end; an LF is data, and so is a CR right after a run of
// LFs. LF mode: a line ends at LF, and a CR right before the LF belongs to the line end; any
// other CR is data. In both, byte 0 is dropped, byte 26 ends the data, and a line of 32767 bytes
// or more is error 5.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "base/byte_scan.h"
#include "base/padded_bytes.h"
#include "base/text_primitives.h"
#include "files/line_buffer.h"

namespace kroma {

inline constexpr char kEndOfData = 26;

namespace line_reading {

// Every byte that the reading of a line stops at; any other is data as it stands. In the LF
// mode a CR counts only right before an LF, and is looked at from there.
template <LineMode mode>
using LineControls = std::conditional_t<mode == LineMode::kCr, ByteSet<0, kLf, kCr, kEndOfData>,
                                        ByteSet<0, kLf, kEndOfData>>;

static_assert(LineControls<LineMode::kCr>::holds(kStopByte) &&
              LineControls<LineMode::kLf>::holds(kStopByte));

/// The most bytes a line may hold; a longer one is error 5, which the full reading raises.
inline constexpr std::size_t kLongestLine = static_cast<std::size_t>(kMaxTextLength) - 1;

// Takes the line that starts at the position when it is a plain line. One scan for the first
// byte that may be a line control: a byte that low is most often the line end (a tab, say, is
// data, and the scan goes on behind it); any other line control, the stop byte at `fill`
// included, leaves the line to the full reading.
template <LineMode mode>
inline bool takePlainLine(LineBuffer& file, PaddedView& line) {
  constexpr char kLineEnd = mode == LineMode::kCr ? kCr : kLf;
  const char* data = file.buffer.get();
  const std::size_t at = file.position;
  std::size_t stop = at;
  for (;; ++stop) {
    stop = firstLowByteFrom<LineControls<mode>>(data, stop);
    if (data[stop] == kLineEnd) break;
    if (LineControls<mode>::holds(static_cast<unsigned char>(data[stop]))) return false;
  }
  // The line end lies before `fill`, where the stop byte stands.
  std::size_t end = stop;
  std::size_t next = stop + 1;
  if constexpr (mode == LineMode::kCr) {
    // The byte behind the CR is at most the stop byte, never an LF.
    if (data[next] == kLf) [[likely]] {
      ++next;
    } else if (next == file.fill) {
      return false;  // an LF may start the next block
    }
  } else {
    if (stop != at && data[stop - 1] == kCr) --end;
  }
  if (end - at > kLongestLine) return false;
  file.position = next;
  ++file.linesBegun;
  line = file.viewAt(at, end - at);
  return true;
}

}  // namespace line_reading

/// Where a read stands, for the line an error names: between lines, or inside the line begun.
enum class ReadStage { kBetweenLines, kInLine };

/// Tells whether a line is available where lineAvailable's quick test does not settle it: the data
/// ended before, the buffer is used up, or its next byte is 26.
bool refillOrEndData(FileBlocks& blocks, LineBuffer& file, ReadStage stage);

/// True when a byte can be taken at the position: refills a used-up buffer, and clears moreData
/// for good at the physical end of the data or at a byte 26 (which stays unread).
inline bool lineAvailable(FileBlocks& blocks, LineBuffer& file,
                          ReadStage stage = ReadStage::kBetweenLines) {
  if (file.moreData && file.position != file.fill && file.buffer[file.position] != kEndOfData)
    return true;
  return refillOrEndData(blocks, file, stage);
}

/// Reads the next line of `file` (error 62 when lineAvailable is false) as the pieces that make it
/// up one after another, kept in `slots` (at least one slot): views into the file's buffer around
/// its zero bytes, the bytes of the last slot moved together over the zero bytes after it when
/// there are more pieces than slots; or, for a line that does not lie whole in the buffer, one
/// view of `scratch`. An empty line may use no slot. Valid until the next read from the file or
/// change of `scratch`. The CR and the LF mode's reading are each compiled for that mode alone.
std::span<const std::string_view> readLinePieces(FileBlocks& blocks, LineBuffer& file,
                                                 Text& scratch, std::span<std::string_view> slots);

/// Reads the next line when it is not a plain one: false, with nothing read, where lineAvailable is
/// false; a line gathered across blocks is viewed in `scratch`.
bool readOtherLine(FileBlocks& blocks, LineBuffer& file, PaddedText& scratch, PaddedView& line);

/// The next line of `file` as one view, readLinePieces with one slot, kept in `line`; false,
/// with nothing read, where lineAvailable is false. A plain line is taken with a single scan.
/// `mode` is the file's line mode, which a caller that reads many lines may keep at hand.
inline bool readNextLine(FileBlocks& blocks, LineBuffer& file, LineMode mode, PaddedText& scratch,
                         PaddedView& line) {
  // A used-up buffer needs no test of its own: the scan finds the stop byte at its position.
  if (file.moreData) {
    PaddedView taken;
    const bool plain = mode == LineMode::kCr
                           ? line_reading::takePlainLine<LineMode::kCr>(file, taken)
                           : line_reading::takePlainLine<LineMode::kLf>(file, taken);
    if (plain) [[likely]] {
      line = taken;
      return true;
    }
  }
  // Read into a view of its own, so that `line` need not stay in memory for the call.
  PaddedView other;
  const bool read = readOtherLine(blocks, file, scratch, other);
  line = other;
  return read;
}

/// What a copy of lines from one buffer to another did (copyLinesInBuffer): for each line, how
/// far it reaches from where the copy began in the input (its zero bytes and line end included)
/// and in the room (its copy and line end). Where the copy began in both buffers is kept beside
/// them by the line pump's handles, so that taking line after line needs no sum of the ones
/// before.
struct CopiedLines {
  /// The most lines of one copy, so that the record stays small.
  static constexpr std::size_t kMost = 256;
  std::array<std::uint16_t, kMost> readTo;
  std::array<std::uint16_t, kMost> putTo;
  // No copy reaches farther than a line may be long, and its line end.
  static_assert(line_reading::kLongestLine + 2 * kCrLf.size() <= UINT16_MAX);
  std::size_t readFrom = 0;
  std::size_t putFrom = 0;
};

/// Copies the lines from the position of `input` on, up to CopiedLines::kMost, into `room` with
/// their zero bytes left out and each ended as the output of the same line mode ends it (CR LF,
/// or LF): as far as each is a line that lies whole in the buffer and fits the room left behind
/// the lines before it. The count of lines copied, their ends kept in `copied`; the input stays
/// where it is, for the caller to move past each line in turn. One scan, each byte moved once;
/// the copy may write into the room's pad.
std::size_t copyLinesInBuffer(const LineBuffer& input, PaddedRoom room, CopiedLines& copied);

}  // namespace kroma
