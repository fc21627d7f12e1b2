// Screen mode's runs of counts: a console that gathers the counts at one place in runs draws the
// same frames, at the same operations, and shows the same screen whenever it is looked at as one
// that shows every count through the calls it stands for, whatever the clock check's place in
// the counts, the clock, the numbers and the operations between the counts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "base/number_text.h"
#include "base/padded_bytes.h"
#include "console/console.h"
#include "console/screen_model.h"
#include "console_test_support.h"

namespace kroma {
namespace {

using testing::countThroughItsCalls;
using testing::FakeClock;
using testing::MemorySink;
using testing::printCountThroughItsCalls;

constexpr char kLabel[8 + kPadBlock] = "Line # :";
constexpr CountPlace kInCountColor{12, 5, 15, std::string_view(kLabel, 8)};
constexpr CountPlace kInColorSet{12, 5, CountPlace::kColorAsSet, std::string_view(kLabel, 8)};
constexpr CountPlace kOtherPlace{3, 20, 11, std::string_view(kLabel, 8)};
// Where the longer counts no longer fit and wrap into a scroll of the window.
constexpr CountPlace kRowEnd{24, 66, CountPlace::kColorAsSet, std::string_view(kLabel, 8)};

// Both screens alike: version, cursor, colours and every cell.
void expectSameModels(const ScreenModel& a, const ScreenModel& b, const std::string& where) {
  ASSERT_EQ(a.version(), b.version()) << where;
  ASSERT_EQ(a.cursorRow(), b.cursorRow()) << where;
  ASSERT_EQ(a.cursorColumn(), b.cursorColumn()) << where;
  ASSERT_EQ(a.foreground(), b.foreground()) << where;
  ASSERT_EQ(a.background(), b.background()) << where;
  for (int row = 1; row <= ScreenModel::kRows; ++row)
    for (int column = 1; column <= ScreenModel::kColumns; ++column)
      ASSERT_TRUE(a.cell(row, column) == b.cell(row, column))
          << where << ", row " << row << ", column " << column;
}

// The count of `n` at `place`, in one step or through the calls it stands for.
void countAt(Console& console, NumberText& text, const CountPlace& place, std::int64_t n,
             bool oneByOne) {
  if (!oneByOne) {
    console.printCountAt(place, text, n);
    return;
  }
  countThroughItsCalls(console, place, n);
}

// Two screen-mode consoles with clocks of their own that move alike: one gathers its counts in
// runs, the other shows each through its calls.
struct RunsAndCalls {
  // Operations before the counts that move the clock check's place within a count.
  explicit RunsAndCalls(int operationsBefore) {
    for (Console* console : {&runs, &calls})
      for (int i = 0; i < operationsBefore; ++i) console->printSpaces(0);
  }

  void count(const CountPlace& place, std::int64_t n) {
    countAt(runs, runsText, place, n, false);
    countAt(calls, callsText, place, n, true);
  }
  void advanceClocks(std::chrono::microseconds by) {
    runsClock.advance(by);
    callsClock.advance(by);
  }
  // The same frames so far, written in the same writes.
  void expectSameFrames(const std::string& where) {
    ASSERT_EQ(runsSink.writes(), callsSink.writes()) << where;
    ASSERT_TRUE(runsSink.bytes() == callsSink.bytes()) << where;
  }
  void expectSameEnd(const std::string& where) {
    ASSERT_NO_FATAL_FAILURE(expectSameModels(runs.screenNow(), calls.screenNow(), where));
    runs.finish();
    calls.finish();
    ASSERT_NO_FATAL_FAILURE(expectSameFrames(where + ", finished"));
  }

  MemorySink runsSink;
  MemorySink callsSink;
  FakeClock runsClock;
  FakeClock callsClock;
  Console runs{ConsoleMode::kScreen, runsSink, {.clock = &runsClock}};
  Console calls{ConsoleMode::kScreen, callsSink, {.clock = &callsClock}};
  NumberText runsText;
  NumberText callsText;
};

// The clock's steps between counts: standing, a frame now and then, a frame at every check.
constexpr int kClockSteps[] = {0, 1000, 40000};

std::string placeOf(int operationsBefore, int micros) {
  return std::to_string(operationsBefore) + " operations before, clock step " +
         std::to_string(micros) + " us";
}

// ---- The numbers of a run ----

struct SequenceCase {
  std::string name;
  const CountPlace* place;
  std::int64_t first;
  int step;
  int counts;
  int turnEvery;  // the step turns round after this many counts (0: never)
};
void PrintTo(const SequenceCase& c, std::ostream* out) {
  *out << c.name;
}

class ScreenRunSequenceTest : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(ScreenRunSequenceTest, DrawsTheFramesOfTheCountsOneByOne) {
  const SequenceCase& c = GetParam();
  for (int before = 0; before < 4; ++before) {
    for (int micros : kClockSteps) {
      const std::string where = placeOf(before, micros);
      RunsAndCalls consoles(before);
      std::int64_t n = c.first;
      std::int64_t step = c.step;
      for (int k = 0; k < c.counts; ++k) {
        consoles.count(*c.place, n);
        // A frame drawn by one console and not the other shows at once.
        ASSERT_EQ(consoles.runsSink.writes(), consoles.callsSink.writes())
            << where << ", count " << n;
        consoles.advanceClocks(std::chrono::microseconds(micros));
        if (c.turnEvery != 0 && k % c.turnEvery == c.turnEvery - 1) step = -step;
        if (k + 1 < c.counts) n += step;
      }
      ASSERT_NO_FATAL_FAILURE(consoles.expectSameFrames(where));
      ASSERT_NO_FATAL_FAILURE(consoles.expectSameEnd(where));
    }
  }
}

constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();

INSTANTIATE_TEST_SUITE_P(
    Numbers, ScreenRunSequenceTest,
    ::testing::Values(
        SequenceCase{"UpFromZero", &kInCountColor, 0, 1, 1200, 0},
        SequenceCase{"UpInTheColourSet", &kInColorSet, 0, 1, 1200, 0},
        // Digit counts that shrink, so the longer count drawn before shows behind the shorter.
        SequenceCase{"DownThroughPowersOfTen", &kInColorSet, 10040, -1, 1200, 0},
        SequenceCase{"UpThroughZero", &kInCountColor, -540, 1, 1200, 0},
        SequenceCase{"DownThroughZero", &kInCountColor, 540, -1, 1200, 0},
        // Runs that turn round before, at and after a clock check.
        SequenceCase{"UpAndDownEvery7", &kInCountColor, 95, 1, 600, 7},
        SequenceCase{"UpAndDownEvery16", &kInColorSet, 995, 1, 600, 16},
        SequenceCase{"UpAndDownEvery23", &kInCountColor, 9990, 1, 600, 23},
        // Near the ends of the range, where no run may step past them.
        SequenceCase{"UpToTheLargestNumber", &kInColorSet, kMost - 599, 1, 600, 0},
        SequenceCase{"DownToTheSmallestNumber", &kInColorSet, kLeast + 599, -1, 600, 0},
        // At the row's end, where the counts stop fitting and wrap.
        SequenceCase{"IntoTheEndOfTheRow", &kRowEnd, 9700, 1, 600, 0}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) { return info.param.name; });

// ---- What comes between the counts of a run ----

struct BetweenCase {
  std::string name;
  void (*operation)(Console& console, NumberText& text, bool oneByOne);
};
void PrintTo(const BetweenCase& c, std::ostream* out) {
  *out << c.name;
}

class ScreenRunBetweenTest : public ::testing::TestWithParam<BetweenCase> {};

// Every operation ends the run before it: the screen it sees or changes and the frames it asks
// for are those of the counts one by one, with the operation after every count, before and at a
// clock check, and after a run has crossed several checks.
TEST_P(ScreenRunBetweenTest, SeesTheScreenOfTheCountsOneByOne) {
  const BetweenCase& c = GetParam();
  for (int every : {1, 5, 16, 17, 40}) {
    for (int before = 0; before < 4; ++before) {
      for (int micros : kClockSteps) {
        const std::string where = placeOf(before, micros) + ", every " + std::to_string(every);
        RunsAndCalls consoles(before);
        for (int k = 0; k < 240; ++k) {
          // Up through 99 and 100, so that a digit is added within a run.
          consoles.count(kInCountColor, 90 + k);
          if (k % every == every - 1) {
            c.operation(consoles.runs, consoles.runsText, false);
            c.operation(consoles.calls, consoles.callsText, true);
            const std::string at = where + ", count " + std::to_string(90 + k);
            ASSERT_NO_FATAL_FAILURE(consoles.expectSameFrames(at));
            // A look at the screen, which puts a deferred count, now and then.
            if (every == 17) {
              ASSERT_NO_FATAL_FAILURE(
                  expectSameModels(consoles.runs.screenNow(), consoles.calls.screenNow(), at));
            }
          }
          consoles.advanceClocks(std::chrono::microseconds(micros));
        }
        ASSERT_NO_FATAL_FAILURE(consoles.expectSameEnd(where));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Operations, ScreenRunBetweenTest,
    ::testing::Values(
        BetweenCase{"Text", [](Console& console, NumberText&, bool) { console.printText("ab"); }},
        BetweenCase{"TextWithALineBreak",
                    [](Console& console, NumberText&, bool) { console.printText("a\nb"); }},
        BetweenCase{"Line", [](Console& console, NumberText&, bool) { console.printLine("l"); }},
        BetweenCase{"Number",
                    [](Console& console, NumberText&, bool) { console.printNumber(-42); }},
        BetweenCase{"Blanks", [](Console& console, NumberText&, bool) { console.printSpaces(79); }},
        BetweenCase{"CountAtAnotherPlace",
                    [](Console& console, NumberText& text, bool oneByOne) {
                      countAt(console, text, kOtherPlace, 7, oneByOne);
                    }},
        BetweenCase{"CountWithoutAPlace",
                    [](Console& console, NumberText& text, bool oneByOne) {
                      if (!oneByOne) {
                        console.printCount(std::string_view(kLabel, 8), text, 1234);
                        return;
                      }
                      printCountThroughItsCalls(console, std::string_view(kLabel, 8), 1234);
                    }},
        BetweenCase{"TheCountColour",
                    [](Console& console, NumberText&, bool) { console.setColor(15); }},
        BetweenCase{"AnotherColour",
                    [](Console& console, NumberText&, bool) { console.setColor(12); }},
        BetweenCase{"ColoursWithABackground",
                    [](Console& console, NumberText&, bool) { console.setColor(15, 1); }},
        BetweenCase{"CursorMove",
                    [](Console& console, NumberText&, bool) { console.moveCursor(3, 70); }},
        BetweenCase{"ClearScreen",
                    [](Console& console, NumberText&, bool) { console.clearScreen(); }},
        BetweenCase{"Flush", [](Console& console, NumberText&, bool) { console.flush(); }},
        BetweenCase{"Invalidate",
                    [](Console& console, NumberText&, bool) { console.invalidate(); }},
        BetweenCase{"ScreenNow", [](Console& console, NumberText&, bool) { console.screenNow(); }},
        BetweenCase{"Finish", [](Console& console, NumberText&, bool) { console.finish(); }}),
    [](const ::testing::TestParamInfo<BetweenCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kroma
