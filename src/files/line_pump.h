// The line pump: the one loop that every run's lines go through. For each line it reads the next
// line of an input (a plain line with a single scan in the buffer; a line across blocks or with
// zero bytes the slow way), calls the progress once, asks the transform for the plan of the
// output line, lets the transform put that line straight into the room left in the output's
// buffer (or into a scratch text when the room is short), and ends the line there.
//
// A transform is a type with
//   Plan plan(PaddedView line, std::int64_t number);
//       what the output line for input line `number` (from 1) will be; `plan.size` is the most
//       bytes put() puts. It may raise the errors that stop the run at that line.
//   std::size_t put(PaddedView line, const Plan& plan, PaddedRoom to);
//       puts the output line at `to` (room for plan.size bytes, pad behind) and returns its
//       length; it may read and write within the pads.
// A progress is a type callable as progress(number) once per line, after the line is read and
// before anything of it is written: the line count, the signal check point.
// AsRead is the transform that copies each line as reading gives it, its zero bytes dropped; the
// pump then takes a line in the buffer from one buffer to the other in one scan.
//
// The pump is a template instantiated by the runs with their transform and progress types, so
// no call per line is indirect. A new transform is a type in its own layer and a few lines of
// wiring in app/.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/error.h"
#include "base/padded_bytes.h"
#include "base/text_primitives.h"
#include "files/line_buffer.h"
#include "files/line_reader.h"
#include "files/line_writer.h"

namespace kroma {

class FileTable;

/// An open input of TextFiles held for its lines (TextFiles::lineInput): valid while the file
/// stays open. Errors as TextFiles::readLine's.
class LineInput {
 public:
  /// The next line, kept in `line`; false, with nothing read, at the end of the data. A line that
  /// crosses a block edge is gathered in `scratch`. Valid until the next read or change of
  /// `scratch`.
  bool readNextLine(PaddedText& scratch, PaddedView& line) {
    return kroma::readNextLine(files_, file_, scratch, line);
  }
  /// The next line as the pieces between its zero bytes, kept in `slots`, as TextFiles::readLine
  /// reads them; false, with nothing read, at the end of the data.
  bool readNextPieces(Text& scratch, std::span<std::string_view> slots,
                      std::span<const std::string_view>& pieces) {
    if (!lineAvailable(files_, file_)) return false;
    pieces = readLinePieces(files_, file_, scratch, slots);
    return true;
  }
  /// True when the next line is not all in the buffer: taking it reads from the file, which for
  /// a pipe or a terminal may wait for its data.
  bool nextLineNeedsRead() const {
    const char* from = file_.buffer.get() + file_.position;
    const char* to = file_.buffer.get() + file_.fill;
    return file_.moreData && std::find(from, to, file_.lineMode == LineMode::kCr ? kCr : kLf) == to;
  }
  /// True when taking the next line reads from the file and that read would wait now (a pipe or
  /// a terminal with nothing ready): the moment to bring a display up to date.
  bool nextReadWouldWait() const { return nextLineNeedsRead() && readWouldWaitNow(files_, file_); }
  /// Waits up to `limit` for the next line's read to have something (true at once when the
  /// line needs no read); false when the time ran out with nothing. What reading would do before
  /// it waits (outputs written out, the wait notice) is done first.
  bool nextLineReadyWithin(std::chrono::milliseconds limit) const {
    return !nextLineNeedsRead() || nextBlockReadyWithin(files_, file_, limit);
  }

 private:
  friend class TextFiles;
  friend class LineOutput;
  LineInput(FileTable& files, LineBuffer& file) : files_(files), file_(file) {}

  FileTable& files_;
  LineBuffer& file_;
};

/// An open output of TextFiles held for its lines (TextFiles::lineOutput): valid while the file
/// stays open. Errors as TextFiles::writeLine's.
class LineOutput {
 public:
  /// Writes the bytes of `text`, then the line end.
  void writeLine(std::string_view text) {
    kroma::writeLine(files_, file_, std::span<const std::string_view>(&text, 1));
  }
  /// Writes the pieces one after another, then the line end.
  void writeLine(std::span<const std::string_view> pieces) {
    kroma::writeLine(files_, file_, pieces);
  }
  /// Room in the buffer for a line of up to `size` bytes and its line end, pad behind; no room
  /// when the buffer has less left. Bytes put there become a line only with endLineIn.
  PaddedRoom lineRoom(std::size_t size) { return kroma::lineRoom(file_, size); }
  /// Ends the line of the first `count` bytes of lineRoom's room: the same as writeLine of those
  /// bytes. Error 5 when lineRoom has no room for them.
  void endLineIn(std::size_t count) { kroma::endLineIn(files_, file_, count); }

  /// The output line `transform` plans for `line`, put straight into the room left in the
  /// buffer, or into `composed` first when the room is short.
  template <typename Transform, typename Plan>
  void putLine(Transform& transform, PaddedView line, const Plan& plan, PaddedText& composed) {
    if (const PaddedRoom room = kroma::lineRoom(file_, plan.size)) [[likely]] {
      endLineInRoom(files_, file_, transform.put(line, plan, room));
      return;
    }
    writeLine(composed.keep(transform.put(line, plan, composed.room(plan.size))));
  }

  /// The next line of `input` copied as it is read (its zero bytes dropped), after
  /// progress(number); false, with nothing read, at the end of the data.
  template <typename Progress>
  bool copyLine(LineInput& input, Progress& progress, std::int64_t number, Text& scratch) {
    LineBuffer& from = input.file_;
    if (from.moreData && from.position != from.fill) {
      if (const std::size_t count = copyLineInBuffer(from, file_); count != SIZE_MAX) {
        progress(number);
        endLineInRoom(files_, file_, count);
        return true;
      }
    }
    return copyOtherLine(input, progress, number, scratch);
  }

 private:
  friend class TextFiles;
  LineOutput(FileTable& files, LineBuffer& file) : files_(files), file_(file) {}

  // copyLine for a line across blocks or one that does not fit the room: out of line, so that
  // its room for the pieces costs the other lines nothing.
  template <typename Progress>
  [[gnu::noinline]] bool copyOtherLine(LineInput& input, Progress& progress, std::int64_t number,
                                       Text& scratch) {
    // A line comes as the spans between its zero bytes, and is written without putting them
    // together; a line of more spans is taken whole.
    std::array<std::string_view, 32> slots;
    std::span<const std::string_view> pieces;
    if (!input.readNextPieces(scratch, slots, pieces)) return false;
    progress(number);
    writeLine(pieces);
    return true;
  }

  FileTable& files_;
  LineBuffer& file_;
};

/// The transform that copies each line as reading gives it: the zero bytes dropped.
struct AsRead {};

/// How long a sample waits for an input that has nothing more yet: the wait ends the sample once
/// the input has given nothing for `quiet`, or at once when `longest` has passed since the first
/// line was held. Zero for both: the sample ends at the first wait.
struct SampleWaits {
  std::chrono::milliseconds quiet{0};
  std::chrono::milliseconds longest{0};
};

/// A source that holds the first lines of an input, copied, so that they can be looked at before
/// the run starts (a layout found from the first lines), and then gives them back before the rest
/// of the input. It holds up to `most` lines: fewer at the end of the data or, once a non-empty
/// line is held, at a wait that ends the sample (`waits`: a pipe with nothing more for a while),
/// so that what it holds does not depend on how fast a pipe fills. An error raised while it reads
/// is kept and raised once the lines before it are given back; their memory is given back after
/// the last.
class SampledInput {
 public:
  /// Reads the lines to hold now; look(line) sees each one as it is held.
  template <typename Look>
  SampledInput(LineInput input, std::size_t most, SampleWaits waits, Look&& look)
      : input_(input), waits_(waits) {
    held_.reserve(most);
    try {
      bool nonEmptyHeld = false;
      PaddedText scratch;
      PaddedView line;
      while (held_.size() < most && !(nonEmptyHeld && waitEndsSample()) &&
             input_.readNextLine(scratch, line)) {
        if (held_.empty()) firstHeld_ = std::chrono::steady_clock::now();
        look(line.text());
        held_.emplace_back().assign(line.text());
        nonEmptyHeld = nonEmptyHeld || !line.empty();
      }
    } catch (const KromaError&) {
      readError_ = std::current_exception();
    }
  }
  SampledInput(LineInput input, std::size_t most)
      : SampledInput(input, most, SampleWaits{}, [](std::string_view) {}) {}

  /// The number of lines held, and line n (from 0) of them, until they are given back.
  std::size_t size() const { return held_.size(); }
  std::string_view line(std::size_t n) const { return held_[n].view().text(); }

  /// The held lines first, then the kept error if there is one, then the rest of the input, as
  /// LineInput::readNextLine.
  bool readNextLine(PaddedText& scratch, PaddedView& line) {
    if (next_ != kAllGiven) [[unlikely]]
      return readFromSample(scratch, line);
    return input_.readNextLine(scratch, line);
  }

 private:
  static constexpr std::size_t kAllGiven = SIZE_MAX;

  // True when the next line would wait and the input stays quiet for the time left to wait (the
  // quiet spell, cut to what is left of the longest sample). Out of line: it runs once a line of
  // the sample at most, and a flattened run need not take it in.
  [[gnu::noinline]] bool waitEndsSample() const {
    if (!input_.nextReadWouldWait()) return false;
    const auto longestLeft = std::chrono::duration_cast<std::chrono::milliseconds>(
        firstHeld_ + waits_.longest - std::chrono::steady_clock::now());
    const std::chrono::milliseconds limit = std::min(waits_.quiet, longestLeft);
    return limit.count() <= 0 || !input_.nextLineReadyWithin(limit);
  }

  bool readFromSample(PaddedText& scratch, PaddedView& line) {
    if (next_ < held_.size()) {
      line = held_[next_++].view();
      return true;
    }
    next_ = kAllGiven;
    std::vector<PaddedText>().swap(held_);
    if (readError_) std::rethrow_exception(readError_);
    return input_.readNextLine(scratch, line);
  }

  LineInput input_;
  SampleWaits waits_;
  std::chrono::steady_clock::time_point firstHeld_;
  std::vector<PaddedText> held_;
  std::size_t next_ = 0;  // the next held line to give; kAllGiven once all are given
  std::exception_ptr readError_;
};

/// Pumps every line left in `source` through `transform` into `output`, calling progress(n) for
/// line n (from 1) of this pump: the number of lines pumped.
template <typename Source, typename Transform, typename Progress>
std::int64_t pumpLines(Source& source, LineOutput& output, Transform& transform,
                       Progress& progress) {
  std::int64_t number = 0;
  if constexpr (std::is_same_v<Transform, AsRead>) {
    static_assert(std::is_same_v<Source, LineInput>, "a copy as read reads the input's buffer");
    Text scratch;
    while (output.copyLine(source, progress, number + 1, scratch)) ++number;
  } else {
    PaddedText scratch;
    PaddedText composed;
    PaddedView line;
    while (source.readNextLine(scratch, line)) {
      progress(++number);
      const auto plan = transform.plan(line, number);
      output.putLine(transform, line, plan, composed);
    }
  }
  return number;
}

}  // namespace kroma
