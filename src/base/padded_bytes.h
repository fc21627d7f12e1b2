// Bytes of a line that lie in a buffer with a pad behind them. The hot loops move whole blocks of
// sixteen bytes, which may read and write past the last byte they use: a function that takes a
// PaddedView or a PaddedRoom may do that up to kPad bytes past its end. Only a buffer that keeps
// the pad behind its bytes (a PaddedBuffer) can make them, so the compiler checks the promise.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/text_primitives.h"

namespace kroma {

/// The bytes behind the data of every padded buffer that are never data: room for two blocks of
/// kPadBlock, the widest move in whole blocks.
inline constexpr std::size_t kPadBlock = 16;
inline constexpr std::size_t kPad = 2 * kPadBlock;

/// Bytes to read that are followed by at least kPad readable bytes of any value.
class PaddedView {
 public:
  /// The empty line, in a padded buffer of its own.
  PaddedView() : data_(kEmptyPadded), size_(0) {}

  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view text() const { return {data_, size_}; }

 private:
  friend class PaddedBuffer;
  PaddedView(const char* data, std::size_t size) : data_(data), size_(size) {}

  static constexpr char kEmptyPadded[kPad] = {};
  const char* data_;
  std::size_t size_;
};

/// Room for `size` bytes to write, followed by at least kPad writable bytes that are not data.
class PaddedRoom {
 public:
  /// No room.
  PaddedRoom() = default;

  char* data() const { return data_; }
  std::size_t size() const { return size_; }
  explicit operator bool() const { return data_ != nullptr; }

 private:
  friend class PaddedBuffer;
  PaddedRoom(char* data, std::size_t size) : data_(data), size_(size) {}

  char* data_ = nullptr;
  std::size_t size_ = 0;
};

/// What a buffer that keeps kPad bytes behind its data derives from: the one way to make views
/// and rooms of it.
class PaddedBuffer {
 protected:
  /// Views `size` bytes at `data`, which at least size + kPad bytes of the buffer follow.
  static PaddedView viewOf(const char* data, std::size_t size) { return {data, size}; }
  static PaddedRoom roomOf(char* data, std::size_t size) { return {data, size}; }
};

/// A text with the pad behind its bytes: where a line is gathered that crosses a block edge, or
/// put when the room in an output buffer is short.
class PaddedText : private PaddedBuffer {
 public:
  /// The text emptied, to gather bytes into; padGathered() then puts the pad behind them.
  Text& gather() {
    bytes_.clear();
    size_ = 0;
    return bytes_;
  }
  /// What gather() collected, with the pad put behind it: the text from now on.
  PaddedView padGathered() {
    size_ = bytes_.size();
    bytes_.resize(size_ + kPad);
    return view();
  }
  /// The text becomes `text`, with the pad behind it.
  void assign(std::string_view text) {
    gather().assign(text);
    padGathered();
  }
  /// The text (empty until padGathered() or assign()).
  PaddedView view() const { return viewOf(bytes_.data(), size_); }
  /// Room for `size` bytes; keep() then takes what was put there.
  PaddedRoom room(std::size_t size) {
    size_ = 0;
    bytes_.resize(size + kPad);
    return roomOf(bytes_.data(), size);
  }
  /// The first `count` bytes of room() (at most its size).
  std::string_view keep(std::size_t count) const { return {bytes_.data(), count}; }

 private:
  Text bytes_;
  std::size_t size_ = 0;
};

}  // namespace kroma
