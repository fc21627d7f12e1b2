/*
 * Drives a Console with text, numbers, blanks, colours and cursor moves, and checks the result at
 * two levels. The screen tests read the model behind screenNow(), where rows and columns count
 * from 1 and column 81 means a full row whose cursor has not yet moved on. The terminal tests feed
 * the bytes collected in a MemorySink to a FakeTerminal and compare what it shows with that model.
 * A FakeClock paces frames without real waiting, and the last test writes to real descriptors
 * through FdSink.
 */
#include "console/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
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
  // Eighty bytes from column 1 fill the row exactly, which leaves the cursor on the same row at
  // column 81.
  void fillRowFromColumn1(int row) {
    console.moveCursor(row, 1);
    console.printText(std::string(80, '#'));
  }
  int row() { return console.screenNow().cursorRow(); }
  int column() { return console.screenNow().cursorColumn(); }
  std::string rowText(int r) { return rowBytes(console.screenNow(), r); }
  // The bytes of row r from column `from`, `count` of them.
  std::string cells(int r, int from, int count) {
    // Columns count from 1 and substr from 0, hence the `from - 1`.
    return rowText(r).substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(count));
  }

  // The sink must stay declared before the console: members are destroyed in reverse order, and
  // the console still writes its closing bytes to the sink when it is destroyed.
  MemorySink sink;
  Console console{ConsoleMode::kScreen, sink};
};

// `text` is the whole printed form: a minus sign or a blank, the digits, then one blank.
struct NumberCase {
  std::int64_t n;
  std::string text;
};

// The printed value becomes part of the test's name, where gtest takes only letters, digits and
// underscores, so -12 cannot appear there as it is.
void PrintTo(const NumberCase& c, std::ostream* out) {
  *out << numberName(c.n);
}

class PrintNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(PrintNumberTest, SignDigitsAndOneBlank) {
  MemorySink sink;
  Console console(ConsoleMode::kScreen, sink);
  console.moveCursor(3, 1);
  console.printNumber(GetParam().n);
  const std::string& want = GetParam().text;
  // One cell more than the text is compared, so a second trailing blank or a stray digit shows:
  // for 7 the cells 1-4 must be " 7 " and an untouched blank, with the cursor at 4.
  EXPECT_EQ(rowBytes(console.screenNow(), 3).substr(0, want.size() + 1), want + " ");
  EXPECT_EQ(console.screenNow().cursorColumn(), static_cast<int>(want.size()) + 1);
}

// The smallest 64-bit value has no positive counterpart in its type, so a conversion that simply
// negates the number would overflow on the last case.
INSTANTIATE_TEST_SUITE_P(
    Numbers, PrintNumberTest,
    ::testing::Values(NumberCase{0, " 0 "}, NumberCase{7, " 7 "}, NumberCase{-12, "-12 "},
                      NumberCase{-32768, "-32768 "}, NumberCase{32767, " 32767 "},
                      NumberCase{4294967296LL, " 4294967296 "},
                      NumberCase{std::numeric_limits<std::int64_t>::max(), " 9223372036854775807 "},
                      NumberCase{std::numeric_limits<std::int64_t>::min(),
                                 "-9223372036854775808 "}),
    ::testing::PrintToStringParamName());

// A text fits when its last byte lands on column 80 or before: 70 + 11 - 1 = 80 stays on the row,
// while a twelfth byte would need column 81, so the whole text moves down and leaves row 8 blank.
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

// " 12 " is four bytes and would end at column 81, so it moves to row 6; " 5 " is three bytes and
// ends exactly at column 80.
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
  // The pending move from column 81 and the line end together give one new row, not two: the
  // cursor goes from row 4 to row 5.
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
  // The cursor alone would not reveal a needless change to the model, so the version is compared
  // as well.
  const auto version = console.screenNow().version();
  console.printText("");
  EXPECT_EQ(row(), 12);
  EXPECT_EQ(column(), 80);
  EXPECT_EQ(console.screenNow().version(), version);
}

// The text would end at column 113, so it starts on row 4 although it cannot fit there either: 80
// bytes fill that row and 20 run on to row 5, leaving the cursor at column 21.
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

// At column 1 a move down would gain nothing, so the text starts in place: 256 = 3 * 80 + 16 fills
// rows 2-4 and puts 16 bytes on row 5. From column 2 even 255 bytes first move to the next row.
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
  // The rows are filled with '#' so that a blank that was really written differs from a cell the
  // cursor merely passed.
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
  const ScreenModel& screen = console.screenNow();
  EXPECT_EQ(screen.cursorRow(), c.wantRow);
  EXPECT_EQ(screen.cursorColumn(), c.wantColumn);
  // When the cursor stays put, the cell to its left still holds '#', so the check is skipped. A
  // moving case needs a wantColumn of at least 2, because the cell before it is read.
  const bool moved = c.wantRow != 6 || c.wantColumn != c.startColumn;
  if (moved) {
    EXPECT_EQ(screen.cell(c.wantRow, c.wantColumn - 1).byte, ' ');
  }
}

// Counts of 80, 0 and -3 show nothing, and 81 shows one blank. Blanks run over the row's end
// instead of moving down together: from column 70, 79 blanks put 11 on row 6 and 68 on row 7, so
// the cursor ends at column 69.
INSTANTIATE_TEST_SUITE_P(Counts, PrintSpacesTest,
                         ::testing::Values(SpacesCase{10, 80, 6, 10}, SpacesCase{10, -3, 6, 10},
                                           SpacesCase{10, 81, 6, 11}, SpacesCase{10, 0, 6, 10},
                                           SpacesCase{81, 1, 7, 2}, SpacesCase{75, 10, 7, 5},
                                           SpacesCase{70, 79, 7, 69}),
                         ::testing::PrintToStringParamName());

// Rows 1-24 scroll and row 25 stays. The line end on row 24 pushes "first" out and lifts "last" to
// row 23; the line end on row 25 scrolls the window again, so "last" reaches row 22 and the cursor
// returns to row 24.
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
  EXPECT_EQ(console.screenNow().foreground(), 14);
  // The attribute byte is background * 16 + foreground: 1 * 16 + 14 = 0x1E.
  EXPECT_EQ(console.screenNow().cell(3, 4), (Cell{27, 0x1E}));
}

TEST_F(ScreenConsoleTest, ControlBytesInsideATextActAndCountOneEachForTheFitRule) {
  console.moveCursor(4, 70);
  // The line feed ends row 5's predecessor early, and the tab after "cd" moves from column 3 to
  // column 9, where X lands.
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
  // Colour 15 was valid in the second call but must not be kept when its background is refused;
  // likewise row 12 is not taken when column 81 is bad.
  EXPECT_EQ(console.screenNow().foreground(), 7);
  EXPECT_EQ(console.screenNow().background(), 0);
  EXPECT_EQ(row(), 1);
}

TEST_F(ScreenConsoleTest, ClearScreenBlanksEveryRowInTheCurrentColours) {
  console.moveCursor(25, 5);
  console.printText("x");
  console.setColor(14, 0);
  console.clearScreen();
  EXPECT_EQ(console.screenNow().cell(25, 5), (Cell{' ', 14}));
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
  // Earlier operations may already have drawn a frame, so the flush is measured against the count
  // just before it.
  const int writesBefore = sink.writes();
  console.flush();
  EXPECT_EQ(sink.writes(), writesBefore + 1);
  FakeTerminal terminal(25, 80);
  terminal.feed(sink.bytes());
  EXPECT_EQ(differences(terminal, console.screenNow()), "");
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
  // A pen colour of -1 is the terminal's default, as opposed to one of the console's own colours.
  EXPECT_EQ(terminal.pen.foreground, -1);
  EXPECT_EQ(terminal.pen.background, -1);
  const std::string once = sink.bytes();
  console.finish();
  EXPECT_EQ(sink.bytes(), once);
}

TEST(ConsoleLifetimeTest, DestroyingTheConsoleFinishesIt) {
  MemorySink sink;
  {
    // The inner scope destroys the console before the sink is read. There is no flush or finish
    // call, so the destructor must see to it that "bye" is shown and the cursor returns.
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

// Closing bytes are owed only once something was drawn; a console that was never used must not
// touch the terminal.
TEST(ConsoleLifetimeTest, AnUnusedConsoleWritesNothing) {
  MemorySink sink;
  { Console console(ConsoleMode::kScreen, sink); }
  EXPECT_EQ(sink.bytes(), "");
}

// ---- Screen mode: a continue after a stop ----

int continuesSeenByTest = 0;

// The console learns of a continue by a change in the count that `continues` returns. Without one,
// a flush with nothing changed draws nothing, so the foreign text stays.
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
  // Only the new bytes are fed. Replaying the first frame as well would paint over the junk by
  // itself and prove nothing about the second.
  terminal.feed(std::string_view(sink.bytes()).substr(before));
  EXPECT_EQ(differences(terminal, console.screenNow()), "");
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
  // The console keeps using the clock through this pointer, so the clock is declared first and
  // outlives it.
  Console console{ConsoleMode::kScreen, sink, {.clock = &clock}};
};

// The first frame has to come within 100 updates, whichever operation triggers it; with the clock
// standing still, no number of further updates makes another one due.
TEST_F(FramePacingTest, TheFirstFrameIsNotHeldBackAndAStandingClockHoldsBackTheNext) {
  console.clearScreen();
  showProgressTimes(100);
  EXPECT_EQ(sink.writes(), 1);
  showProgressTimes(100000);
  EXPECT_EQ(sink.writes(), 1);
}

// 32 ms after the first frame even 1000 updates draw nothing; one more millisecond makes 33 and
// the next frame goes out.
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
  // The clock covers 2000 ms. Integer division gives 58 to 61 writes: a frame may come up to a
  // millisecond late, and the first one comes without a wait. The counts are checked before the
  // flush, which may add a write of its own.
  EXPECT_GE(sink.writes(), 2000 / 34);
  EXPECT_LE(sink.writes(), 2000 / 33 + 1);
  console.flush();
  FakeTerminal terminal(25, 80);
  terminal.feed(sink.bytes());
  EXPECT_EQ(differences(terminal, console.screenNow()), "");
}

// ---- The descriptor sink ----

// The descriptor sink reports what it could not write only when asked to.
TEST(FdSinkTest, ACheckedWriteReportsAFullDeviceAndAClosedPipe) {
  // On Linux every write to /dev/full fails with ENOSPC, which gives a full device without filling
  // one.
  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  FdSink fullSink(full);
  // Cleared so that an error left by an earlier call cannot pass for this one.
  errno = 0;
  EXPECT_FALSE(fullSink.writeChecked("bytes"));
  EXPECT_EQ(errno, ENOSPC);
  fullSink.write("dropped without a word");
  ::close(full);

  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ::close(ends[0]);
  // A write to a pipe without a reader raises SIGPIPE, which by default ends the process; ignored,
  // it lets the write fail with EPIPE instead. The previous handler is put back afterwards.
  auto previous = std::signal(SIGPIPE, SIG_IGN);
  FdSink pipeSink(ends[1]);
  EXPECT_FALSE(pipeSink.writeChecked("bytes"));
  EXPECT_EQ(errno, EPIPE);
  std::signal(SIGPIPE, previous);
  ::close(ends[1]);

  ASSERT_EQ(pipe(ends), 0);
  FdSink working(ends[1]);
  EXPECT_TRUE(working.writeChecked("bytes"));
  char read[8] = {};
  // The buffer has room for 8 bytes, so a result of 5 shows that "bytes" arrived whole and with
  // nothing after it.
  EXPECT_EQ(::read(ends[0], read, sizeof read), 5);
  ::close(ends[0]);
  ::close(ends[1]);
}

}  // namespace
}  // namespace kroma
