#include "strip/color_stripper.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "core/byte_words.h"
#include "core/color_table.h"
#include "strip/replace_all.h"

namespace kroma {
namespace {

constexpr char kEsc = '\x1b';

// The stripped entries sorted by their third byte (the one after "ESC ["), so a sequence in a
// line is compared only with the few entries that share it. Every entry is longer than that.
// Entries that also have a sixth byte are sorted by the third and the sixth together, which
// leaves about one candidate each, since most entries differ there; the short ones stay sorted
// by the third byte alone. A text is looked for in its bucket of each kind: it can only start
// with an entry filed under its own bytes there.
// Each entry also keeps its first eight bytes as a word (with a mask where it is shorter), so
// one word comparison settles a candidate, and only a match looks at the bytes beyond.
class StrippedCodes {
 public:
  StrippedCodes() {
    const auto& codes = colorCodes();
    for (int n = kFirstStrippedCode; n <= kLastStrippedCode; ++n) {
      Entry& entry = entries_[static_cast<std::size_t>(n)];
      entry.code = codes[static_cast<std::size_t>(n)];
      const std::size_t head = std::min(entry.code.size(), byte_words::kWordSize);
      std::memcpy(&entry.head, entry.code.data(), head);
      std::memset(&entry.mask, 0xFF, head);
      Bucket& bucket = entry.code.size() > kSecondKeyIndex ? longBuckets_[pairKey(entry.code)]
                                                           : shortBuckets_[key(entry.code)];
      bucket.entries[bucket.count++] = static_cast<std::uint8_t>(n);
    }
  }

  // Length of the stripped entry `text` starts with, or 0. Every entry starts with ESC and none
  // is a prefix of another, so at most one distinct entry can match.
  std::size_t codeAt(std::string_view text) const {
    if (text.size() <= kKeyIndex) return 0;
    if (text.size() < byte_words::kWordSize) {
      const std::size_t found = codeAtShortText(shortBuckets_[key(text)], text);
      if (found != 0 || text.size() <= kSecondKeyIndex) return found;
      return codeAtShortText(longBuckets_[pairKey(text)], text);
    }
    const byte_words::Word head = byte_words::load(text.data());
    const std::size_t found = codeIn(longBuckets_[pairKey(text)], head, text);
    return found != 0 ? found : codeIn(shortBuckets_[key(text)], head, text);
  }

 private:
  static constexpr std::size_t kKeyIndex = 2;
  static constexpr std::size_t kSecondKeyIndex = 5;
  struct Entry {
    std::string_view code;
    byte_words::Word head = 0;
    byte_words::Word mask = 0;
  };
  struct Bucket {
    std::array<std::uint8_t, kLastStrippedCode - kFirstStrippedCode + 1> entries;
    std::uint8_t count = 0;
  };

  static std::size_t key(std::string_view text) {
    return static_cast<unsigned char>(text[kKeyIndex]);
  }
  // Both bytes folded into a bucket number; texts that share one are told apart by comparing.
  static std::size_t pairKey(std::string_view text) {
    return (key(text) ^
            (static_cast<std::size_t>(static_cast<unsigned char>(text[kSecondKeyIndex])) << 3)) &
           0xFF;
  }

  std::size_t codeIn(const Bucket& bucket, byte_words::Word head, std::string_view text) const {
    for (std::size_t i = 0; i < bucket.count; ++i) {
      const Entry& entry = entries_[bucket.entries[i]];
      if (((head ^ entry.head) & entry.mask) == 0 && restMatches(text, entry.code))
        return entry.code.size();
    }
    return 0;
  }

  // The bytes of code beyond its first eight, when text has them all.
  static bool restMatches(std::string_view text, std::string_view code) {
    if (code.size() <= byte_words::kWordSize) return true;
    if (text.size() < code.size()) return false;
    for (std::size_t i = byte_words::kWordSize; i < code.size(); ++i)
      if (text[i] != code[i]) return false;
    return true;
  }

  std::size_t codeAtShortText(const Bucket& bucket, std::string_view text) const {
    for (std::size_t i = 0; i < bucket.count; ++i) {
      std::string_view code = entries_[bucket.entries[i]].code;
      if (text.starts_with(code)) return code.size();
    }
    return 0;
  }

  std::array<Entry, kLastStrippedCode + 1> entries_;
  std::array<Bucket, 256> shortBuckets_;
  std::array<Bucket, 256> longBuckets_;
};

std::size_t strippedCodeAt(std::string_view text) {
  static const StrippedCodes codes;
  return codes.codeAt(text);
}

void markOneByOne(std::string_view line, Text& out) {
  Text work(line);
  const Text marker(1, kColorCodeMarker);
  for (int n = kFirstStrippedCode; n <= kLastStrippedCode; ++n)
    work = replaceAll(work, colorCode(n), marker);
  out = std::move(work);
}

}  // namespace

// One scan gives what the seventeen passes give. Entries hold ESC only as their first byte and
// none is a prefix of another, so occurrences in the line never overlap, whichever entry they
// belong to. A pass can never make a new occurrence either: the only new byte is the marker, and
// no entry contains a zero byte, so any occurrence after a pass lies in bytes that stood side by
// side in the line from the start. Every pass therefore removes just the original occurrences of
// its entry, and the order does not matter.
void markColorCodes(std::string_view line, Text& out) {
  // readLine never gives such a line; for one, the passes may raise error 5 on the way, and
  // taking the same path keeps that behaviour. Shorter lines only shrink, so they raise nothing.
  if (line.size() > static_cast<std::size_t>(kMaxTextLength)) {
    markOneByOne(line, out);
    return;
  }
  // The result is never longer than the line: room for all of it first, then plain copies.
  out.resize(line.size());
  char* to = out.data();
  const char* next = line.data();
  const char* const end = next + line.size();
  auto copyUpTo = [&](const char* stop) {
    const auto count = static_cast<std::size_t>(stop - next);
    if (count != 0) std::memcpy(to, next, count);
    to += count;
  };
  while (next != end) {
    const char* esc =
        static_cast<const char*>(std::memchr(next, kEsc, static_cast<std::size_t>(end - next)));
    if (esc == nullptr) break;
    copyUpTo(esc);
    std::size_t matched =
        strippedCodeAt(std::string_view(esc, static_cast<std::size_t>(end - esc)));
    *to++ = matched != 0 ? kColorCodeMarker : kEsc;
    next = esc + (matched != 0 ? matched : 1);
  }
  copyUpTo(end);
  out.resize(static_cast<std::size_t>(to - out.data()));
}

}  // namespace kroma
