// The line pump: the one loop that every run's lines go through. For each line it reads the next
// line of a source (a plain line with a single scan in the buffer; a line across blocks or with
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
// A source is a type with readNextLine(PaddedText& scratch, PaddedView& line), as LineInput's.
// A progress is a type callable as progress(number) once per line, after the line is read and
// before anything of it is written: the line count, the signal check point.
// The output is a LineOutput, which has the transform put each line into its buffer. A copy of
// each line as read (its zero bytes dropped) is copyLines, chosen once by the run: a loop of its
// own, in which one copy (LineCopy) puts the lines that lie in the buffer straight into the
// output's room, going on from line to line, so each line goes from one buffer to the other in one
// scan and each line's progress runs beside the copy of the next.
//
// The pump is a template instantiated by the runs with their transform and progress types, so
// no call per line is indirect. A new transform is a type in its own layer and a few lines of
// wiring in app/.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

/// The pump's handle on an open input of TextFiles (TextFiles::lineInput): valid while the file
/// stays open. A read raises 5 for a line of 32767 bytes or more, and the file layer's errors.
class LineInput {
 public:
  /// The next line, kept in `line`; false, with nothing read, at the end of the data. A line that
  /// crosses a block edge is gathered in `scratch`. Valid until the next read or change of
  /// `scratch`.
  bool readNextLine(PaddedText& scratch, PaddedView& line) {
    return kroma::readNextLine(blocks_, file_, mode_, scratch, line);
  }
  /// readNextLine for a caller that knows the line mode, for the lines of a pump.
  template <LineMode mode>
  bool readNextLineIn(PaddedText& scratch, PaddedView& line) {
    return kroma::readNextLine(blocks_, file_, mode, scratch, line);
  }
  LineMode lineMode() const { return mode_; }
  /// The copy of the lines from here on that lie whole in the buffer into `room`, line by line
  /// (LineCopy), for a caller that knows the line mode; passLines then moves past them.
  template <LineMode mode>
  LineCopy<mode> copyInto(PaddedRoom room) const {
    return LineCopy<mode>(file_, room);
  }
  /// Moves past the `count` lines of `bytes` bytes that a copy took.
  void passLines(std::size_t bytes, std::int64_t count) {
    file_.position += bytes;
    file_.linesBegun += count;
  }
  /// True when the next line is not all in the buffer: taking it reads from the file, which for
  /// a pipe or a terminal may wait for its data.
  bool nextLineNeedsRead() const {
    const char* from = file_.buffer.get() + file_.position;
    const char* to = file_.buffer.get() + file_.fill;
    return file_.moreData && std::find(from, to, file_.lineMode == LineMode::kCr ? kCr : kLf) == to;
  }
  /// True when taking the next line reads from the file and that read would wait (a pipe or a
  /// terminal with nothing ready): the moment to bring a display up to date.
  bool nextLineWouldWait() const { return nextLineNeedsRead() && blocks_.readWouldWait(); }
  /// Waits up to `limit` for the next line's read to have something (true at once when the
  /// line needs no read); false when the time ran out with nothing. What reading would do before
  /// it waits (outputs written out, the wait notice) is done first.
  bool nextLineReadyWithin(std::chrono::milliseconds limit) const {
    return !nextLineNeedsRead() || blocks_.readyWithin(limit);
  }

 private:
  friend class TextFiles;
  LineInput(FileBlocks& blocks, LineBuffer& file)
      : blocks_(blocks), file_(file), mode_(file.lineMode) {}

  FileBlocks& blocks_;
  LineBuffer& file_;
  // The file's line mode, which stays as it is while the file is open: kept here, the pump's
  // loop need not load it from the file for every line.
  LineMode mode_;
};

/// The pump's handle on an open output of TextFiles (TextFiles::lineOutput): valid while the
/// file stays open. Errors as TextFiles::writeLine's.
class LineOutput {
 public:
  /// Writes the bytes of `text`, then the line end.
  void writeLine(std::string_view text) {
    kroma::writeLine(blocks_, file_, std::span<const std::string_view>(&text, 1));
  }
  /// Writes the pieces one after another, then the line end.
  void writeLine(std::span<const std::string_view> pieces) {
    kroma::writeLine(blocks_, file_, pieces);
  }
  /// Room in the buffer for a line of up to `size` bytes and its line end, pad behind; no room
  /// when the buffer has less left. Bytes put there become a line only with endLineIn.
  PaddedRoom lineRoom(std::size_t size) { return kroma::lineRoom(file_, size); }
  /// Ends the line of the first `count` bytes of lineRoom's room: the same as writeLine of those
  /// bytes. Error 5 when lineRoom has no room for them.
  void endLineIn(std::size_t count) { kroma::endLineIn(blocks_, file_, count); }
  /// All the room left in the buffer for a line and its line end, pad behind; no room when
  /// there is none, or for SCRN: and CONS:, which write each line out as it ends.
  PaddedRoom roomLeft() { return kroma::roomLeft(file_); }
  /// Ends the line of `count` bytes put in the room that lineRoom or roomLeft gave.
  void endLineInRoom(std::size_t count) { kroma::endLineInRoom(blocks_, file_, count); }

  /// roomLeft, for the lines a copy (LineInput::copyInto) puts with the line ends of the `mode`
  /// they were read in: no room when this output ends its lines otherwise.
  PaddedRoom roomForLinesEndedAs(LineMode mode) {
    const LineEndPath path = mode == LineMode::kCr ? LineEndPath::kCrLf : LineEndPath::kLf;
    if (file_.lineEndPath != path || file_.keepsLastCr) return {};
    return kroma::roomLeft(file_);
  }
  /// Ends the lines put into the room that roomForLinesEndedAs gave, up to `end` there.
  void keepLinesTo(const char* end) {
    file_.position = static_cast<std::size_t>(end - file_.buffer.get());
  }

  /// The output line `transform` plans for `line`, put straight into the room left in the
  /// buffer, or into `composed` first when the room is short.
  template <typename Transform, typename Plan>
  void putLine(Transform& transform, PaddedView line, const Plan& plan, PaddedText& composed) {
    if (kroma::putLineInRoom(blocks_, file_, plan.size, [&](PaddedRoom room) {
          return transform.put(line, plan, room);
        })) [[likely]]
      return;
    writeLine(composed.keep(transform.put(line, plan, composed.room(plan.size))));
  }

 private:
  friend class TextFiles;
  LineOutput(FileBlocks& blocks, LineBuffer& file) : blocks_(blocks), file_(file) {}

  FileBlocks& blocks_;
  LineBuffer& file_;
};

/// How long a sample waits for an input that has nothing more yet: the wait ends the sample once
/// the input has given nothing for `quiet`, or at once when `longest` has passed since the first
/// line was sampled. Zero for both: the sample ends at the first wait.
struct SampleWaits {
  std::chrono::milliseconds quiet{0};
  std::chrono::milliseconds longest{0};
};

/// A source that samples the first lines of an input, copied, so that they can be looked at before
/// the run starts (a layout found from the first lines), and then gives them back before the rest
/// of the input. It samples up to `most` lines: fewer at the end of the data or, once a non-empty
/// line is sampled, at a wait that ends the sample (`waits`: a pipe with nothing more for a while),
/// so that the sample does not depend on how fast a pipe fills. An error raised while it reads
/// is kept and raised once the lines before it are given back; their memory is given back after
/// the last.
class SampledInput {
 public:
  /// Reads the sample now; look(line) sees each line as it is sampled.
  template <typename Look>
  SampledInput(LineInput input, std::size_t most, SampleWaits waits, Look&& look)
      : input_(input), waits_(waits) {
    sampled_.reserve(most);
    try {
      bool nonEmptySampled = false;
      PaddedText scratch;
      PaddedView line;
      while (sampled_.size() < most && !(nonEmptySampled && waitEndsSample()) &&
             input_.readNextLine(scratch, line)) {
        if (sampled_.empty()) firstSampled_ = std::chrono::steady_clock::now();
        look(line.text());
        sampled_.emplace_back().assign(line.text());
        nonEmptySampled = nonEmptySampled || !line.empty();
      }
    } catch (const KromaError&) {
      readError_ = std::current_exception();
    }
  }
  SampledInput(LineInput input, std::size_t most)
      : SampledInput(input, most, SampleWaits{}, [](std::string_view) {}) {}

  /// The number of lines sampled, and line n (from 0) of them, until they are given back.
  std::size_t size() const { return sampled_.size(); }
  std::string_view line(std::size_t n) const { return sampled_[n].view().text(); }

  /// The sampled lines first, then the kept error if there is one, then the rest of the input, as
  /// LineInput::readNextLine.
  bool readNextLine(PaddedText& scratch, PaddedView& line) {
    if (next_ != kAllGiven) [[unlikely]]
      return readFromSample(scratch, line);
    return input_.readNextLine(scratch, line);
  }

 private:
  static constexpr std::size_t kAllGiven = SIZE_MAX;

  // True when the next line would wait and the input stays quiet for the time left to wait (the
  // quiet spell, cut to what is left of the longest sample). Not inlined: it runs once a line of
  // the sample at most, and a flattened run need not grow by it.
  [[gnu::noinline]] bool waitEndsSample() const {
    if (!input_.nextLineWouldWait()) return false;
    const auto longestLeft = std::chrono::duration_cast<std::chrono::milliseconds>(
        firstSampled_ + waits_.longest - std::chrono::steady_clock::now());
    const std::chrono::milliseconds limit = std::min(waits_.quiet, longestLeft);
    return limit.count() <= 0 || !input_.nextLineReadyWithin(limit);
  }

  bool readFromSample(PaddedText& scratch, PaddedView& line) {
    if (next_ < sampled_.size()) {
      line = sampled_[next_++].view();
      return true;
    }
    next_ = kAllGiven;
    std::vector<PaddedText>().swap(sampled_);
    if (readError_) std::rethrow_exception(readError_);
    return input_.readNextLine(scratch, line);
  }

  LineInput input_;
  SampleWaits waits_;
  std::chrono::steady_clock::time_point firstSampled_;
  std::vector<PaddedText> sampled_;
  std::size_t next_ = 0;  // the next sampled line to give; kAllGiven once all are given
  std::exception_ptr readError_;
};

namespace pumping {

// A LineInput read in the line mode it has, so that the pump's loop is made for that mode.
template <LineMode mode>
struct LineInputIn {
  bool readNextLine(PaddedText& scratch, PaddedView& line) {
    return input.readNextLineIn<mode>(scratch, line);
  }
  LineInput& input;
};

template <typename Source, typename Output, typename Transform, typename Progress>
std::int64_t pumpEachLine(Source& source, Output& output, Transform& transform,
                          Progress& progress) {
  std::int64_t number = 0;
  PaddedText scratch;
  PaddedText composed;
  PaddedView line;
  while (source.readNextLine(scratch, line)) {
    progress(++number);
    const auto plan = transform.plan(line, number);
    output.putLine(transform, line, plan, composed);
  }
  return number;
}

}  // namespace pumping

/// Pumps every line left in `source` through `transform` into `output` (a LineOutput, or any
/// output with putLine), calling progress(n) for line n (from 1) of this pump: the number of
/// lines pumped. The lines of a LineInput go through a loop made for its line mode.
template <typename Source, typename Output, typename Transform, typename Progress>
std::int64_t pumpLines(Source& source, Output& output, Transform& transform, Progress& progress) {
  if constexpr (std::is_same_v<Source, LineInput>) {
    if (source.lineMode() == LineMode::kCr) {
      pumping::LineInputIn<LineMode::kCr> input{source};
      return pumping::pumpEachLine(input, output, transform, progress);
    }
    pumping::LineInputIn<LineMode::kLf> input{source};
    return pumping::pumpEachLine(input, output, transform, progress);
  } else {
    return pumping::pumpEachLine(source, output, transform, progress);
  }
}

namespace pumping {

template <LineMode mode, typename Progress>
std::int64_t copyEachLine(LineInput& input, LineOutput& output, Progress& progress) {
  std::int64_t number = 0;
  PaddedText scratch;
  PaddedView line;
  for (;;) {
    LineCopy<mode> copy = input.copyInto<mode>(output.roomForLinesEndedAs(mode));
    const std::int64_t first = number;
    while (copy.copyNext()) {
      progress(++number);
      output.keepLinesTo(copy.putEnd());
    }
    // Nothing looks at where the input stands until it is read again, and a progress that stops
    // the run leaves it for good: it moves past all the lines at once.
    input.passLines(copy.read(), number - first);
    // The line that ended the copy.
    if (!input.readNextLine(scratch, line)) return number;
    progress(++number);
    output.writeLine(line.text());
  }
}

}  // namespace pumping

/// Copies every line left in `input` into `output` as it is read, its zero bytes dropped,
/// calling progress(n) for line n (from 1), after the line is read and before it is written: the
/// number of lines copied. The lines that lie in the buffer go from one buffer to the other in one
/// scan, the copy going on from line to line; any other line is read and written as it is.
/// Flattened, so that where the copy stands stays in registers.
template <typename Progress>
[[gnu::flatten]] std::int64_t copyLines(LineInput& input, LineOutput& output, Progress& progress) {
  if (input.lineMode() == LineMode::kCr)
    return pumping::copyEachLine<LineMode::kCr>(input, output, progress);
  return pumping::copyEachLine<LineMode::kLf>(input, output, progress);
}

}  // namespace kroma
