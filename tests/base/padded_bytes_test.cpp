#include "base/padded_bytes.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string_view>
#include <type_traits>

namespace kroma {
namespace {

// Only a buffer that keeps the pad behind its bytes can make a view or a room of them: code
// outside a PaddedBuffer cannot make one from a pointer and a size.
static_assert(!std::is_constructible_v<PaddedView, const char*, std::size_t>);
static_assert(!std::is_constructible_v<PaddedView, std::string_view>);
static_assert(!std::is_constructible_v<PaddedRoom, char*, std::size_t>);
static_assert(std::is_copy_constructible_v<PaddedView>);

TEST(PaddedText, ViewsWhatWasGatheredWithThePadBehindIt) {
  PaddedText text;
  text.gather().assign("gathered");
  const PaddedView view = text.padGathered();
  EXPECT_EQ(view.text(), "gathered");
  // The pad is there to read.
  for (std::size_t i = 0; i < kPad; ++i) (void)view.data()[view.size() + i];
  text.assign("again");
  EXPECT_EQ(text.view().text(), "again");
}

TEST(PaddedText, KeepsWhatWasPutInItsRoom) {
  PaddedText text;
  const PaddedRoom room = text.room(3);
  ASSERT_TRUE(room);
  EXPECT_EQ(room.size(), 3u);
  // Bytes may be put in the pad and are not kept.
  for (std::size_t i = 0; i < 3 + kPad; ++i) room.data()[i] = 'x';
  EXPECT_EQ(text.keep(2), "xx");
}

TEST(PaddedView, TheEmptyLineHasAPadToo) {
  const PaddedView empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty.text(), "");
  for (std::size_t i = 0; i < kPad; ++i) EXPECT_EQ(empty.data()[i], '\0');
  EXPECT_FALSE(PaddedRoom());
}

}  // namespace
}  // namespace kroma
