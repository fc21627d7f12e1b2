// The deferred count: screen mode's one-step count shows what its four calls show, on the screen
// and in the frames, whether the count is deferred or put at once, wherever it stands.
#include "console/deferred_count.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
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

using testing::differences;
using testing::FakeClock;
using testing::FakeTerminal;
using testing::MemorySink;
using testing::printCountThroughItsCalls;

// ---- Screen mode: the one-step count and its four calls ----

// Both screens alike: version, cursor and every cell.
void expectSameModels(const ScreenModel& a, const ScreenModel& b, const std::string& where) {
  ASSERT_EQ(a.version(), b.version()) << where;
  ASSERT_EQ(a.cursorRow(), b.cursorRow()) << where;
  ASSERT_EQ(a.cursorColumn(), b.cursorColumn()) << where;
  for (int row = 1; row <= ScreenModel::kRows; ++row)
    for (int column = 1; column <= ScreenModel::kColumns; ++column)
      ASSERT_TRUE(a.cell(row, column) == b.cell(row, column))
          << where << ", row " << row << ", column " << column;
}

// The label the runs show a count with, with the readable bytes behind it that a count copies.
constexpr char kCountLabel[8 + kPadBlock] = "Line # :";

// Two screen-mode consoles, each with a clock of its own: one shows counts in one step, the
// other through the four calls the step stands for.
class ScreenCountTest : public ::testing::Test {
 protected:
  // The count on both consoles: in one step, and as its four calls.
  void showCountOnBoth(std::int64_t number) {
    counted.printCount(label, countText, number);
    printCountThroughItsCalls(called, label, number);
  }

  void advanceClocks() {
    countedClock.advance(std::chrono::milliseconds(1));
    calledClock.advance(std::chrono::milliseconds(1));
  }

  void expectSameScreens(const std::string& where) {
    expectSameModels(counted.screenNow(), called.screenNow(), where);
  }

  void expectSameFrames() {
    EXPECT_EQ(oneStep.writes(), fourCalls.writes());
    EXPECT_TRUE(oneStep.bytes() == fourCalls.bytes());
  }

  const std::string_view label{kCountLabel, 8};
  NumberText countText;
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

// ---- Screen mode: a deferred count is never seen ----

struct DeferredCountCase {
  std::string name;
  std::int64_t first;  // the first number shown; the next ones step by `step`
  int step;
  int counts;
  int row;
  int column;           // where each count is shown
  int clockStepMicros;  // how far the clock moves on after each count
  int colorEvery;       // a colour change before every this many counts (0: none)
};
void PrintTo(const DeferredCountCase& c, std::ostream* out) {
  *out << c.name;
}

// A screen-mode console with the sink its frames go to, the clock that paces them and a terminal
// that is fed the frames.
struct DrawnConsole {
  // Feeds the frames drawn since the last call to the terminal; true when there were any.
  bool feedNewFrames() {
    if (sink.bytes().size() == fed) return false;
    terminal.feed(std::string_view(sink.bytes()).substr(fed));
    fed = sink.bytes().size();
    return true;
  }

  MemorySink sink;
  FakeClock clock;
  Console console{ConsoleMode::kScreen, sink, {.clock = &clock}};
  FakeTerminal terminal{25, 80};
  std::size_t fed = 0;
};

// Counts shown in screen mode, on a console that nothing looks at between them (its counts deferred
// back) and on one whose screen is looked at after every count (each put at once): every frame
// either draws is the screen as it stands after the count it follows, as a plain model that
// shows each count through its four parts has it, and both draw the same frames.
class DeferredCountTest : public ::testing::TestWithParam<DeferredCountCase> {
 protected:
  // The count on the plain model, as printText(label), printNumber, printSpaces(1) and
  // printText("") show it.
  void showOnPlainModel(std::int64_t number) {
    const std::string digits = std::to_string(number);
    const std::string text =
        number < 0 ? digits + " " : " " + digits + " ";  // the sign byte, the digits, a blank
    plain.makeRoomFor(8);
    plain.showBytes(label);
    plain.makeRoomFor(static_cast<std::int64_t>(text.size()));
    plain.showBytes(text);
    plain.showBytes(" ");
    plain.makeRoomFor(0);
  }

  const std::string_view label{kCountLabel, 8};
  NumberText countText;
  ScreenModel plain;
  DrawnConsole deferred;
  DrawnConsole lookedAt;
};

TEST_P(DeferredCountTest, EveryFrameShowsTheScreenAfterTheLastCount) {
  const DeferredCountCase& c = GetParam();
  const CountPlace place{c.row, c.column, CountPlace::kColorAsSet, label};
  int frames = 0;
  for (int k = 0; k < c.counts; ++k) {
    // Stepped from the first, so that no number past the last is ever formed.
    const std::int64_t number = c.first + static_cast<std::int64_t>(k) * c.step;
    const std::string where = "count " + std::to_string(number);
    const bool colorChange = c.colorEvery != 0 && k % c.colorEvery == 0;
    for (Console* console : {&deferred.console, &lookedAt.console})
      if (colorChange) console->setColor(k % 16);
    // The deferring console moves and counts in one call, as the runs do.
    deferred.console.printCountAt(place, countText, number);
    lookedAt.console.moveCursor(c.row, c.column);
    lookedAt.console.printCount(label, countText, number);
    if (colorChange) plain.setColor(k % 16);
    plain.moveCursor(c.row, c.column);
    showOnPlainModel(number);

    ASSERT_NO_FATAL_FAILURE(expectSameModels(lookedAt.console.screenNow(), plain, where));
    if (deferred.feedNewFrames()) {
      ++frames;
      ASSERT_EQ(differences(deferred.terminal, plain), "") << where;
    }
    if (lookedAt.feedNewFrames()) {
      ASSERT_EQ(differences(lookedAt.terminal, plain), "") << where;
    }
    deferred.clock.advance(std::chrono::microseconds(c.clockStepMicros));
    lookedAt.clock.advance(std::chrono::microseconds(c.clockStepMicros));
  }
  deferred.console.finish();
  lookedAt.console.finish();
  deferred.feedNewFrames();
  EXPECT_EQ(differences(deferred.terminal, plain), "");
  expectSameModels(deferred.console.screenNow(), plain, "after finish");
  EXPECT_TRUE(deferred.sink.bytes() == lookedAt.sink.bytes());
  EXPECT_EQ(deferred.sink.writes(), lookedAt.sink.writes());
  EXPECT_GE(frames, 1);
}

constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();

INSTANTIATE_TEST_SUITE_P(
    CountsAndFrameTimes, DeferredCountTest,
    ::testing::Values(
        // A frame at every clock check, one now and then, and none after the first.
        DeferredCountCase{"UpWithAFrameAtEveryCheck", 0, 1, 3000, 12, 5, 40000, 0},
        DeferredCountCase{"UpWithAFrameNowAndThen", 0, 1, 3000, 12, 5, 1000, 0},
        DeferredCountCase{"UpWithAStandingClock", 0, 1, 3000, 12, 5, 0, 0},
        // Counts that shrink by a digit, so the longer one deferred before must be put first.
        DeferredCountCase{"DownThroughPowersOfTen", 10100, -1, 3000, 12, 5, 1000, 0},
        DeferredCountCase{"UpThroughAMillion", 998500, 1, 3000, 12, 5, 40000, 0},
        DeferredCountCase{"UpThroughZero", -1500, 1, 3000, 12, 5, 1000, 0},
        // Numbers longer than one block copy, up to the longest there are.
        DeferredCountCase{"UpToTheLargestNumber", kMost - 2999, 1, 3000, 12, 5, 1000, 0},
        DeferredCountCase{"UpFromTheSmallestNumber", kLeast, 1, 3000, 12, 5, 1000, 0},
        // Colour changes, which put the deferred count in the colours it was shown in.
        DeferredCountCase{"WithColourChanges", 0, 1, 3000, 12, 5, 1000, 7},
        // At the row's end, where the longer counts wrap and scroll the window.
        DeferredCountCase{"AtTheEndOfTheWindow", 9000, 1, 3000, 24, 66, 1000, 0},
        DeferredCountCase{"OnTheRowBelowTheWindow", 9000, 1, 3000, 25, 66, 40000, 0}),
    [](const ::testing::TestParamInfo<DeferredCountCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kroma
