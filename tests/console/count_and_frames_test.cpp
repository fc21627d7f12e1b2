#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/error.h"
#include "console/console.h"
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

// ---- Screen mode: the line count and the pace of frames ----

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

}  // namespace
}  // namespace kroma
