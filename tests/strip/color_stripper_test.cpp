#include "strip/color_stripper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/color_table.h"
#include "strip/escape_grammar.h"
#include "strip/escape_sequences.h"
#include "strip/replace_all.h"
#include "support/escape_reference.h"
#include "support/padded_lines.h"

namespace kroma {
namespace {

using testing_support::PaddedLine;
using testing_support::PaddedOutput;

using namespace std::string_literals;

const std::string kEsc = "\x1b";

// What the strip run would get from replaceAll with each stripped entry in turn: the text, or
// the number of the error raised.
struct Outcome {
  std::optional<Text> text;
  int error = 0;
  bool operator==(const Outcome&) const = default;
};

Outcome oneByOne(const std::string& line) {
  try {
    return {markOneByOne(line), 0};
  } catch (const KromaError& e) {
    return {std::nullopt, e.number()};
  }
}

// markColorCodes of the line, whose pad starts with `after` and colour sequences (so that an
// entry taken from there shows), into room of exactly the size it may use (so that a byte put
// past it is caught by the address checks of the sanitized build).
Text markedInBlocks(const std::string& line, const std::string& after = "") {
  const PaddedLine input(line, after + "\x1b[0m\x1b[40m\x1b[0;3", '\x1b');
  PaddedOutput room(line.size());
  KeptSequences kept;
  return Text(room.first(markColorCodes(input.view(), 1, room.room(), kept)));
}

Outcome inOneScan(const std::string& line) {
  return {markedInBlocks(line), 0};
}

// The single scan relies on these properties of the table.
TEST(ColorTableShapeTest, EntriesStartWithEscHoldNoOtherEscOrZeroAndNoneIsAPrefixOfAnother) {
  const auto& codes = colorCodes();
  for (int n = 0; n < kColorCodeCount; ++n) {
    std::string_view code = codes[static_cast<std::size_t>(n)];
    SCOPED_TRACE(n);
    ASSERT_GE(code.size(), 2u);
    EXPECT_EQ(code[0], '\x1b');
    EXPECT_EQ(code.find('\x1b', 1), std::string_view::npos);
    EXPECT_EQ(code.find('\0'), std::string_view::npos);
    for (int m = 0; m < kColorCodeCount; ++m) {
      std::string_view other = codes[static_cast<std::size_t>(m)];
      if (m == n || code == other) continue;
      EXPECT_FALSE(other.starts_with(code)) << n << " is a prefix of " << m;
    }
  }
  EXPECT_EQ(codes[0], codes[8]);
}

TEST(MarkColorCodesTest, EveryStrippedEntryBecomesOneZeroByte) {
  for (int n = kFirstStrippedCode; n <= kLastStrippedCode; ++n) {
    SCOPED_TRACE(n);
    std::string code(colorCode(n));
    EXPECT_EQ(markedInBlocks(code), "\0"s);
    EXPECT_EQ(markedInBlocks("a" + code + "b" + code + code), "a\0b\0\0"s);
  }
}

TEST(MarkColorCodesTest, EntryZeroGoesWithEntryEight) {
  EXPECT_EQ(markedInBlocks("x"s + std::string(colorCode(0)) + "y"), "x\0y"s);
}

TEST(MarkColorCodesTest, ColoredLineStripsToItsFields) {
  std::string line = std::string(colorCode(1)) + "Name     " + std::string(colorCode(15)) +
                     "Value" + std::string(colorCode(17));
  EXPECT_EQ(markedInBlocks(line), "\0Name     \0Value\0"s);
}

struct KeptCase {
  const char* name;
  std::string line;
};

void PrintTo(const KeptCase& c, std::ostream* os) {
  *os << c.name;
}

class MarkColorCodesKeepsTest : public ::testing::TestWithParam<KeptCase> {};

TEST_P(MarkColorCodesKeepsTest, LineUnchanged) {
  EXPECT_EQ(markedInBlocks(GetParam().line), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    OtherBytes, MarkColorCodesKeepsTest,
    ::testing::Values(KeptCase{"Empty", ""}, KeptCase{"Plain", "no colour here"},
                      KeptCase{"ClearScreen", "a\x1b[2Jb"}, KeptCase{"BoldBlack", "\x1b[1;30;40m"},
                      KeptCase{"OtherBackground", "\x1b[0;34;41m"},
                      KeptCase{"ShortReset", "\x1b[m"}, KeptCase{"CutEntry", "\x1b[0;34;40"},
                      KeptCase{"CutAtLineEnd", "text\x1b[0;3"}, KeptCase{"StrayEsc", "\x1b\x1b"},
                      KeptCase{"ZeroBytes", "a\0\0b"s},
                      KeptCase{"EntryBrokenByZeroByte", "\x1b[0\0m"s}),
    [](const ::testing::TestParamInfo<KeptCase>& info) { return std::string(info.param.name); });

TEST(MarkColorCodesTest, EntryRightAfterACutOneIsStillFound) {
  EXPECT_EQ(markedInBlocks("\x1b[0;3\x1b[0m"), "\x1b[0;3\0"s);
  EXPECT_EQ(markedInBlocks("\x1b\x1b[40m"), "\x1b\0"s);
}

// The look-up held against the table itself: every entry with one byte changed to any value,
// followed by nothing or by more bytes, and every entry cut short at the end of the line (in
// blocks, with its rest in the bytes behind the line), strip as the passes of replaceAll do.
TEST(MarkColorCodesTest, SameAsReplacingEachEntryInTurnForEveryEntryOneByteOffOrCutShort) {
  for (int n = 0; n < kColorCodeCount; ++n) {
    const std::string code(colorCode(n));
    for (std::size_t at = 0; at < code.size(); ++at) {
      for (const std::string tail : {"", "40m;40m;40m"}) {
        for (int b = 0; b < 256; ++b) {
          std::string line = "<" + code + tail;
          line[1 + at] = static_cast<char>(b);
          ASSERT_EQ(inOneScan(line), oneByOne(line))
              << "entry " << n << ", byte " << at << " made " << b << ", tail " << tail;
          ASSERT_EQ(markedInBlocks(line), *oneByOne(line).text)
              << "in blocks: entry " << n << ", byte " << at << " made " << b << ", tail " << tail;
        }
      }
      const std::string cut = "text" + code.substr(0, at);
      ASSERT_EQ(inOneScan(cut), oneByOne(cut)) << "entry " << n << " cut to " << at;
      ASSERT_EQ(markedInBlocks(cut, code.substr(at)), *oneByOne(cut).text)
          << "in blocks: entry " << n << " cut to " << at;
    }
  }
}

// Builds lines from pieces chosen by a fixed-seed engine (raw mt19937 output is the same on
// every standard library), so each run checks the same lines.
class LineMaker {
 public:
  std::string line() {
    std::string result;
    for (std::uint32_t pieces = below(30); pieces > 0; --pieces) addPiece(result);
    return result;
  }

 private:
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(engine_() % n); }

  std::string_view anyEntry() { return colorCode(static_cast<int>(below(kColorCodeCount))); }

  void addPiece(std::string& out) {
    static const std::array<std::string_view, 8> others{"\x1b[2J", "\x1b[1;30;40m", "\x1b[0;30;41m",
                                                        "\x1b[m",  "\x1b[0;34;40",  "\x1b[",
                                                        "\x1b[0",  "\x1b[4"};
    switch (below(8)) {
      case 0:
        out.push_back(static_cast<char>(below(256)));
        break;
      case 1:
        out.append("plain");
        break;
      case 2:
      case 3:
        out.append(anyEntry());
        break;
      case 4: {
        std::string_view entry = anyEntry();
        out.append(entry.substr(0, 1 + below(static_cast<std::uint32_t>(entry.size() - 1))));
        break;
      }
      case 5:
        out.append(others[below(others.size())]);
        break;
      case 6:
        out.push_back('\x1b');
        break;
      default:
        out.push_back('\0');
    }
  }

  std::mt19937 engine_{20240611u};
};

TEST(MarkColorCodesTest, SameAsReplacingEachEntryInTurnOverGeneratedLines) {
  LineMaker maker;
  for (int i = 0; i < 20000; ++i) {
    std::string line = maker.line();
    Outcome expected = oneByOne(line);
    ASSERT_EQ(inOneScan(line), expected) << "line " << i;
    ASSERT_EQ(markedInBlocks(line), *expected.text) << "in blocks: line " << i;
  }
}

// The longest lines that reading gives, and the oracle's error just past them, which the reader
// raises before any line gets that long.
TEST(MarkColorCodesTest, SameAsReplacingEachEntryInTurnUpToTheTextLimit) {
  std::string plain(kMaxTextLength - 1, 'a');
  std::string colored = std::string(colorCode(3)) + std::string(kMaxTextLength - 11, 'a');
  for (const std::string& line : {plain, colored}) EXPECT_EQ(inOneScan(line), oneByOne(line));
  const std::string tooLong = std::string(colorCode(3)) + std::string(kMaxTextLength, 'a');
  EXPECT_EQ(oneByOne(tooLong).error, errors::kIllegalFunctionCall);
}

// The other escape sequences marking keeps: counted as --all reads them (a string's ESC \\ end
// inside the sequence, not a second one; a broken or cut-off sequence not at all), the first one
// noted with its line, and not one byte of the marked line changed by the counting.
struct KeptSequenceCase {
  const char* name;
  std::string line;
  std::uint64_t count;
  std::string first;  // the first kept sequence, whole
};

void PrintTo(const KeptSequenceCase& c, std::ostream* out) {
  *out << c.name;
}

class KeptSequencesTest : public testing::TestWithParam<KeptSequenceCase> {};

// The marker's kept sequences after it has marked `line` as line `number`, and `marked`, what
// it put for it.
// The pad behind a line in these tests: what would complete a sequence the line end cuts (a
// CSI's final byte, a short escape's, a string's BEL and ESC \\) and an entry, so a look past
// the end shows.
const std::string kPadAfterLine = "m\a\x1b\\\x1b[0m\x1b[01;3";

KeptSequences keptAfter(ColorCodeMarker& marker, const std::string& line, std::int64_t number,
                        Text* marked = nullptr) {
  const PaddedLine input(line, kPadAfterLine, '\x1b');
  PaddedOutput room(line.size());
  const std::size_t size = marker.put(input.view(), marker.plan(input.view(), number), room.room());
  if (marked != nullptr) *marked = Text(room.first(size));
  return marker.kept();
}

TEST_P(KeptSequencesTest, AreCountedAsAllReadsThemAndTheFirstIsNoted) {
  const KeptSequenceCase& c = GetParam();
  ColorCodeMarker marker;
  Text marked;
  const KeptSequences kept = keptAfter(marker, c.line, 7, &marked);
  EXPECT_EQ(marked, markedInBlocks(c.line)) << "the marked line is that of markColorCodes";
  EXPECT_EQ(kept.count, c.count);
  EXPECT_EQ(kept.firstLength, c.first.size());
  if (c.count == 0) return;
  EXPECT_EQ(kept.firstLine, 7);
  const std::size_t shown = std::min(c.first.size(), KeptSequences::kShownBytes);
  EXPECT_EQ(std::string(kept.first.data(), shown), c.first.substr(0, shown));
}

// Counts go on over the lines; the first one noted stays the first.
TEST_P(KeptSequencesTest, AddUpOverTheLinesAndKeepTheFirst) {
  const KeptSequenceCase& c = GetParam();
  ColorCodeMarker marker;
  keptAfter(marker, "\x1b[K", 3);
  const KeptSequences kept = keptAfter(marker, c.line, 7);
  EXPECT_EQ(kept.count, 1 + c.count);
  EXPECT_EQ(kept.firstLine, 3);
  EXPECT_EQ(std::string(kept.first.data(), kept.firstLength), "\x1b[K");
}

// --all walks the line as marking does: what it takes out is the table's colours and the kept
// sequences.
TEST_P(KeptSequencesTest, AreWhatAllTakesOutBesideTheTablesColours) {
  const std::string& line = GetParam().line;
  ColorCodeMarker marker;
  const KeptSequences kept = keptAfter(marker, line, 1);
  const Text marked = markedInBlocks(line);
  const std::string removed = testing_support::withoutEscapeSequences(line);
  const auto markers = [](const std::string& text) {
    return static_cast<std::uint64_t>(std::count(text.begin(), text.end(), kColorCodeMarker));
  };
  EXPECT_EQ(kept.count + markers(marked), markers(removed));
}

// The same over generated lines (without zero bytes, which no line read holds), with strings and
// short escapes among their bytes.
TEST(KeptSequencesOverGeneratedLines, AreWhatAllTakesOutBesideTheTablesColours) {
  LineMaker maker;
  const std::string pieces[] = {"\x1b]8;;u", "\x1b\\", "\x07", "\x1b[K", "\x1b(B", "\x1b[38;5;1m"};
  for (int i = 0; i < 20000; ++i) {
    std::string line = maker.line();
    std::erase(line, '\0');
    line.insert(line.size() / 2, pieces[i % std::size(pieces)]);
    ColorCodeMarker marker;
    const std::uint64_t kept = keptAfter(marker, line, 1).count;
    const std::string removed = testing_support::withoutEscapeSequences(line);
    const Text marked = markedInBlocks(line);
    ASSERT_EQ(kept + static_cast<std::uint64_t>(std::count(marked.begin(), marked.end(), '\0')),
              static_cast<std::uint64_t>(std::count(removed.begin(), removed.end(), '\0')))
        << "line " << i;
  }
}

// The count as it was first built, held against the one scan: the marked line walked again from
// each ESC that marking kept, each sequence read there (a zero byte, which stands for an entry,
// breaks it), the walk going on past its end.
struct WalkedAgain {
  std::uint64_t count = 0;
  std::string first;  // the first sequence, whole
};

WalkedAgain walkedAgain(const std::string& line) {
  const Text marked = *oneByOne(line).text;
  WalkedAgain kept;
  for (std::size_t at = marked.find('\x1b'); at != std::string::npos;) {
    const std::size_t length =
        escape_grammar::sequenceLength<true>(marked.data() + at, marked.size() - at);
    if (length != 0 && kept.count++ == 0) kept.first = marked.substr(at, length);
    at = marked.find('\x1b', at + std::max<std::size_t>(length, 1));
  }
  return kept;
}

// Over generated lines with the other kinds of sequences, whole, cut and broken, put in: the
// count of each line and its first sequence, and the count and first one of all the lines marked
// one after another by one marker (which takes the common sequences in its quick step once it
// holds the first).
TEST(KeptSequencesOverGeneratedLines, AreWhatWalkingTheMarkedLineAgainGives) {
  static const std::array<std::string_view, 17> pieces{"\x1b]8;;u",
                                                       "\x1b\\",
                                                       "\a",
                                                       "\x1b[K",
                                                       "\x1b(B",
                                                       "\x1b[38;5;1m",
                                                       "\x1b[1 q",
                                                       "\x1b[?25h",
                                                       "\x1bP1$r",
                                                       "\x1b",
                                                       "\x1b[",
                                                       "[",
                                                       "m",
                                                       "\x1b]0;t\x1b",
                                                       "\x1b[38;2;100;200;250m",
                                                       "\x1b[1;2;3;4;5;6;7m",
                                                       "\x1b[1;2;3;4;5;6;78m"};
  LineMaker maker;
  std::mt19937 engine{20270104u};
  ColorCodeMarker all;
  WalkedAgain walkedAll;
  std::int64_t firstLine = 0;
  for (std::int64_t number = 1; number <= 20000; ++number) {
    std::string line = maker.line();
    for (std::uint32_t n = engine() % 4; n > 0; --n)
      line.insert(engine() % (line.size() + 1), pieces[engine() % pieces.size()]);
    const WalkedAgain walked = walkedAgain(line);
    if (walkedAll.count == 0 && walked.count != 0) {
      walkedAll.first = walked.first;
      firstLine = number;
    }
    walkedAll.count += walked.count;

    ColorCodeMarker alone;
    const KeptSequences kept = keptAfter(alone, line, number);
    ASSERT_EQ(kept.count, walked.count) << "line " << number;
    ASSERT_EQ(
        std::string(kept.first.data(), std::min(kept.firstLength, KeptSequences::kShownBytes)),
        walked.first.substr(0, KeptSequences::kShownBytes))
        << "line " << number;
    ASSERT_EQ(kept.firstLength, walked.first.size()) << "line " << number;

    ASSERT_EQ(keptAfter(all, line, number).count, walkedAll.count) << "line " << number;
  }
  const KeptSequences& kept = all.kept();
  EXPECT_EQ(kept.firstLine, firstLine);
  EXPECT_EQ(std::string(kept.first.data(), kept.firstLength), walkedAll.first);
}

const std::string kLong = "\x1b]0;" + std::string(60, 't') + "\x07";

INSTANTIATE_TEST_SUITE_P(
    Lines, KeptSequencesTest,
    testing::Values(
        KeptSequenceCase{"PlainText", "drwxr-xr-x 2 ada ada 4096 notes", 0, ""},
        KeptSequenceCase{"OwnColoursOnly", "\x1b[1;32;40mname\x1b[1;33;40m 100\x1b[40m\x1b[0m", 0,
                         ""},
        KeptSequenceCase{"LsColours", "\x1b[0m\x1b[01;34mbin\x1b[0m  \x1b[01;32mrun.sh\x1b[0m", 2,
                         "\x1b[01;34m"},
        KeptSequenceCase{"HyperlinkEndedByEscBackslash",
                         "a\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\ b", 2,
                         "\x1b]8;;http://x\x1b\\"},
        KeptSequenceCase{"ShortEscapes",
                         "\x1b(B\x1b"
                         "7x\x1bM",
                         3, "\x1b(B"},
        KeptSequenceCase{"BrokenAndCutOff", "\x1b\tx \x1b[1;3\x1b[", 0, ""},
        KeptSequenceCase{"BrokenThenWhole", "\x1b[1\x1b[K", 1, "\x1b[K"},
        KeptSequenceCase{"AcrossABlockEdge", std::string(13, 'x') + "\x1b[38;5;208mx\x1b[0m", 1,
                         "\x1b[38;5;208m"},
        KeptSequenceCase{"LongerThanShown", "x" + kLong + "y", 1, kLong},
        KeptSequenceCase{"StringBrokenByAColourOfTheTable", "\x1b]0;title\x1b[0m\x07", 0, ""},
        KeptSequenceCase{"OwnAndOtherSideBySide", "\x1b[1;32;40m\x1b[1;32m\x1b[40m", 1,
                         "\x1b[1;32m"},
        KeptSequenceCase{"EscBeforeAColour", "\x1b\x1b[0mx\x1b[K", 1, "\x1b[K"},
        KeptSequenceCase{"CsiEndingTheLine", "x\x1b[38;5;1m", 1, "\x1b[38;5;1m"},
        KeptSequenceCase{"CsiCutByTheLineEnd", "x\x1b[38;5;1", 0, ""},
        KeptSequenceCase{"EscEndingTheLine", "x\x1b", 0, ""},
        KeptSequenceCase{"CsiFillingABlock", "\x1b[1;2;3;4;5;6;7m", 1, "\x1b[1;2;3;4;5;6;7m"},
        KeptSequenceCase{"CsiOneByteOverABlock", "\x1b[1;2;3;4;5;6;78m", 1, "\x1b[1;2;3;4;5;6;78m"},
        KeptSequenceCase{"CsiLongerThanABlock", "\x1b[38;2;100;200;250mx", 1,
                         "\x1b[38;2;100;200;250m"},
        KeptSequenceCase{"CsiWithIntermediates", "\x1b[1 q\x1b[?25h", 2, "\x1b[1 q"},
        KeptSequenceCase{"ColourInsideACsi", "\x1b[1;\x1b[0m5m", 0, ""},
        KeptSequenceCase{"StringCutByTheLineEnd", "\x1b]0;title", 0, ""},
        KeptSequenceCase{"StringEndedByEscBackslashThenAColour", "\x1b]0;t\x1b\\\x1b[0m", 1,
                         "\x1b]0;t\x1b\\"},
        KeptSequenceCase{"ShortEscapeBrokenByAColour", "\x1b(\x1b[0m", 0, ""},
        KeptSequenceCase{"ZeroByteInAString", "\x1b]0;a\0b\a"s, 0, ""},
        KeptSequenceCase{"BoldBlackIsKept", "\x1b[1;30;40m\x1b[1;31;40m", 1, "\x1b[1;30;40m"}),
    [](const testing::TestParamInfo<KeptSequenceCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace kroma
