// Reading the lines of an input, in the file's line mode. CR mode: a line ends at CR, and one LF
// right after the CR belongs to the line end; an LF is data, and so is a CR right after a run of
// LFs. LF mode: a line ends at LF, and a CR right before the LF belongs to the line end; any
// other CR is data. In both, byte 0 is dropped, byte 26 ends the data, and a line of 32767 bytes
// or more is error 5.
#pragma once

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "base/byte_scan.h"
#include "base/padded_bytes.h"
#include "base/text_primitives.h"
#include "files/line_buffer.h"
#include "files/line_writer.h"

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

/// The copy of the lines of `input` from its position on into a room of another buffer, line by
/// line, their zero bytes left out and each ended as an output of the same line mode ends it (CR
/// LF, or LF): as far as each is a line that lies whole in the buffer and fits the room left
/// behind the lines before it. The input stays where it is, for the caller to move past the lines
/// copied. Inline, so that the line pump keeps where the copy stands in registers; the copy may
/// write into the room's pad.
///
/// The lines go over in whole blocks, each read once, one after another whatever line they hold,
/// so that where the next block is read does not wait for where a line ends. A zero byte in a
/// block moves the rest of the block down over it, so the scan goes on from the next block rather
/// than starting again behind the zero byte (the strip run's lines hold one for every colour code
/// taken out); a line end whose copy is shorter or longer than it moves the rest of the block in
/// the same way.
template <LineMode mode, typename Blocks = byte_scan::FastestBlocks>
class LineCopy {
 public:
  LineCopy(const LineBuffer& input, PaddedRoom room)
      : fill_(input.buffer.get() + input.fill),
        first_(input.buffer.get() + input.position),
        from_(first_),
        lineStart_(first_),
        to_(reinterpret_cast<std::uintptr_t>(room.data())),
        lineCopyEnd_(to_),
        roomEnd_(to_ + room.size()) {
    if (!room || !input.moreData) return;  // no line to copy
    limit_ = limitForLine();
    candidates_ = blockCandidates();
  }

  /// Copies the next line: false when it is no line to copy here (no line more is copied; the
  /// bytes put behind the last one are none of the output's), and the copy ends.
  [[gnu::always_inline]] bool copyNext() {
    for (;;) {
      while (candidates_ != 0) {
        const std::size_t at =
            static_cast<std::size_t>(std::countr_zero(candidates_)) / Blocks::kBitsPerByte;
        const char control = from_[at];
        if (control == 0) [[likely]] {
          // The block from behind the zero byte, one byte down (the bytes past the block are put
          // again by the next block).
          __builtin_memcpy(place(at), from_ + at + 1, Blocks::kSize);
          --to_;
        } else if (control == kLineEnd) {
          return lineEndAt(at);
        } else if (line_reading::LineControls<mode>::holds(static_cast<unsigned char>(control))) {
          return false;
        }
        candidates_ &= candidates_ - 1;
      }
      from_ += Blocks::kSize;
      to_ += Blocks::kSize;
      if (from_ >= limit_ && !limitRaised(from_)) return false;
      candidates_ = blockCandidates();
    }
  }

  /// The bytes of the input the lines copied take, with their line ends, and where their copies
  /// end in the room.
  std::size_t read() const { return static_cast<std::size_t>(lineStart_ - first_); }
  const char* putEnd() const { return reinterpret_cast<const char*>(lineCopyEnd_); }

 private:
  static constexpr char kLineEnd = mode == LineMode::kCr ? kCr : kLf;
  static_assert(kPad >= 2 * Blocks::kSize);

  // The place of byte `at` of the block in the room.
  char* place(std::size_t at) const { return reinterpret_cast<char*>(to_ + at); }

  // The block at from_ copied to its place, and the bytes in it that may be line controls: a
  // byte this low that is data, such as a tab, is passed over.
  typename Blocks::Mask blockCandidates() {
    return Blocks::template copyAndLowBytesAt<line_reading::LineControls<mode>::kHighest>(from_,
                                                                                          place(0));
  }

  // Every line end taken lies before the limit: then each line, zero bytes and all, is not too
  // many bytes for a line and fits the room left behind the lines before it, and the blocks of
  // the copy stay within what they may read and write in the buffer and the room's pad. The limit
  // of the line being copied, found when the copy starts; the lines after it keep it as long as
  // it holds for them too (each lone CR, whose copy is a byte longer, takes one off), and find
  // their own only where it would stop them.
  const char* limitForLine() const {
    return limitForLine(lineStart_, lineCopyEnd_, roomEnd_, fill_);
  }
  // The limit of the line at `lineStart` whose copy starts at `lineCopy`. Out of line, and given
  // the values it needs rather than the copy, so that the copy can stay in registers.
  [[gnu::noinline]] static const char* limitForLine(const char* lineStart, std::uintptr_t lineCopy,
                                                    std::uintptr_t roomEnd, const char* fill) {
    // Where the room is used up, the line's copy may already stand past its end.
    const std::size_t room = lineCopy < roomEnd ? roomEnd - lineCopy : 0;
    const std::size_t most = std::min(room, line_reading::kLongestLine + 1);
    return static_cast<std::size_t>(fill - lineStart) < most ? fill : lineStart + most;
  }
  // Whether the limit of the line being copied lies past `at`, where the one kept stops it.
  bool limitRaised(const char* at) {
    limit_ = limitForLine();
    return at < limit_;
  }

  // Ends the line at the line end at byte `at` of the block, when it is one to copy here.
  bool lineEndAt(std::size_t at) {
    if (from_ + at >= limit_ && !limitRaised(from_ + at)) return false;
    const char* next = from_ + at + 1;
    if constexpr (mode == LineMode::kCr) {
      if (*next == kLf) {
        // The LF goes over as it is, and is passed over: in this block it is the next candidate;
        // at the start of the next one the scan goes on from behind it.
        ++next;
        if (at + 1 < Blocks::kSize) {
          candidates_ &= candidates_ - 1;
        } else {
          putCrLfAt(place(at));
          ++from_;
          ++to_;
        }
      } else if (next == fill_) {
        return false;  // an LF may start the next block
      } else {
        // A lone CR: an LF behind it, the rest of the block one byte up.
        *place(at + 1) = kLf;
        __builtin_memcpy(place(at + 2), next, Blocks::kSize);
        ++to_;
        --limit_;
      }
    } else if (const char* lf = from_ + at; lf != lineStart_ && lf[-1] == kCr) {
      // A CR right before the LF belongs to the line end (with a zero byte between them it would
      // not be right before it): the LF and the rest of the block one byte down.
      __builtin_memcpy(place(at - 1), from_ + at, Blocks::kSize);
      --to_;
    }
    candidates_ &= candidates_ - 1;
    lineCopyEnd_ = to_ + static_cast<std::size_t>(next - from_);
    lineStart_ = next;
    return true;
  }

  const char* fill_;
  const char* first_;
  const char* limit_ = first_;
  const char* from_;  // the block being copied
  const char* lineStart_;
  // Where from_[0] goes, as a number: the zero bytes of a block can take it up to a block before
  // the room, though no byte goes there.
  std::uintptr_t to_;
  std::uintptr_t lineCopyEnd_;
  std::uintptr_t roomEnd_;
  typename Blocks::Mask candidates_ = 0;  // those of the block left to look at
};

}  // namespace kroma
