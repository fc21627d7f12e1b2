#include "console/stream_output.h"

#include <algorithm>
#include <array>

#include "base/signals.h"
#include "console/console.h"

namespace kroma {
namespace {

// The bytes that stream mode does not pass through as they are: line breaks become CR LF, and
// tabs, vertical tabs and form feeds move the stream column in their own way.
constexpr std::array<bool, 256> kStreamSpecial = [] {
  std::array<bool, 256> table{};
  for (char c : {'\t', '\n', '\v', '\f', '\r'}) table[static_cast<unsigned char>(c)] = true;
  return table;
}();

bool holdsStreamSpecial(std::string_view text) {
  for (char c : text)
    if (kStreamSpecial[static_cast<unsigned char>(c)]) return true;
  return false;
}

// Whether every byte of text goes out as it is. Every special byte lies below 14, so words
// without such a byte are passed over whole.
bool isPlainStreamText(std::string_view text) {
  constexpr std::size_t kWordSize = sizeof(std::uint64_t);
  while (text.size() >= kWordSize) {
    if (byte_scan::holdsByteBelow(byte_scan::loadBytes(text.data()), '\r' + 1))
      return !holdsStreamSpecial(text);
    text.remove_prefix(kWordSize);
  }
  return !holdsStreamSpecial(text);
}

// The bytes of a count's number text and the blank behind it, copied and stepped as one value.
using TextBlock = unsigned char __attribute__((vector_size(kPadBlock)));

// The number text in `bytes` (a blank for the sign, size - 2 digits and a blank, with the
// record's blank behind it) stepped by `step` where its last digit carries or borrows: its new
// size, or 0 where the text would no longer fit in a block or the number would go below 0.
[[gnu::noinline]] std::size_t stepPastLastDigit(unsigned char* bytes, std::size_t size,
                                                std::int64_t step) {
  const std::size_t last = size - 2;
  std::size_t digit = last;
  if (step > 0) {
    while (bytes[digit] == '9') bytes[digit--] = '0';  // the sign byte stops the carry
    if (digit > 0) {
      ++bytes[digit];
      return size;
    }
    // All nines: a 1 and as many zeros, one digit longer.
    if (size + 2 > sizeof(TextBlock)) return 0;
    bytes[1] = '1';
    bytes[size - 1] = '0';
    bytes[size] = ' ';
    bytes[size + 1] = ' ';
    return size + 1;
  }
  while (digit > 0 && bytes[digit] == '0') bytes[digit--] = '9';
  if (digit == 0) return 0;  // the number was 0
  --bytes[digit];
  // No leading zero: 10 becomes 9.
  if (digit == 1 && bytes[1] == '0' && last > 1) {
    std::memmove(bytes + 1, bytes + 2, size - 2);
    bytes[size - 1] = ' ';
    return size - 1;
  }
  return size;
}

// A number text in a block, with what steps it by one, up or down, in the block itself: by its
// last digit `lastSteps` times more, then by a carry or a borrow into the digit before
// `carrySteps` times more. What needs more is done on its bytes (stepPastLastDigit).
struct SteppedText {
  // The text of `size` bytes in `bytes`, the record's blank behind it.
  [[gnu::always_inline]] SteppedText(const unsigned char* bytes, std::size_t size,
                                     std::int64_t step) {
    std::memcpy(&text, bytes, sizeof text);
    const std::size_t last = size - 2;
    const auto up = static_cast<unsigned char>(step);
    unsigned char steps[sizeof(TextBlock)] = {};
    steps[last] = up;
    std::memcpy(&lastStep, steps, sizeof lastStep);
    lastSteps = step > 0 ? '9' - bytes[last] : bytes[last] - '0';
    carrySteps = 0;
    if (last < 2) return;  // one digit: its carry makes a new digit, and a borrow ends at 0
    steps[last] = static_cast<unsigned char>(-9 * step);
    steps[last - 1] = up;
    std::memcpy(&carryStep, steps, sizeof carryStep);
    // The first digit is not borrowed down to 0, which would leave a leading zero.
    const int lowest = last - 1 == 1 ? '1' : '0';
    carrySteps = step > 0 ? '9' - bytes[last - 1] : bytes[last - 1] - lowest;
  }

  // One step, false where it needs the bytes.
  [[gnu::always_inline]] bool stepInBlock() {
    if (lastSteps > 0) {
      --lastSteps;
      text += lastStep;
      return true;
    }
    if (carrySteps <= 0) return false;
    --carrySteps;
    lastSteps = 9;
    text += carryStep;
    return true;
  }

  TextBlock text;
  TextBlock lastStep;
  TextBlock carryStep{};
  int lastSteps;
  int carrySteps;
};

}  // namespace

// The buffer is followed by slack that printCount's blocks may write into; it never holds data.
// It is not zeroed: only the bytes written are ever read, and a run that prints little touches
// few of its pages.
ByteStream::ByteStream(ByteSink& out)
    : out_(out), buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize + kPadBlock)) {}

void ByteStream::printCounts(std::string_view label, std::int64_t first, std::int64_t step,
                             std::int64_t count) {
  std::int64_t n = first;
  while (count > 0) {
    const std::string_view number = countText_.of(n);
    std::int64_t put = putCountsInPlace(label, number, step, count);
    if (put == 0) {
      printCount(label, number);
      put = 1;
    }
    n += put * step;
    count -= put;
  }
}

std::int64_t ByteStream::putCountsInPlace(std::string_view label, std::string_view number,
                                          std::int64_t step, std::int64_t count) {
  constexpr std::size_t kWordSize = sizeof(std::uint64_t);
  constexpr std::int64_t kRow = ScreenModel::kColumns;
  // The most a record of this loop moves the fill by: the label's word, the number's block and
  // a line end.
  constexpr auto kMostRecordMove = static_cast<std::int64_t>(kWordSize + sizeof(TextBlock) + 2);
  if (label.size() > kWordSize || number.size() + 1 > sizeof(TextBlock) || number[0] == '-' ||
      fill_ > kBufferSize - kMostCountRecord)
    return 0;
  // Local copies, so that the byte stores into the buffer leave them in registers.
  std::uint64_t labelWord;
  std::memcpy(&labelWord, label.data(), kWordSize);
  const auto labelSize = static_cast<std::int64_t>(label.size());
  unsigned char bytes[sizeof(TextBlock)];
  std::memcpy(bytes, number.data(), sizeof bytes);
  std::size_t size = number.size();
  bytes[size] = ' ';
  SteppedText text(bytes, size, step);
  auto numberSize = static_cast<std::int64_t>(size);
  std::int64_t record = labelSize + numberSize + 1;

  // Offsets in the buffer. The column is kept as the offset where column 81 of the row lies
  // (a column past 82 acts as 82 does: the record starts with a line end), and the last offset a
  // record may start at and end within the row.
  char* const buffer = buffer_.get();
  const auto lastStart = static_cast<std::int64_t>(kBufferSize - kMostCountRecord);
  auto at = static_cast<std::int64_t>(fill_);
  std::int64_t rowEnd = at + kRow + 1 - std::min(column_, kRow + 2);
  std::int64_t rowLast = rowEnd - record;
  std::int64_t left = count;
  // Where a span of the most records, ten, has room in any case.
  const std::int64_t lastRoomyStart = lastStart - 9 * kMostRecordMove;
  while (at <= lastStart) {
    // A span of records whose texts differ in their last digit only, and that all have room.
    std::int64_t span = std::min(left, std::int64_t{text.lastSteps} + 1);
    if (at > lastRoomyStart) span = std::min(span, (lastStart - at) / kMostRecordMove + 1);
    left -= span;
    // Stepped before each record, from one step before the first.
    TextBlock shown = text.text - text.lastStep;
    for (std::int64_t k = span; k != 0; --k) {
      shown += text.lastStep;
      if (at <= rowLast) {
        std::memcpy(buffer + at, &labelWord, kWordSize);
        std::memcpy(buffer + at + labelSize, &shown, sizeof(TextBlock));
        at += record;
      } else {
        // The line end the fit rule puts before the label, before the number, or behind the
        // blank; the next row starts behind it.
        const std::int64_t room = rowEnd - at;
        std::int64_t rowStart;
        if (room < labelSize) {
          std::memcpy(buffer + at, "\r\n", 2);
          std::memcpy(buffer + at + 2, &labelWord, kWordSize);
          std::memcpy(buffer + at + 2 + labelSize, &shown, sizeof(TextBlock));
          rowStart = at + 2;
        } else if (room < labelSize + numberSize) {
          std::memcpy(buffer + at, &labelWord, kWordSize);
          std::memcpy(buffer + at + labelSize, "\r\n", 2);
          std::memcpy(buffer + at + labelSize + 2, &shown, sizeof(TextBlock));
          rowStart = at + labelSize + 2;
        } else {
          std::memcpy(buffer + at, &labelWord, kWordSize);
          std::memcpy(buffer + at + labelSize, &shown, sizeof(TextBlock));
          std::memcpy(buffer + at + record, "\r\n", 2);
          rowStart = at + record + 2;
        }
        at += record + 2;
        rowEnd = rowStart + kRow;
        rowLast = rowEnd - record;
      }
    }
    text.text = shown;
    text.lastSteps -= static_cast<int>(span - 1);
    if (left == 0) break;
    if (text.stepInBlock()) continue;
    // A carry or a borrow past the digit before, one step in a hundred: on the text's bytes.
    std::memcpy(bytes, &text.text, sizeof bytes);
    size = stepPastLastDigit(bytes, size, step);
    if (size == 0) break;
    text = SteppedText(bytes, size, step);
    numberSize = static_cast<std::int64_t>(size);
    record = labelSize + numberSize + 1;
    rowLast = rowEnd - record;
  }
  fill_ = static_cast<std::size_t>(at);
  column_ = kRow + 1 - (rowEnd - at);
  return count - left;
}

void ByteStream::printTextInTurn(std::string_view text) {
  makeRoomFor(text);
  // Without a byte of its own kind every byte goes out as it is and moves the column by one:
  // the same bytes and column as byte by byte, in one copy.
  if (isPlainStreamText(text)) {
    putPlain(text);
  } else {
    for (char c : text) putByte(c);
  }
}

void ByteStream::printPlainTextInTurn(std::string_view text) {
  makeRoomFor(text);
  putPlain(text);
}

void ByteStream::lineEnd() {
  makeRoom(2);
  buffer_[fill_++] = '\r';
  buffer_[fill_++] = '\n';
  column_ = 1;
}

void ByteStream::writeOut() {
  if (fill_ == 0) return;
  // Once a terminating signal has come the run ends without another write that may wait: a
  // reader that takes nothing would keep the process waiting for as long as it lives.
  if (pendingSignal() != 0) {
    fill_ = 0;
    return;
  }
  out_.write(std::string_view(buffer_.get(), fill_));
  fill_ = 0;
}

void ByteStream::makeRoomFor(std::string_view text) {
  if (!ScreenModel::fitsAt(column_, static_cast<std::int64_t>(text.size())) && column_ > 1)
    lineEnd();
}

void ByteStream::putPlain(std::string_view text) {
  column_ += static_cast<std::int64_t>(text.size());
  while (!text.empty()) {
    makeRoom(std::min(text.size(), kBufferSize));
    const std::size_t count = std::min(text.size(), kBufferSize - fill_);
    std::memcpy(buffer_.get() + fill_, text.data(), count);
    fill_ += count;
    text.remove_prefix(count);
  }
}

void ByteStream::putByte(char c) {
  switch (c) {
    case '\n':
    case '\r':
      lineEnd();
      return;
    case '\v':
    case '\f':
      column_ = 1;
      break;
    case '\t':
      column_ = 1 + (column_ + 8) / 8 * 8;
      break;
    default:
      ++column_;
      break;
  }
  makeRoom(1);
  buffer_[fill_++] = c;
}

}  // namespace kroma
