// Stream mode's output: the printed bytes gathered in a buffer of fixed size, with the column the
// stream stands at. Short texts that need neither a line end nor a write are appended inline,
// since the runs print a few of them for every line.
#pragma once

#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>

#include "base/byte_scan.h"
#include "base/number_text.h"
#include "base/padded_bytes.h"
#include "console/screen_model.h"

namespace kroma {

class ByteSink;

class ByteStream {
 public:
  /// Twice a file block: a strip run prints a count for each line it reads in both passes, so
  /// its standard output carries about as many bytes as it reads; at twice the block its
  /// writes stay under half the reads.
  static constexpr std::size_t kBufferSize = 128 * 1024;

  explicit ByteStream(ByteSink& out);

  /// The fit rule, then the bytes of text.
  void printText(std::string_view text) {
    if (!hasLowByte(text) && appendsInPlace(text)) return;
    printTextInTurn(text);
  }

  /// Prints a text known to hold no special byte, such as a number text.
  void printPlainText(std::string_view text) {
    if (appendsInPlace(text)) return;
    printPlainTextInTurn(text);
  }

  /// The bytes and column of printText(label), printPlainText(number), spaces(1) and
  /// printText(""), the way the runs show a count, as one record: copied in whole blocks, with
  /// the line ends the fit rule puts between its parts found from the stream column. The label
  /// (at most kCountLabelSize bytes) and the number hold no special byte, and each is followed
  /// by kPadBlock readable bytes. Always inline, as Console::printCount.
  [[gnu::always_inline]] void printCount(std::string_view label, std::string_view number) {
    if (label.size() <= kCountLabelSize && number.size() <= 2 * kPadBlock &&
        fill_ <= kBufferSize - kMostCountRecord) {
      putCount(label, number);
      return;
    }
    printPlainText(label);
    printPlainText(number);
    spaces(1);
    printText("");
  }

  static constexpr std::size_t kCountLabelSize = 16;

  /// printCount(label, number) with the stream's own text of n, stepped from the count before.
  void printCountOf(std::string_view label, std::int64_t n) { printCount(label, countText_.of(n)); }

  /// printCountOf(label, n) for `count` counts from `first` on, each `step` (1 or -1) from the
  /// one before: the same bytes, column and writes. The records are made in a loop that keeps
  /// its state in registers: the out pointer, the column and the number's text.
  void printCounts(std::string_view label, std::int64_t first, std::int64_t step,
                   std::int64_t count);

  /// Prints `count` blanks at the stream column; no fit rule.
  void spaces(int count) {
    const auto size = static_cast<std::size_t>(count);
    if (size > kBufferSize - fill_) writeOut();
    std::memset(buffer_.get() + fill_, ' ', size);
    fill_ += size;
    column_ += count;
  }

  void lineEnd();
  void writeOut();

 private:
  // Texts up to this long are looked at inline.
  static constexpr std::size_t kWordSize = sizeof(std::uint64_t);
  static constexpr std::size_t kShortText = 2 * kWordSize;

  // Whether a short text may hold a byte below 14, where every special byte lies; a long text
  // counts as holding one, so that it takes the general path. For eight bytes or more the first
  // and the last eight bytes cover the text.
  static bool hasLowByte(std::string_view text) {
    constexpr unsigned char kAboveSpecial = '\r' + 1;
    if (text.size() > kShortText) return true;
    if (text.size() >= kWordSize) {
      return byte_scan::holdsByteBelow(byte_scan::loadBytes(text.data()), kAboveSpecial) ||
             byte_scan::holdsByteBelow(byte_scan::loadBytes(text.data() + text.size() - kWordSize),
                                       kAboveSpecial);
    }
    for (char c : text)
      if (static_cast<unsigned char>(c) < kAboveSpecial) return true;
    return false;
  }

  // Appends a plain text when it fits behind the stream column and into the buffer: then the
  // general path would neither end the line nor write out, and would copy the same bytes.
  bool appendsInPlace(std::string_view text) {
    const std::size_t size = text.size();
    if (size > kShortText || size > kBufferSize - fill_ ||
        !ScreenModel::fitsAt(column_, static_cast<std::int64_t>(size)))
      return false;
    std::memcpy(buffer_.get() + fill_, text.data(), size);
    fill_ += size;
    column_ += static_cast<std::int64_t>(size);
    return true;
  }

  // The blank and the line ends a count record may hold besides its label and number: one
  // blank and up to three line ends.
  static constexpr std::size_t kMostCountLineEnds = 1 + 3 * 2;
  // The longest record printCount copies at once. Its room is tested against this bound, a
  // constant, rather than the record's own size: a record that would fit in the last bytes of
  // the buffer takes the parts one by one, which give the same bytes and the same writes.
  static constexpr std::size_t kMostCountRecord =
      kCountLabelSize + 2 * kPadBlock + kMostCountLineEnds;

  // A line end at `out` where the fit rule asks for one at `column` for a text of `length`.
  static char* lineEndUnlessFits(char* out, std::int64_t& column, std::size_t length) {
    if (ScreenModel::fitsAt(column, static_cast<std::int64_t>(length)) || column <= 1) return out;
    out[0] = '\r';
    out[1] = '\n';
    column = 1;
    return out + 2;
  }

  // The label of a count in one move: eight bytes where it has no more (the runs' label, whose
  // size the inlined count knows), else a block.
  static void copyLabel(char* to, std::string_view label) {
    if (label.size() <= sizeof(std::uint64_t)) {
      __builtin_memcpy(to, label.data(), sizeof(std::uint64_t));
    } else {
      __builtin_memcpy(to, label.data(), kCountLabelSize);
    }
  }

  // printCount where the buffer has room for the record with every line end it may hold. The
  // blocks may write up to kPadBlock bytes past the record, into the buffer's slack.
  void putCount(std::string_view label, std::string_view number) {
    char* const start = buffer_.get() + fill_;
    const std::size_t size = label.size() + number.size() + 1;
    // A record that ends within the row: the fit rule puts no line end into it.
    if (column_ + static_cast<std::int64_t>(size) <= ScreenModel::kColumns + 1) {
      copyLabel(start, label);
      char* const digits = start + label.size();
      __builtin_memcpy(digits, number.data(), kPadBlock);
      if (number.size() > kPadBlock)
        __builtin_memcpy(digits + kPadBlock, number.data() + kPadBlock, kPadBlock);
      digits[number.size()] = ' ';
      fill_ += size;
      column_ += static_cast<std::int64_t>(size);
      return;
    }
    std::int64_t column = column_;
    char* out = lineEndUnlessFits(start, column, label.size());
    // The builtin, not the fortified memcpy: the blocks' sizes are fixed and within the slack.
    copyLabel(out, label);
    out += label.size();
    column += static_cast<std::int64_t>(label.size());
    out = lineEndUnlessFits(out, column, number.size());
    __builtin_memcpy(out, number.data(), kPadBlock);
    if (number.size() > kPadBlock)
      __builtin_memcpy(out + kPadBlock, number.data() + kPadBlock, kPadBlock);
    out += number.size();
    *out++ = ' ';
    column += static_cast<std::int64_t>(number.size()) + 1;
    out = lineEndUnlessFits(out, column, 0);
    fill_ += static_cast<std::size_t>(out - start);
    column_ = column;
  }

  // printCounts' loop for as many of the counts as it can take from the text of the first,
  // `number`: the records while the buffer has room for one with every line end it may hold and
  // the number stays at least 0 and short enough for a block. How many it put; 0 when it can
  // take none.
  std::int64_t putCountsInPlace(std::string_view label, std::string_view number, std::int64_t step,
                                std::int64_t count);

  void printTextInTurn(std::string_view text);
  void printPlainTextInTurn(std::string_view text);
  // The fit rule: a line end first when the text does not fit behind the stream column.
  void makeRoomFor(std::string_view text);
  // Room for `count` more bytes (at most the buffer size), writing out what is gathered first.
  void makeRoom(std::size_t count) {
    if (kBufferSize - fill_ < count) writeOut();
  }
  void putPlain(std::string_view text);
  void putByte(char c);

  ByteSink& out_;
  std::unique_ptr<char[]> buffer_;
  std::size_t fill_ = 0;
  std::int64_t column_ = 1;
  NumberText countText_;  // the text of the last count printCountOf printed
};

}  // namespace kroma
