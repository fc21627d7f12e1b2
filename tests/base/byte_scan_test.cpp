#include "base/byte_scan.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace kroma {
namespace {

// Every set is scanned with the portable words and, where the build has it, with SSE2.
template <typename Set, typename Blocks>
struct Scanner {
  using ByteSetType = Set;
  using BlocksType = Blocks;
};

using LineBytes = ByteSet<0, 10, 13, 26>;
using Escape = ByteSet<0x1b>;
using HighBytes = ByteSet<0x80, 0xff>;

using Scanners =
    testing::Types<Scanner<LineBytes, byte_scan::WordBlocks>,
                   Scanner<Escape, byte_scan::WordBlocks>, Scanner<HighBytes, byte_scan::WordBlocks>
#if defined(__SSE2__)
                   ,
                   Scanner<LineBytes, byte_scan::Sse2Blocks>,
                   Scanner<Escape, byte_scan::Sse2Blocks>, Scanner<HighBytes, byte_scan::Sse2Blocks>
#endif
                   >;

class ScannerNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    std::string set = std::is_same_v<typename T::ByteSetType, LineBytes> ? "LineBytes"
                      : std::is_same_v<typename T::ByteSetType, Escape>  ? "Escape"
                                                                         : "HighBytes";
    return set +
           (std::is_same_v<typename T::BlocksType, byte_scan::WordBlocks> ? "InWords" : "WithSse2");
  }
};

template <typename T>
class ByteScanTest : public testing::Test {
 protected:
  using Set = typename T::ByteSetType;
  using Scan = ByteScan<Set, typename T::BlocksType>;

  // The bytes of the set, and bytes that are not in it but lie close to them: one off, the same
  // low bits with the high bit set or cleared, and the neighbours of the highest.
  static std::vector<unsigned char> members() {
    std::vector<unsigned char> found;
    for (int b = 0; b < 256; ++b)
      if (Set::holds(static_cast<unsigned char>(b))) found.push_back(static_cast<unsigned char>(b));
    return found;
  }
  static std::vector<unsigned char> strangers() {
    std::vector<unsigned char> near;
    for (unsigned char b : members())
      for (int other : {b - 1, b + 1, b ^ 0x80, b ^ 0x01, b ^ 0x40})
        if (other >= 0 && other < 256 && !Set::holds(static_cast<unsigned char>(other)))
          near.push_back(static_cast<unsigned char>(other));
    return near;
  }

  // Every index of a byte of the set in data[from, end), the plain way.
  static std::vector<std::size_t> expectedHits(const std::string& data, std::size_t from) {
    std::vector<std::size_t> hits;
    for (std::size_t i = from; i < data.size(); ++i)
      if (Set::holds(static_cast<unsigned char>(data[i]))) hits.push_back(i);
    return hits;
  }

  static std::vector<std::size_t> scannedHits(const std::string& data, std::size_t from) {
    Scan scan(data.data(), data.size());
    std::vector<std::size_t> hits;
    for (std::size_t at = scan.firstFrom(from); at != data.size(); at = scan.firstFrom(at + 1))
      hits.push_back(at);
    return hits;
  }
};

TYPED_TEST_SUITE(ByteScanTest, Scanners, ScannerNames);

// Two pages, the second of which may not be read: bytes placed so that they end where it begins
// make any read past their end stop the test with SIGSEGV, in every build.
class GuardedBytes {
 public:
  GuardedBytes() : page_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
    void* pages =
        mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) std::abort();
    base_ = static_cast<char*>(pages);
    if (mprotect(base_ + page_, page_, PROT_NONE) != 0) std::abort();
  }
  ~GuardedBytes() { munmap(base_, 2 * page_); }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;

  /// A copy of `bytes` that ends right before the unreadable page.
  const char* place(std::string_view bytes) {
    char* at = base_ + page_ - bytes.size();
    std::memcpy(at, bytes.data(), bytes.size());
    return at;
  }

 private:
  std::size_t page_;
  char* base_;
};

// One byte of the set, or none, at every place of runs up to three SSE2 blocks long (the first
// and last byte of every block, and the byte past the end, all come up), asked for from every
// start: the run once right before a page that may not be read, and once followed by bytes of
// the set. A scan that reads, or reports, one byte past the end fails here.
TYPED_TEST(ByteScanTest, NeverLooksAtTheBytePastTheEnd) {
  GuardedBytes guarded;
  for (unsigned char member : this->members()) {
    for (std::size_t size = 0; size <= 48; ++size) {
      for (std::size_t at = 0; at <= size; ++at) {  // at == size: no byte of the set
        std::string data(size, 'a');
        if (at < size) data[at] = static_cast<char>(member);
        const std::string followed = data + std::string(16, static_cast<char>(member));
        for (const char* bytes : {guarded.place(data), followed.data()}) {
          for (std::size_t from = 0; from <= size; ++from) {
            typename TestFixture::Scan scan(bytes, size);
            const std::size_t expected = from <= at ? at : size;
            ASSERT_EQ(scan.firstFrom(from), expected)
                << "byte " << int(member) << ", size " << size << ", at " << at << ", from " << from
                << (bytes == followed.data() ? ", set bytes past the end" : "");
            if (expected < size) {
              ASSERT_EQ(scan.firstFrom(expected + 1), size) << "past it, size " << size;
            }
          }
        }
      }
    }
  }
}

// One byte of the set at every offset of runs from empty to past two SSE2 blocks, asked for
// from every position before it, at it and one past it: the first and last positions of whole
// blocks and of the block that overlaps the end all come up.
TYPED_TEST(ByteScanTest, FindsOneByteAtEveryOffsetFromEveryStart) {
  for (unsigned char member : this->members()) {
    for (std::size_t size = 0; size <= 40; ++size) {
      for (std::size_t at = 0; at < size; ++at) {
        std::string data(size, 'a');
        data[at] = static_cast<char>(member);
        for (std::size_t from = 0; from <= at; ++from) {
          typename TestFixture::Scan scan(data.data(), data.size());
          ASSERT_EQ(scan.firstFrom(from), at)
              << "byte " << int(member) << ", size " << size << ", from " << from;
          ASSERT_EQ(scan.firstFrom(at + 1), size) << "past it, size " << size << ", at " << at;
        }
      }
      const std::string none(size, 'a');
      typename TestFixture::Scan scan(none.data(), none.size());
      ASSERT_EQ(scan.firstFrom(0), size);
      ASSERT_EQ(scan.firstFrom(size), size);
    }
  }
}

// Runs of bytes of the set next to bytes close to them but not in it, found one after another
// in order, however the run starts against the blocks.
TYPED_TEST(ByteScanTest, FindsEveryByteInOrderAndNoOther) {
  const std::vector<unsigned char> members = this->members();
  const std::vector<unsigned char> strangers = this->strangers();
  ASSERT_FALSE(strangers.empty());
  for (std::size_t pattern = 0; pattern < 64; ++pattern) {
    std::string data;
    for (std::size_t i = 0; i < 70; ++i) {
      const bool member = (i * 7 + pattern * 3) % 5 == 0 || (pattern & (1u << (i % 6))) != 0;
      data += static_cast<char>(member ? members[(i + pattern) % members.size()]
                                       : strangers[(i * 3 + pattern) % strangers.size()]);
    }
    for (std::size_t from : {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{17}})
      ASSERT_EQ(this->scannedHits(data, from), this->expectedHits(data, from))
          << "pattern " << pattern << ", from " << from;
  }
}

// The scan without an end for the line scans, over text whose bytes all lie just above the
// set's highest, the high bytes and the highest itself: the first byte no higher than it at
// every place of runs past two tests long, found from every start before it, the stop byte
// behind the run being found when the run holds none.
TYPED_TEST(ByteScanTest, LowByteScanFindsTheFirstByteNoHigherThanTheHighest) {
  using Set = typename TestFixture::Set;
  using Blocks = typename TypeParam::BlocksType;
  if constexpr (Set::kHighest < 128) {
    constexpr auto highest = static_cast<char>(Set::kHighest);
    const std::string above = {static_cast<char>(Set::kHighest + 1), '\x7f', '\x80', '\xff', 'a'};
    for (const char low : {highest, '\0', static_cast<char>(Set::kHighest / 2)}) {
      for (std::size_t size = 0; size <= 3 * Blocks::kLowScanSize; ++size) {
        for (std::size_t at = 0; at <= size; ++at) {  // at == size: only the stop byte
          std::string data;
          for (std::size_t i = 0; i < size; ++i) data += above[i % above.size()];
          data += low;                                     // the stop byte
          data += std::string(Blocks::kLowScanSize, 'a');  // readable behind it
          data[at] = low;
          for (std::size_t from = 0; from <= at; ++from)
            ASSERT_EQ((firstLowByteFrom<Set, Blocks>(data.data(), from)), at)
                << "byte " << int(low) << ", size " << size << ", from " << from;
        }
      }
    }
  }
}

// The block copy that marks the low bytes, for the copy of lines from buffer to buffer: every
// byte no higher than the set's highest is marked, and no higher byte below the first of them
// (SSE2 marks no higher byte at all); the block is copied as it is.
TYPED_TEST(ByteScanTest, BlockCopyMarksEveryLowByte) {
  using Set = typename TestFixture::Set;
  using Blocks = typename TypeParam::BlocksType;
  if constexpr (Set::kHighest < 128) {
    const std::string bytes = {'\0',
                               static_cast<char>(Set::kHighest),
                               static_cast<char>(Set::kHighest + 1),
                               '\x7f',
                               '\x80',
                               '\xff',
                               'a',
                               '\t'};
    for (std::size_t pattern = 0; pattern < 4096; ++pattern) {
      char block[Blocks::kSize];
      for (std::size_t i = 0; i < Blocks::kSize; ++i)
        block[i] = bytes[(pattern * (i + 3) + (pattern >> (i % 8)) + i) % bytes.size()];
      char copy[Blocks::kSize] = {};
      const auto mask = Blocks::template copyAndLowBytesAt<Set::kHighest>(block, copy);
      ASSERT_EQ(std::memcmp(copy, block, Blocks::kSize), 0) << "pattern " << pattern;
      bool lowSeen = false;
      for (std::size_t i = 0; i < Blocks::kSize; ++i) {
        const bool low = static_cast<unsigned char>(block[i]) <= Set::kHighest;
        // The mark of byte i is the last bit of its place in the mask.
        const bool marked = ((mask >> ((i + 1) * Blocks::kBitsPerByte - 1)) & 1) != 0;
        if (low || !lowSeen || Blocks::kBitsPerByte == 1) {
          ASSERT_EQ(marked, low) << "pattern " << pattern << ", byte " << i;
        }
        lowSeen = lowSeen || low;
      }
    }
  }
}

}  // namespace
}  // namespace kroma
