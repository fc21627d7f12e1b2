// Stream mode's output: the printed bytes gathered in a buffer of fixed size with the stream
// column, and the number text a count is printed with. Short texts that need neither a line end
// nor a write are appended inline, since the runs print a few of them for every line.
#pragma once

#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>

#include "core/byte_words.h"
#include "core/screen_model.h"

namespace kroma {

class ByteSink;

// The number text: the sign byte, the digits and one blank; at most 21 bytes for a 64-bit
// number. The runs print counts that go up or down by one, so the text of the last number is
// kept and stepped digit by digit; any other number is formatted afresh. Both give the same text.
class NumberText {
 public:
  std::string_view of(std::int64_t n) {
    if (valid_ && value_ >= 0 && n >= 0) {
      if (n - value_ == 1) return stepUp(n);
      if (value_ - n == 1) return stepDown(n);
      if (n == value_) return text();
    }
    return format(n);
  }

 private:
  std::string_view text() const {
    return std::string_view(begin_, static_cast<std::size_t>(std::end(buffer_) - begin_));
  }
  // The digits run from just behind the sign byte to just before the trailing blank.
  char* lastDigit() { return std::end(buffer_) - 2; }

  std::string_view stepUp(std::int64_t n) {
    char* digit = lastDigit();
    if (*digit != '9') {  // the usual step: only the last digit changes
      ++*digit;
      value_ = n;
      return text();
    }
    return carryUp(n);
  }

  std::string_view format(std::int64_t n);
  std::string_view carryUp(std::int64_t n);
  std::string_view stepDown(std::int64_t n);

  char buffer_[24];
  char* begin_ = std::end(buffer_);
  std::int64_t value_ = 0;
  bool valid_ = false;
};

class ByteStream {
 public:
  static constexpr std::size_t kBufferSize = 64 * 1024;

  explicit ByteStream(ByteSink& out);

  /// The fit rule, then the bytes of text.
  void printText(std::string_view text) {
    if (!hasLowByte(text) && appendsInPlace(text)) return;
    printTextInTurn(text);
  }

  /// printText for a text known to hold no special byte, such as a number text.
  void printPlainText(std::string_view text) {
    if (appendsInPlace(text)) return;
    printPlainTextInTurn(text);
  }

  /// `count` blanks at the stream column; no fit rule.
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
  static constexpr std::size_t kShortText = 2 * byte_words::kWordSize;

  // Whether a short text may hold a byte below 14, where every special byte lies; a long text
  // counts as holding one, so that it takes the general path. For eight bytes or more the first
  // and the last eight bytes cover the text.
  static bool hasLowByte(std::string_view text) {
    constexpr unsigned char kAboveSpecial = '\r' + 1;
    if (text.size() > kShortText) return true;
    if (text.size() >= byte_words::kWordSize) {
      return byte_words::holdsByteBelow(byte_words::load(text.data()), kAboveSpecial) ||
             byte_words::holdsByteBelow(
                 byte_words::load(text.data() + text.size() - byte_words::kWordSize),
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
};

}  // namespace kroma
