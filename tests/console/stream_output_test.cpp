// Stream mode's output: the bytes a stream-mode console writes, the stream column and the fit
// rule on it, the one-step count, and the buffer that gathers the bytes.
#include "console/stream_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/number_text.h"
#include "console/console.h"
#include "console/screen_model.h"
#include "console_test_support.h"
#include "support/case_names.h"
#include "support/raises_error.h"

namespace kroma {
namespace {

using testing::countThroughItsCalls;
using testing::MemorySink;
using testing::printCountThroughItsCalls;

using testing_support::errorOf;

class StreamConsoleTest : public ::testing::Test {
 protected:
  std::string output() {
    console.flush();
    return sink.bytes();
  }
  MemorySink sink;
  Console console{ConsoleMode::kStream, sink};
};

TEST_F(StreamConsoleTest, BannerLinesEndInCrLfAndColoursAndMovesWriteNothing) {
  console.setColor(7, 0);
  console.clearScreen();
  console.setColor(14);
  console.printLine("KROMA 1.3");
  console.moveCursor(3, 10);
  console.setColor(15, 1);
  console.printLine("");
  console.printText("Input: ");
  console.printLine("A.TXT");
  EXPECT_EQ(output(), "KROMA 1.3\r\n\r\nInput: A.TXT\r\n");
  EXPECT_EQ(console.screenNow().foreground(), 15);
  EXPECT_EQ(console.screenNow().cursorRow(), 3);
}

TEST_F(StreamConsoleTest, ProgressTextsShareOneLineUntilTheFitRuleBreaksIt) {
  for (int i = 1; i <= 8; ++i) {
    console.moveCursor(12, 5);
    console.printText("Line # :");
    console.printNumber(i);
    console.printSpaces(1);
  }
  EXPECT_EQ(output(),
            "Line # : 1  Line # : 2  Line # : 3  Line # : 4  Line # : 5  Line # : 6  Line # :"
            "\r\n 7  Line # : 8  ");
}

// The label the runs show a count with, with the readable bytes behind it that a count copies.
constexpr char kLabel[8 + kPadBlock] = "Line # :";
// The places the runs count at: with the count's colour set first, and in the colour set.
constexpr CountPlace kInCountColor{12, 5, 15, std::string_view(kLabel, 8)};
constexpr CountPlace kInColorSet{12, 5, CountPlace::kColorAsSet, std::string_view(kLabel, 8)};

// The one-step count gives the bytes, the column and the writes of the four calls it stands for,
// at every column (moved there by blanks and texts), for numbers of every length and sign, and
// at every offset of the stream buffer, across many of its writes.
TEST(StreamCountTest, PrintCountIsTheFourCallsItStandsFor) {
  const std::string_view label(kLabel, 8);
  NumberText countText;
  MemorySink oneStep;
  MemorySink fourCalls;
  {
    Console counted(ConsoleMode::kStream, oneStep);
    Console called(ConsoleMode::kStream, fourCalls);
    // Counts step by one from each jump, so the jumps stay clear of the ends of the range.
    const std::vector<std::int64_t> jumps{
        -1, -123456789, 99999, 999999999999999999, -999999999999999999, 0};
    std::int64_t n = 0;
    for (int i = 0; i < 60000; ++i) {
      if (i % 97 == 0) {
        // A blank run or a text moves the column anywhere up to past the last.
        const std::string text(static_cast<std::size_t>(i % 13), 'x');
        for (Console* console : {&counted, &called}) {
          console->printSpaces(i % 83);
          console->printText(text);
        }
      }
      n = i % 1000 == 999 ? jumps[static_cast<std::size_t>(i / 1000) % jumps.size()]
                          : (i % 3 == 0 ? n - 1 : n + 1);
      // With the cursor move the runs make before each count, which stream mode does not show.
      counted.printCountAt(kInColorSet, countText, n);
      called.moveCursor(12, 5);
      printCountThroughItsCalls(called, label, n);
    }
    // From every column and for numbers of every length: blanks and a text after the count
    // show the column it left, including a line end due at its very end.
    const std::vector<std::int64_t> numbers{0, 7, -7, 42, 999, -1000, 123456, INT64_MIN, INT64_MAX};
    for (int column = 1; column <= 82; ++column) {
      for (std::int64_t number : numbers) {
        for (Console* console : {&counted, &called}) {
          console->printLine("");
          console->printSpaces(std::min(column - 1, 79));
          console->printSpaces(column - 1 - std::min(column - 1, 79));
        }
        counted.printCount(label, countText, number);
        printCountThroughItsCalls(called, label, number);
        for (Console* console : {&counted, &called}) {
          console->printSpaces(2);
          console->printText("ab");
        }
      }
    }
  }
  EXPECT_EQ(oneStep.writes(), fourCalls.writes());
  EXPECT_EQ(oneStep.bytes().size(), fourCalls.bytes().size());
  EXPECT_TRUE(oneStep.bytes() == fourCalls.bytes());
}

struct StreamBytesCase {
  const char* label;
  std::string text;
  std::string bytes;
};

void PrintTo(const StreamBytesCase& c, std::ostream* out) {
  *out << c.label;
}

class StreamBytesTest : public ::testing::TestWithParam<StreamBytesCase> {};

// Where in a text its special byte stands, or whether a low byte that is no special one is in
// it, does not change what reaches the stream; the column after it shows in the fit of "#".
TEST_P(StreamBytesTest, SpecialBytesActWhereverTheyStand) {
  MemorySink sink;
  Console console(ConsoleMode::kStream, sink);
  console.printText(GetParam().text);
  console.printText(std::string(60, '#'));
  console.flush();
  EXPECT_EQ(sink.bytes(), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamBytesTest,
    ::testing::Values(
        StreamBytesCase{"TabInTheSecondWord", "abcdefghij\tk",
                        "abcdefghij\tk" + std::string(60, '#')},
        StreamBytesCase{"LfInTheThirdWord", "0123456789abcdef\ngh",
                        "0123456789abcdef\r\ngh" + std::string(60, '#')},
        StreamBytesCase{"FormFeedInTheLastBytes", "0123456789\fab",
                        "0123456789\fab" + std::string(60, '#')},
        StreamBytesCase{"LowBytesThatAreNotSpecial", std::string("\x01\x02\x08\x0e\x1b\0xyzw", 10),
                        std::string("\x01\x02\x08\x0e\x1b\0xyzw", 10) + std::string(60, '#')},
        StreamBytesCase{"TwentyOnePlainBytesLeaveNoRoom", std::string(21, 'p'),
                        std::string(21, 'p') + "\r\n" + std::string(60, '#')}),
    [](const ::testing::TestParamInfo<StreamBytesCase>& info) {
      return std::string(info.param.label);
    });

TEST(StreamBufferTest, TextsLongerThanTheBufferArriveWhole) {
  MemorySink sink;
  Console console(ConsoleMode::kStream, sink);
  std::string want;
  for (int i = 0; i < 5; ++i) {
    const std::string text(30000 + i * 20000, static_cast<char>('a' + i));
    console.printLine(text);
    console.printSpaces(79);
    // From column 80 no long text fits: each after the first starts on a line of its own.
    want += (i == 0 ? "" : "\r\n") + text + "\r\n" + std::string(79, ' ');
  }
  console.flush();
  EXPECT_EQ(sink.bytes().size(), want.size());
  EXPECT_TRUE(sink.bytes() == want);
}

// Short texts of every length up to 17 bytes, with and without a special or a low byte in them,
// land at every column and every offset of the stream buffer: the bytes must follow the fit rule
// and the special bytes' own rules exactly, across the buffer's writes.
TEST(StreamBufferTest, ShortTextsAtEveryColumnAndBufferOffset) {
  MemorySink sink;
  std::string want;
  std::int64_t column = 1;
  {
    Console console(ConsoleMode::kStream, sink);
    for (int i = 0; i < 20000; ++i) {
      const std::size_t size = static_cast<std::size_t>(i % 18);
      std::string text(size, static_cast<char>('a' + i % 26));
      if (size > 0 && i % 7 == 0) text[size / 2] = '\t';
      if (size > 0 && i % 11 == 0) text[size - 1] = '\x0e';  // low, but no special byte
      console.printText(text);
      if (column + static_cast<std::int64_t>(size) > 81 && column > 1) {
        want += "\r\n";
        column = 1;
      }
      for (char c : text) {
        column = c == '\t' ? 1 + (column + 8) / 8 * 8 : column + 1;
        want += c;
      }
      if (i % 5 == 0) {
        console.printNumber(i);
        std::string number(1, ' ');
        number.append(std::to_string(i)).push_back(' ');
        if (column + static_cast<std::int64_t>(number.size()) > 81 && column > 1) {
          want += "\r\n";
          column = 1;
        }
        want += number;
        column += static_cast<std::int64_t>(number.size());
      }
    }
  }
  EXPECT_GT(sink.writes(), 1);
  EXPECT_EQ(sink.bytes().size(), want.size());
  EXPECT_TRUE(sink.bytes() == want);
}

TEST_F(StreamConsoleTest, LineBreakBytesBecomeCrLfAndOtherBytesPassUnchanged) {
  console.printText(std::string("a\nb\rc\x07\x08\x1b[1m\x1c\x1d\x1e\x1f\x00\xff", 17));
  EXPECT_EQ(output(), std::string("a\r\nb\r\nc\x07\x08\x1b[1m\x1c\x1d\x1e\x1f\x00\xff", 19));
}

struct StreamColumnCase {
  const char* name;
  std::string before;   // printed first
  int longestThatFits;  // longest next text that needs no line end
};

void PrintTo(const StreamColumnCase& c, std::ostream* out) {
  *out << c.name;
}

class StreamColumnTest : public ::testing::TestWithParam<StreamColumnCase> {};

TEST_P(StreamColumnTest, FitRuleUsesTheStreamColumn) {
  const StreamColumnCase& c = GetParam();
  // At column 1 any text is printed from there, so only the longest fitting text is tried.
  const int tries = c.longestThatFits == 80 ? 0 : 1;
  for (int extra = 0; extra <= tries; ++extra) {
    MemorySink sink;
    {
      Console console(ConsoleMode::kStream, sink);
      console.printText(c.before);
      console.printText(std::string(static_cast<std::size_t>(c.longestThatFits + extra), 'z'));
    }
    const std::string zs(static_cast<std::size_t>(c.longestThatFits + extra), 'z');
    EXPECT_EQ(sink.bytes(), c.before + (extra == 1 ? "\r\n" : "") + zs);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Columns, StreamColumnTest,
    ::testing::Values(StreamColumnCase{"AfterOneByteColumn2", "x", 79},
                      StreamColumnCase{"AfterATabColumn9", "\t", 72},
                      StreamColumnCase{"AfterSevenBytesAndATabColumn17", "1234567\t", 64},
                      StreamColumnCase{"AfterEightBytesAndATabColumn17", "12345678\t", 64},
                      StreamColumnCase{"AfterAFormFeedColumn1", std::string(79, 'a') + "\f", 80},
                      StreamColumnCase{"AfterAVerticalTabColumn1", std::string(40, 'a') + "\v", 80},
                      StreamColumnCase{"AfterEscapeAndBellColumn43",
                                       std::string(40, 'a') + "\x1b\x07", 38}),
    ::testing::PrintToStringParamName());

TEST_F(StreamConsoleTest, NothingFitsBeyondColumn81NotEvenAnEmptyText) {
  console.printText(std::string(80, 'a'));  // column 81
  console.printText("");
  console.printSpaces(79);  // column 160, no fit rule
  EXPECT_EQ(output(), std::string(80, 'a') + std::string(79, ' '));
  console.printText("");
  EXPECT_EQ(output(), std::string(80, 'a') + std::string(79, ' ') + "\r\n");
}

TEST_F(StreamConsoleTest, LongTextAtColumn1RunsOnWithoutWrapping) {
  console.printText(std::string(300, 'b'));
  console.printText("c");
  EXPECT_EQ(output(), std::string(300, 'b') + "\r\nc");
}

TEST_F(StreamConsoleTest, PrintSpacesUsesModulo80AndNoFitRule) {
  console.printText(std::string(80, 'a'));
  console.printSpaces(81);
  console.printSpaces(80);
  console.printSpaces(-3);
  EXPECT_EQ(output(), std::string(80, 'a') + " ");
}

TEST_F(StreamConsoleTest, BytesWaitInTheBufferUntilFlushed) {
  console.printLine("held");
  EXPECT_EQ(sink.writes(), 0);
  console.flush();
  EXPECT_EQ(sink.bytes(), "held\r\n");
  EXPECT_EQ(sink.writes(), 1);
  console.flush();
  EXPECT_EQ(sink.writes(), 1);
}

TEST_F(StreamConsoleTest, AFullBufferIsWrittenWithoutAFlushAndNothingIsLost) {
  // Five buffers' worth of lines, so at least five writes happen before the finish.
  const std::string line = "line of some length\r\n";
  std::string want;
  while (want.size() < 5 * ByteStream::kBufferSize) {
    console.printLine("line of some length");
    want += line;
  }
  EXPECT_GE(sink.writes(), 5);
  console.finish();
  console.finish();
  EXPECT_EQ(sink.bytes(), want);
}

TEST_F(StreamConsoleTest, BadArgumentsStillRaiseError5) {
  EXPECT_EQ(errorOf([&] { console.setColor(-1); }), 5);
  EXPECT_EQ(errorOf([&] { console.moveCursor(0, 5); }), 5);
  EXPECT_EQ(output(), "");
}

// ---- Runs of counts: stream mode gathers the counts at a place and puts them later ----

// A sink that keeps each write apart, so that the writes of two consoles compare by size too.
class WriteLog : public ByteSink {
 public:
  void write(std::string_view bytes) override { writes_.emplace_back(bytes); }
  std::vector<std::size_t> sizes() const {
    std::vector<std::size_t> sizes;
    for (const std::string& bytes : writes_) sizes.push_back(bytes.size());
    return sizes;
  }
  std::string bytes() const {
    std::string all;
    for (const std::string& bytes : writes_) all += bytes;
    return all;
  }

 private:
  std::vector<std::string> writes_;
};

// Another place, for counts that leave a run's place.
constexpr char kOtherLabel[5 + kPadBlock] = "Left:";
constexpr CountPlace kOtherPlace{3, 1, 14, std::string_view(kOtherLabel, 5)};

// Two stream consoles: `counted` shows each count as the runs do, at its place; `called` through
// the calls the count stands for, one by one, which gather nothing.
class CountedAndCalled {
 public:
  void count(const CountPlace& place, std::int64_t n) {
    counted.printCountAt(place, countText, n);
    countThroughItsCalls(called, place, n);
  }
  // `counts` counts at `place` from `first` on, each `step` from the one before.
  void countRun(const CountPlace& place, std::int64_t first, int step, int counts) {
    for (int k = 0; k < counts; ++k) count(place, first + std::int64_t{k} * step);
  }
  template <typename Operation>
  void onBoth(Operation operation) {
    operation(counted);
    operation(called);
  }
  // An operation that `called` makes with calls that gather nothing.
  void onBoth(void (*operation)(Console& console, bool oneByOne)) {
    operation(counted, false);
    operation(called, true);
  }
  // The same writes so far, of the same sizes.
  void expectTheSameWrites(const std::string& where) {
    ASSERT_EQ(countedLog.sizes(), calledLog.sizes()) << where;
    ASSERT_TRUE(countedLog.bytes() == calledLog.bytes()) << where;
  }
  // Both finished: the same writes, and the same cursor and colours in the model.
  void expectTheSameEnd(const std::string& where) {
    onBoth([](Console& console) { console.finish(); });
    ASSERT_NO_FATAL_FAILURE(expectTheSameWrites(where));
    const ScreenModel& countedModel = counted.screenNow();
    const ScreenModel& calledModel = called.screenNow();
    EXPECT_EQ(countedModel.cursorRow(), calledModel.cursorRow()) << where;
    EXPECT_EQ(countedModel.cursorColumn(), calledModel.cursorColumn()) << where;
    EXPECT_EQ(countedModel.foreground(), calledModel.foreground()) << where;
    EXPECT_EQ(countedModel.background(), calledModel.background()) << where;
  }

  WriteLog countedLog;
  WriteLog calledLog;
  NumberText countText;
  Console counted{ConsoleMode::kStream, countedLog};
  Console called{ConsoleMode::kStream, calledLog};
};

constexpr int kPut = Console::kCountsPerPut;

struct CountRunCase {
  const char* name;
  std::int64_t first;
  int step;
  int counts;
  int column;  // where the stream stands when the run starts
};

void PrintTo(const CountRunCase& c, std::ostream* out) {
  *out << c.name;
}

class CountRunTest : public ::testing::TestWithParam<CountRunCase> {};

// A run gives the bytes and the writes of its counts put one by one, through changes in the
// number of digits, across the ends of the stream buffer and past the counts a run gathers, at
// both places; the model stands as the counts leave it.
TEST_P(CountRunTest, GivesTheBytesAndWritesOfCountsPutOneByOne) {
  const CountRunCase& c = GetParam();
  for (const CountPlace* place : {&kInCountColor, &kInColorSet}) {
    CountedAndCalled consoles;
    consoles.onBoth([&](Console& console) {
      console.setColor(11);
      console.printSpaces(std::min(c.column - 1, 79));
      console.printSpaces(c.column - 1 - std::min(c.column - 1, 79));
    });
    consoles.countRun(*place, c.first, c.step, c.counts);
    consoles.expectTheSameEnd(place == &kInColorSet ? "in the colour set" : "in its colour");
  }
}

constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();

INSTANTIATE_TEST_SUITE_P(
    Runs, CountRunTest,
    ::testing::Values(CountRunCase{"OneCount", 0, 1, 1, 1}, CountRunCase{"TwoCounts", 0, 1, 2, 1},
                      CountRunCase{"UpFromZeroAcrossManyBuffers", 0, 1, 40000, 1},
                      CountRunCase{"UpThroughNineAndNinetyNine", 5, 1, 100, 1},
                      CountRunCase{"UpThroughAMillion", 999990, 1, 30, 1},
                      CountRunCase{"DownThroughPowersOfTenToZero", 10100, -1, 10101, 1},
                      CountRunCase{"DownThroughTenToNine", 15, -1, 10, 1},
                      CountRunCase{"DownPastZero", 5, -1, 12, 1},
                      CountRunCase{"UpFromBelowZero", -12, 1, 30, 1},
                      CountRunCase{"AsManyAsARunGathers", 0, 1, kPut, 1},
                      CountRunCase{"OneMoreThanARunGathers", 0, 1, kPut + 1, 1},
                      CountRunCase{"TwoRunsAndOneMore", 0, 1, 2 * kPut + 2, 1},
                      CountRunCase{"DownPastWhatARunGathers", 3 * kPut, -1, 3 * kPut + 1, 1},
                      CountRunCase{"ThirteenDigitsToFourteen", 9999999999990, 1, 20, 1},
                      CountRunCase{"FourteenDigitsToFifteen", 99999999999990, 1, 20, 1},
                      CountRunCase{"DownFromFourteenDigits", 10000000000005, -1, 20, 1},
                      CountRunCase{"UpToTheLargestNumber", kMost - 30, 1, 31, 1},
                      CountRunCase{"UpFromTheSmallestNumber", kLeast, 1, 30, 1},
                      CountRunCase{"FromColumn76", 95, 1, 50, 76},
                      CountRunCase{"FromColumn80", 95, 1, 50, 80},
                      CountRunCase{"FromColumn81", 95, 1, 50, 81},
                      CountRunCase{"FromPastTheLastColumn", 95, 1, 50, 150}),
    [](const ::testing::TestParamInfo<CountRunCase>& info) {
      return std::string(info.param.name);
    });

// Runs that start at every column and at every offset near the end of the stream buffer, where a
// count that would just fit in the last bytes takes its parts one by one: the same bytes and
// writes as counts put one by one.
// Records of 15 to 18 bytes, with and without line ends, go through every offset there, counting
// up into a longer record and down into a shorter one.
TEST(CountRunBufferEndTest, RunsAtEveryColumnAndNearTheBufferEnd) {
  struct Run {
    std::int64_t first;
    int step;
  };
  for (const Run run : {Run{9990, 1}, Run{99990, 1}, Run{999990, 1}, Run{1005, -1}, Run{10005, -1},
                        Run{100005, -1}}) {
    const std::int64_t first = run.first;
    for (std::size_t left = 0; left <= 120; ++left) {
      CountedAndCalled consoles;
      // Lines of 80 bytes with their line ends, then blanks, fill the buffer up to `left` bytes.
      const std::size_t fill = ByteStream::kBufferSize - left;
      consoles.onBoth([&](Console& console) {
        for (std::size_t at = 0; at + 80 <= fill; at += 80) console.printLine(std::string(78, 'f'));
        console.printSpaces(static_cast<int>(fill % 80));
      });
      consoles.countRun(kInColorSet, first, run.step, 30);
      consoles.expectTheSameEnd("from " + std::to_string(first) + " with " + std::to_string(left) +
                                " bytes left");
    }
  }
}

// What the console may do between two counts of a run: each puts the counts gathered first, so
// that the writes so far are those of counts put one by one, and the counts after it start
// a run again, in the colours and at the cursor they set.
struct BetweenCountsCase {
  const char* name;
  // With `oneByOne`, a count is shown through the calls it stands for.
  void (*operation)(Console& console, bool oneByOne);
};

// The count of `n` at `place`, in one step or through the calls it stands for.
void countAt(Console& console, const CountPlace& place, std::int64_t n, bool oneByOne) {
  NumberText text;
  if (!oneByOne) {
    console.printCountAt(place, text, n);
    return;
  }
  countThroughItsCalls(console, place, n);
}

void PrintTo(const BetweenCountsCase& c, std::ostream* out) {
  *out << c.name;
}

class BetweenCountsTest : public ::testing::TestWithParam<BetweenCountsCase> {};

TEST_P(BetweenCountsTest, PutsTheCountsGatheredFirst) {
  const BetweenCountsCase& c = GetParam();
  for (const CountPlace* place : {&kInCountColor, &kInColorSet}) {
    for (int before : {1, 2, 9, kPut - 1, kPut, kPut + 1}) {
      const std::string where = std::to_string(before) + " counts before, " +
                                (place == &kInColorSet ? "in the colour set" : "in its colour");
      CountedAndCalled consoles;
      consoles.countRun(*place, 95, 1, before);
      consoles.onBoth(c.operation);
      ASSERT_NO_FATAL_FAILURE(consoles.expectTheSameWrites(where));
      consoles.countRun(*place, 95 + before, 1, 30);
      consoles.onBoth(c.operation);
      ASSERT_NO_FATAL_FAILURE(consoles.expectTheSameWrites(where + ", then 30 more"));
      consoles.countRun(*place, 125 + before, 1, 2 * kPut + 3);
      ASSERT_NO_FATAL_FAILURE(consoles.expectTheSameEnd(where + ", then a long run"));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Operations, BetweenCountsTest,
    ::testing::Values(
        BetweenCountsCase{"Text", [](Console& console, bool) { console.printText("ab"); }},
        BetweenCountsCase{"TextWithALineBreak",
                          [](Console& console, bool) { console.printText("a\nb"); }},
        BetweenCountsCase{"Line", [](Console& console, bool) { console.printLine("line"); }},
        BetweenCountsCase{"Number", [](Console& console, bool) { console.printNumber(-42); }},
        BetweenCountsCase{"Blanks", [](Console& console, bool) { console.printSpaces(79); }},
        BetweenCountsCase{
            "CountAtAnotherPlace",
            [](Console& console, bool oneByOne) { countAt(console, kOtherPlace, 7, oneByOne); }},
        BetweenCountsCase{"CountWithoutAPlace",
                          [](Console& console, bool oneByOne) {
                            NumberText text;
                            if (!oneByOne) {
                              console.printCount(std::string_view(kLabel, 8), text, 1234);
                              return;
                            }
                            printCountThroughItsCalls(console, std::string_view(kLabel, 8), 1234);
                          }},
        BetweenCountsCase{"TheCountColour", [](Console& console, bool) { console.setColor(15); }},
        BetweenCountsCase{"AnotherColour", [](Console& console, bool) { console.setColor(12); }},
        BetweenCountsCase{"ColoursWithABackground",
                          [](Console& console, bool) { console.setColor(15, 1); }},
        BetweenCountsCase{"CursorMove", [](Console& console, bool) { console.moveCursor(3, 70); }},
        BetweenCountsCase{"ClearScreen", [](Console& console, bool) { console.clearScreen(); }},
        BetweenCountsCase{"Flush", [](Console& console, bool) { console.flush(); }},
        BetweenCountsCase{"Invalidate", [](Console& console, bool) { console.invalidate(); }},
        BetweenCountsCase{"ScreenNow", [](Console& console, bool) { console.screenNow(); }},
        BetweenCountsCase{"Finish", [](Console& console, bool) { console.finish(); }}),
    [](const ::testing::TestParamInfo<BetweenCountsCase>& info) {
      return std::string(info.param.name);
    });

// A flush writes the counts gathered, as a run does before it waits for input from a pipe.
TEST(CountRunFlushTest, WritesTheCountsGatheredSoFar) {
  MemorySink sink;
  Console console(ConsoleMode::kStream, sink);
  NumberText text;
  for (int n = 0; n < 3; ++n) console.printCountAt(kInCountColor, text, n);
  EXPECT_EQ(sink.bytes(), "");
  console.flush();
  EXPECT_EQ(sink.bytes(), "Line # : 0  Line # : 1  Line # : 2  ");
  EXPECT_EQ(sink.writes(), 1);
  EXPECT_EQ(console.screenNow().foreground(), 15);
  EXPECT_EQ(console.screenNow().cursorColumn(), 5);
}

// A console destroyed with counts gathered, as when an error unwinds a pass, writes them.
TEST(CountRunLifetimeTest, DestroyingTheConsoleWritesTheCountsGathered) {
  MemorySink sink;
  {
    Console console(ConsoleMode::kStream, sink);
    NumberText text;
    for (int n = 8; n <= 11; ++n) console.printCountAt(kInColorSet, text, n);
  }
  EXPECT_EQ(sink.bytes(), "Line # : 8  Line # : 9  Line # : 10  Line # : 11  ");
}

}  // namespace
}  // namespace kroma
