#include "console/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/error.h"
#include "console/screen_model.h"
#include "console_test_support.h"
#include "support/case_names.h"
#include "support/raises_error.h"

namespace kroma {
namespace {

using testing::differences;
using testing::FakeClock;
using testing::FakeTerminal;
using testing::MemorySink;
using testing::rowBytes;

using testing_support::errorOf;
using testing_support::numberName;

// ---- Screen mode: what the operations do to the screen ----

class ScreenConsoleTest : public ::testing::Test {
 protected:
  void fillRowFromColumn1(int row) {
    console.moveCursor(row, 1);
    console.printText(std::string(80, '#'));
  }
  int row() const { return console.screen().cursorRow(); }
  int column() const { return console.screen().cursorColumn(); }
  std::string rowText(int r) const { return rowBytes(console.screen(), r); }
  // The bytes of row r from column `from`, `count` of them.
  std::string cells(int r, int from, int count) const {
    return rowText(r).substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(count));
  }

  MemorySink sink;
  Console console{ConsoleMode::kScreen, sink};
};

struct NumberCase {
  std::int64_t n;
  std::string text;
};

void PrintTo(const NumberCase& c, std::ostream* out) {
  *out << numberName(c.n);
}

class NumberTextTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberTextTest, SignDigitsAndOneBlank) {
  MemorySink sink;
  Console console(ConsoleMode::kScreen, sink);
  console.moveCursor(3, 1);
  console.printNumber(GetParam().n);
  const std::string& want = GetParam().text;
  EXPECT_EQ(rowBytes(console.screen(), 3).substr(0, want.size() + 1), want + " ");
  EXPECT_EQ(console.screen().cursorColumn(), static_cast<int>(want.size()) + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, NumberTextTest,
    ::testing::Values(NumberCase{0, " 0 "}, NumberCase{7, " 7 "}, NumberCase{-12, "-12 "},
                      NumberCase{-32768, "-32768 "}, NumberCase{32767, " 32767 "},
                      NumberCase{4294967296LL, " 4294967296 "},
                      NumberCase{std::numeric_limits<std::int64_t>::max(), " 9223372036854775807 "},
                      NumberCase{std::numeric_limits<std::int64_t>::min(),
                                 "-9223372036854775808 "}),
    ::testing::PrintToStringParamName());

// The runs count up and down by one; every step, carries and borrows included, and every jump
// gives the text of the number itself.
TEST(NumberTextSequenceTest, CountsUpDownAndJumpsGiveTheNumbersOwnText) {
  std::vector<std::int64_t> numbers;
  for (std::int64_t n = 0; n <= 1100; ++n) numbers.push_back(n);
  for (std::int64_t n = 1100; n >= -3; --n) numbers.push_back(n);
  for (std::int64_t n : {99999LL, 100000LL, 100001LL, 100000LL, 99999LL, 99999LL, 7LL, -1LL, 0LL,
                         1LL, 9999999999LL, 10000000000LL, 9999999999LL})
    numbers.push_back(n);
  for (std::int64_t n = std::numeric_limits<std::int64_t>::max() - 2;
       n < std::numeric_limits<std::int64_t>::max(); ++n)
    numbers.push_back(n);
  numbers.push_back(std::numeric_limits<std::int64_t>::max());
  numbers.push_back(std::numeric_limits<std::int64_t>::max() - 1);

  MemorySink sink;
  Console console(ConsoleMode::kStream, sink);
  std::string want;
  for (std::int64_t n : numbers) {
    console.printNumber(n);
    console.printLine("");
    // std::to_string of the magnitude; the minimum has none, so it comes from n itself.
    const std::string digits = std::to_string(n);
    want += n < 0 ? digits : " " + digits;
    want += " \r\n";
  }
  console.flush();
  EXPECT_EQ(sink.bytes(), want);
}

TEST_F(ScreenConsoleTest, ElevenBytesFitAtColumn70AndTwelveDoNot) {
  console.moveCursor(5, 70);
  console.printText("ABCDEFGHIJK");
  EXPECT_EQ(cells(5, 70, 11), "ABCDEFGHIJK");
  EXPECT_EQ(row(), 5);
  EXPECT_EQ(column(), 81);

  console.moveCursor(8, 70);
  console.printText("ABCDEFGHIJKL");
  EXPECT_EQ(cells(8, 70, 11), std::string(11, ' '));
  EXPECT_EQ(cells(9, 1, 12), "ABCDEFGHIJKL");
  EXPECT_EQ(row(), 9);
  EXPECT_EQ(column(), 13);
}

TEST_F(ScreenConsoleTest, NumberTextCountsItsBlanksInTheFitRule) {
  console.moveCursor(5, 78);
  console.printNumber(12);
  EXPECT_EQ(cells(6, 1, 4), " 12 ");
  EXPECT_EQ(column(), 5);

  console.moveCursor(10, 78);
  console.printNumber(5);
  EXPECT_EQ(cells(10, 78, 3), " 5 ");
  EXPECT_EQ(row(), 10);
  EXPECT_EQ(column(), 81);
}

TEST_F(ScreenConsoleTest, AfterAFullRowOnlyANonEmptyTextOrALineMovesOn) {
  fillRowFromColumn1(4);
  console.printText("");
  EXPECT_EQ(row(), 4);
  EXPECT_EQ(column(), 81);
  console.printLine("");
  EXPECT_EQ(row(), 5);
  EXPECT_EQ(column(), 1);

  fillRowFromColumn1(7);
  console.printText("x");
  EXPECT_EQ(cells(8, 1, 1), "x");
  EXPECT_EQ(row(), 8);
  EXPECT_EQ(column(), 2);
}

TEST_F(ScreenConsoleTest, EmptyTextDoesNothingAnywhere) {
  console.moveCursor(12, 80);
  const auto version = console.screen().version();
  console.printText("");
  EXPECT_EQ(row(), 12);
  EXPECT_EQ(column(), 80);
  EXPECT_EQ(console.screen().version(), version);
}

TEST_F(ScreenConsoleTest, HundredByteTextFromColumn14StartsOnTheNextRowAndRunsOn) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += static_cast<char>('0' + i % 10);
  console.moveCursor(3, 14);
  console.printText(text);
  EXPECT_EQ(cells(3, 14, 67), std::string(67, ' '));
  EXPECT_EQ(rowText(4), text.substr(0, 80));
  EXPECT_EQ(cells(5, 1, 20), text.substr(80));
  EXPECT_EQ(row(), 5);
  EXPECT_EQ(column(), 21);
}

TEST_F(ScreenConsoleTest, TextOf256BytesNeverFitsButStartsWhereItIsAtColumn1) {
  console.moveCursor(2, 1);
  console.printText(std::string(256, 'q'));
  EXPECT_EQ(rowText(2), std::string(80, 'q'));
  EXPECT_EQ(row(), 5);
  EXPECT_EQ(column(), 17);

  console.moveCursor(10, 2);
  console.printText(std::string(255, 'w'));
  EXPECT_EQ(cells(10, 2, 1), " ");
  EXPECT_EQ(rowText(11), std::string(80, 'w'));
}

struct SpacesCase {
  int startColumn;  // 81: after a full row
  int n;
  int wantRow, wantColumn;
};

void PrintTo(const SpacesCase& c, std::ostream* out) {
  if (c.startColumn == 81) {
    *out << "AfterAFullRow";
  } else {
    *out << "AtColumn" << c.startColumn;
  }
  *out << "Count" << numberName(c.n);
}

class PrintSpacesTest : public ::testing::TestWithParam<SpacesCase> {};

TEST_P(PrintSpacesTest, ShowsNModulo80BlanksWithoutTheFitRule) {
  MemorySink sink;
  Console console(ConsoleMode::kScreen, sink);
  for (int r = 1; r <= 25; ++r) {
    console.moveCursor(r, 1);
    console.printText(std::string(79, '#'));
  }
  const SpacesCase& c = GetParam();
  if (c.startColumn == 81) {
    console.moveCursor(6, 1);
    console.printText(std::string(80, '#'));
  } else {
    console.moveCursor(6, c.startColumn);
  }
  console.printSpaces(c.n);
  const ScreenModel& screen = console.screen();
  EXPECT_EQ(screen.cursorRow(), c.wantRow);
  EXPECT_EQ(screen.cursorColumn(), c.wantColumn);
  const bool moved = c.wantRow != 6 || c.wantColumn != c.startColumn;
  if (moved) {
    EXPECT_EQ(screen.cell(c.wantRow, c.wantColumn - 1).byte, ' ');
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, PrintSpacesTest,
                         ::testing::Values(SpacesCase{10, 80, 6, 10}, SpacesCase{10, -3, 6, 10},
                                           SpacesCase{10, 81, 6, 11}, SpacesCase{10, 0, 6, 10},
                                           SpacesCase{81, 1, 7, 2}, SpacesCase{75, 10, 7, 5},
                                           SpacesCase{70, 79, 7, 69}),
                         ::testing::PrintToStringParamName());

TEST_F(ScreenConsoleTest, PrintLineOnTheBottomRowScrollsTheWindowAndKeepsRow25) {
  console.moveCursor(25, 1);
  console.printText("status");
  console.moveCursor(1, 1);
  console.printText("first");
  console.moveCursor(2, 1);
  console.printText("second");
  console.moveCursor(24, 1);
  console.printLine("last");
  EXPECT_EQ(cells(1, 1, 6), "second");
  EXPECT_EQ(cells(23, 1, 4), "last");
  EXPECT_EQ(cells(24, 1, 4), "    ");
  EXPECT_EQ(cells(25, 1, 6), "status");
  EXPECT_EQ(row(), 24);

  console.moveCursor(25, 10);
  console.printLine("!");
  EXPECT_EQ(cells(25, 1, 11), "status   ! ");
  EXPECT_EQ(cells(22, 1, 4), "last");
  EXPECT_EQ(row(), 24);
  EXPECT_EQ(column(), 1);
}

TEST_F(ScreenConsoleTest, EscapeByteShowsItsGlyphAndIsNotInterpreted) {
  console.setColor(14, 1);
  console.moveCursor(3, 3);
  console.printText("a\x1b[31mb");
  EXPECT_EQ(cells(3, 3, 7), "a\x1b[31mb");
  EXPECT_EQ(column(), 10);
  EXPECT_EQ(console.screen().foreground(), 14);
  EXPECT_EQ(console.screen().cell(3, 4), (Cell{27, 0x1E}));
}

TEST_F(ScreenConsoleTest, ControlBytesInsideATextActAndCountOneEachForTheFitRule) {
  console.moveCursor(4, 70);
  console.printText("ab\ncd\tX");  // 7 bytes: fits from column 70
  EXPECT_EQ(cells(4, 70, 2), "ab");
  EXPECT_EQ(cells(5, 1, 9), "cd      X");
  EXPECT_EQ(column(), 10);
}

TEST_F(ScreenConsoleTest, BadArgumentsRaiseError5) {
  EXPECT_EQ(errorOf([&] { console.setColor(32); }), 5);
  EXPECT_EQ(errorOf([&] { console.setColor(15, 16); }), 5);
  EXPECT_EQ(errorOf([&] { console.moveCursor(26, 1); }), 5);
  EXPECT_EQ(errorOf([&] { console.moveCursor(12, 81); }), 5);
  EXPECT_EQ(console.screen().foreground(), 7);
  EXPECT_EQ(console.screen().background(), 0);
  EXPECT_EQ(row(), 1);
}

TEST_F(ScreenConsoleTest, ClearScreenBlanksEveryRowInTheCurrentColours) {
  console.moveCursor(25, 5);
  console.printText("x");
  console.setColor(14, 0);
  console.clearScreen();
  EXPECT_EQ(console.screen().cell(25, 5), (Cell{' ', 14}));
  EXPECT_EQ(row(), 1);
  EXPECT_EQ(column(), 1);
}

// ---- Screen mode: when the terminal is brought up to date ----

TEST_F(ScreenConsoleTest, FlushShowsTheScreenOnTheTerminalInOneWrite) {
  console.setColor(15, 1);
  console.clearScreen();
  console.printLine("Hello");
  console.setColor(20, 2);
  console.printNumber(-42);
  const int writesBefore = sink.writes();
  console.flush();
  EXPECT_EQ(sink.writes(), writesBefore + 1);
  FakeTerminal terminal(25, 80);
  terminal.feed(sink.bytes());
  EXPECT_EQ(differences(terminal, console.screen()), "");
  EXPECT_FALSE(terminal.cursorVisible);
}

TEST_F(ScreenConsoleTest, FinishPutsTheCursorBackAndResetsTheAttributesOnce) {
  console.setColor(12, 3);
  console.clearScreen();
  console.moveCursor(12, 33);
  console.finish();
  FakeTerminal terminal(25, 80);
  terminal.feed(sink.bytes());
  EXPECT_EQ(terminal.cursorRow, 12);
  EXPECT_EQ(terminal.cursorColumn, 33);
  EXPECT_TRUE(terminal.cursorVisible);
  EXPECT_EQ(terminal.pen.foreground, -1);
  EXPECT_EQ(terminal.pen.background, -1);
  const std::string once = sink.bytes();
  console.finish();
  EXPECT_EQ(sink.bytes(), once);
}

TEST(ConsoleLifetimeTest, DestroyingTheConsoleFinishesIt) {
  MemorySink sink;
  {
    Console console(ConsoleMode::kScreen, sink);
    console.clearScreen();
    console.printText("bye");
  }
  FakeTerminal terminal(25, 80);
  terminal.feed(sink.bytes());
  EXPECT_EQ(terminal.cell(1, 3).glyph, "e");
  EXPECT_TRUE(terminal.cursorVisible);
  EXPECT_EQ(terminal.cursorColumn, 4);
}

TEST(ConsoleLifetimeTest, AnUnusedConsoleWritesNothing) {
  MemorySink sink;
  { Console console(ConsoleMode::kScreen, sink); }
  EXPECT_EQ(sink.bytes(), "");
}

// ---- Screen mode: a continue after a stop ----

int continuesSeenByTest = 0;

TEST(ConsoleContinueTest, TheFirstFrameAfterAContinueDrawsEveryCellAndHidesTheCursor) {
  MemorySink sink;
  Console console(ConsoleMode::kScreen, sink, {.continues = [] { return continuesSeenByTest; }});
  console.clearScreen();
  console.printLine("Hello");
  console.flush();
  FakeTerminal terminal(25, 80);
  terminal.feed(sink.bytes());
  // While the process was stopped, the shell wrote over the screen and showed its cursor.
  terminal.feed("\x1b[1;1HJUNK\x1b[?25h");
  console.flush();
  ASSERT_EQ(terminal.cell(1, 1).glyph, "J") << "no change, no continue: nothing drawn";

  ++continuesSeenByTest;
  const std::size_t before = sink.bytes().size();
  console.flush();
  terminal.feed(std::string_view(sink.bytes()).substr(before));
  EXPECT_EQ(differences(terminal, console.screen()), "");
  EXPECT_FALSE(terminal.cursorVisible);
}

// ---- Screen mode: frames paced by the clock ----

class FramePacingTest : public ::testing::Test {
 protected:
  // One progress update as the runs show it: three operations that change the screen.
  void showProgress(int lineNo) {
    console.moveCursor(12, 5);
    console.printText("Line # :");
    console.printNumber(lineNo);
    console.printSpaces(1);
  }
  void showProgressTimes(int count) {
    for (int i = 0; i < count; ++i) showProgress(i);
  }

  MemorySink sink;
  FakeClock clock;
  Console console{ConsoleMode::kScreen, sink, {.clock = &clock}};
};

// Two screen-mode consoles, each with a clock of its own: one shows counts in one step, the
// other through the four calls the step stands for.
class ScreenCountTest : public ::testing::Test {
 protected:
  // The count on both consoles: in one step, and as its four calls.
  void showCountOnBoth(std::int64_t number) {
    counted.printCount(label, number);
    called.printText(label);
    called.printNumber(number);
    called.printSpaces(1);
    called.printText("");
  }

  void advanceClocks() {
    countedClock.advance(std::chrono::milliseconds(1));
    calledClock.advance(std::chrono::milliseconds(1));
  }

  // Both screens alike: version, cursor and every cell.
  void expectSameScreens(const std::string& where) {
    const ScreenModel& a = counted.screen();
    const ScreenModel& b = called.screen();
    ASSERT_EQ(a.version(), b.version()) << where;
    ASSERT_EQ(a.cursorRow(), b.cursorRow()) << where;
    ASSERT_EQ(a.cursorColumn(), b.cursorColumn()) << where;
    for (int row = 1; row <= ScreenModel::kRows; ++row)
      for (int column = 1; column <= ScreenModel::kColumns; ++column)
        ASSERT_TRUE(a.cell(row, column) == b.cell(row, column))
            << where << ", row " << row << ", column " << column;
  }

  void expectSameFrames() {
    EXPECT_EQ(oneStep.writes(), fourCalls.writes());
    EXPECT_TRUE(oneStep.bytes() == fourCalls.bytes());
  }

  static constexpr char kLabel[8 + kPadBlock] = "Line # :";
  const std::string_view label{kLabel, 8};
  MemorySink oneStep;
  MemorySink fourCalls;
  FakeClock countedClock;
  FakeClock calledClock;
  Console counted{ConsoleMode::kScreen, oneStep, {.clock = &countedClock}};
  Console called{ConsoleMode::kScreen, fourCalls, {.clock = &calledClock}};
};

// Screen mode's one-step count changes the screen as its four calls do, from every column of
// a row and at the bottom of the window, and the frames go out at the same operations: the
// same bytes reach the terminal, with the clock moving on between the counts.
TEST_F(ScreenCountTest, PrintCountIsTheFourCallsItStandsFor) {
  const std::vector<std::int64_t> numbers{0, 7, -7, 4242, 999999, -1000000, INT64_MIN};
  int step = 0;
  for (int row : {12, 24, 25}) {
    for (int column = 1; column <= 80; ++column) {
      for (std::int64_t number : numbers) {
        for (Console* console : {&counted, &called}) {
          console->setColor(step % 16, step % 8);
          console->moveCursor(row, column);
          if (step % 5 == 0) console->printSpaces(1);  // from column 81 now and then
        }
        showCountOnBoth(number);
        advanceClocks();
        ++step;
      }
    }
  }
  counted.flush();
  called.flush();
  expectSameFrames();
  expectSameScreens("after the counts");
}

// A count shown in one place again and again has its cells drawn only when they are looked at or
// other cells change; the screen and the frames stay those of the four calls whatever comes
// between the counts: counts that grow or shrink by a digit in place, colour changes, text over
// and behind the count, scrolling lines, clearing, looks at the screen and flushes.
TEST_F(ScreenCountTest, CountsInOnePlaceShowWhatTheFourCallsShowWheneverLookedAt) {
  std::int64_t number = 1010;
  for (int step = 0; step < 3000; ++step) {
    // Down through 1000 and 100, then up through 999 and 99, and round again.
    number += (step / 600) % 2 == 0 ? -1 : 1;
    const int row = step % 500 < 250 ? 12 : 24;
    for (Console* console : {&counted, &called}) {
      if (step % 97 == 0) console->setColor(step % 16);
      // Text under the count, which a shorter count that follows lets show unless the longer
      // one is drawn over it.
      if (step % 89 == 0 || number % 100 == 0) {
        console->moveCursor(row, 5);
        console->printText("over all of the count");
      }
      console->moveCursor(row, 5);
    }
    showCountOnBoth(number);
    for (Console* console : {&counted, &called}) {
      if (step % 61 == 0) console->printText("behind the count");
      if (step % 53 == 0) console->printLine("and a line");
      if (step % 701 == 0) console->clearScreen();
      if (step % 43 == 0) console->flush();
    }
    advanceClocks();
    if (step % 37 == 0) {
      ASSERT_NO_FATAL_FAILURE(expectSameScreens("step " + std::to_string(step)));
    }
  }
  counted.finish();
  called.finish();
  expectSameScreens("after finish");
  expectSameFrames();
}

TEST_F(FramePacingTest, TheFirstFrameIsNotHeldBackAndAStandingClockHoldsBackTheNext) {
  console.clearScreen();
  showProgressTimes(100);
  EXPECT_EQ(sink.writes(), 1);
  showProgressTimes(100000);
  EXPECT_EQ(sink.writes(), 1);
}

TEST_F(FramePacingTest, TheNextFrameIsDue33MillisecondsAfterTheLast) {
  showProgressTimes(100);
  ASSERT_EQ(sink.writes(), 1);
  clock.advance(std::chrono::milliseconds(32));
  showProgressTimes(1000);
  EXPECT_EQ(sink.writes(), 1);
  clock.advance(std::chrono::milliseconds(1));
  showProgressTimes(100);
  EXPECT_EQ(sink.writes(), 2);
}

TEST_F(FramePacingTest, ManyOperationsRefreshAtMostAboutThirtyTimesASecond) {
  console.clearScreen();
  // Two seconds of updates, 10 microseconds apart.
  for (int i = 0; i < 200000; ++i) {
    showProgress(i);
    clock.advance(std::chrono::microseconds(10));
  }
  EXPECT_GE(sink.writes(), 2000 / 34);
  EXPECT_LE(sink.writes(), 2000 / 33 + 1);
  console.flush();
  FakeTerminal terminal(25, 80);
  terminal.feed(sink.bytes());
  EXPECT_EQ(differences(terminal, console.screen()), "");
}

// ---- Stream mode: the bytes written ----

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
  EXPECT_EQ(console.screen().foreground(), 15);
  EXPECT_EQ(console.screen().cursorRow(), 3);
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

// The one-step count gives the bytes, the column and the writes of the four calls it stands for,
// at every column (moved there by blanks and texts), for numbers of every length and sign, and
// at every offset of the stream buffer, across many of its writes.
TEST(StreamCountTest, PrintCountIsTheFourCallsItStandsFor) {
  static constexpr char kLabel[8 + kPadBlock] = "Line # :";
  const std::string_view label(kLabel, 8);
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
      counted.printCount(label, n);
      called.printText(label);
      called.printNumber(n);
      called.printSpaces(1);
      called.printText("");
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
        counted.printCount(label, number);
        called.printText(label);
        called.printNumber(number);
        called.printSpaces(1);
        called.printText("");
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
  std::string want;
  for (int i = 0; i < 20000; ++i) {
    console.printLine("line of some length");
    want += "line of some length\r\n";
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

}  // namespace
}  // namespace kroma
