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

}  // namespace

// The buffer is followed by slack that printCount's blocks may write into; it never holds data.
// It is not zeroed: only the bytes written are ever read, and a run that prints little touches
// few of its pages.
ByteStream::ByteStream(ByteSink& out)
    : out_(out), buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize + kPadBlock)) {}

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
