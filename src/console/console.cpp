#include "console/console.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>

#include "base/signals.h"
#include "console/screen_model.h"
#include "console/terminal.h"

namespace kroma {
namespace {

// Screen mode looks at the clock only every this many operations, so an operation costs
// little more than its change to the model.
constexpr int kOperationsPerClockCheck = 64;
// The operations a count stands for: its label, its number, a blank and the fit rule.
constexpr int kOperationsPerCount = 4;
// The most operations since the clock check before a count whose check falls at its third or
// fourth operation, once its cells are all shown.
constexpr int kLatestCountBeforeCheck = kOperationsPerClockCheck - kOperationsPerCount + 1;
constexpr auto kFrameInterval = std::chrono::milliseconds(33);

class SteadyClock : public FrameClock {
 public:
  TimePoint now() override { return std::chrono::steady_clock::now(); }
};

}  // namespace

FrameClock& steadyClock() {
  static SteadyClock clock;
  return clock;
}

void FdSink::write(std::string_view bytes) {
  // A closed pipe, a full disk, or a signal while blocked: the rest is dropped.
  writeChecked(bytes);
}

bool FdSink::writeChecked(std::string_view bytes) {
  // A signal that comes while these bytes go out ends the writing, also after part of them went:
  // the next write may wait for a reader that never reads. Bytes written on purpose after a
  // signal (the terminal put back) are written whole, unless the clean-up's deadline runs out.
  const bool signalledBefore = pendingSignal() != 0;
  while (!bytes.empty()) {
    auto writeRest = [&] { return ::write(fd_, bytes.data(), bytes.size()); };
    ssize_t n = signalledBefore ? callBeforeDeadline(writeRest) : callUnlessSignalled(writeRest);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      if (bytes.empty() || signalledBefore || pendingSignal() == 0) continue;
      errno = EINTR;
      return false;
    } else if (n < 0 && errno == EINTR && pendingSignal() == 0) {
      continue;
    } else {
      if (n == 0) errno = ENOSPC;  // nothing taken and no reason given: no room
      return false;
    }
  }
  return true;
}

struct Console::Impl {
  Impl(ConsoleMode mode, ByteSink& out, ScreenDevices devices)
      : mode(mode),
        renderer(out),
        terminalFd(devices.terminalFd),
        clock(*devices.clock),
        continues(devices.continues),
        continuesSeen(continues()) {
    if (mode == ConsoleMode::kStream) {
      stream = std::make_unique<ByteStream>(out);
    } else if (terminalFd != ScreenDevices::kNoTerminal) {
      setScreenTerminal(terminalFd);
    }
  }
  ~Impl() {
    if (mode == ConsoleMode::kScreen && terminalFd != ScreenDevices::kNoTerminal)
      setScreenTerminal(ScreenDevices::kNoTerminal);
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // Screen mode: counts the operation and refreshes the terminal when a frame is due.
  void tick() {
    if (++operationsSinceCheck < kOperationsPerClockCheck) return;
    operationsSinceCheck = 0;
    checkClock();
  }

  void checkClock() {
    if (clock.now() >= nextFrame) refresh();
  }

  // The console puts a deferred count into the model before it asks for a frame.
  void refresh() {
    fitToTerminal();
    redrawAfterContinue();
    renderer.render(model);
    nextFrame = clock.now() + kFrameInterval;
  }

  void fitToTerminal() {
    if (terminalFd != ScreenDevices::kNoTerminal) renderer.setSize(terminalSize(terminalFd));
  }

  // While the process was stopped the shell had the terminal, and the renderer's front buffer
  // no longer says what it shows.
  void redrawAfterContinue() {
    const int count = continues();
    if (count == continuesSeen) return;
    continuesSeen = count;
    renderer.invalidate();
  }

  ConsoleMode mode;
  ScreenModel model;
  ScreenRenderer renderer;
  int terminalFd;
  FrameClock& clock;
  int (*continues)();
  int continuesSeen;
  int operationsSinceCheck = 0;
  FrameClock::TimePoint nextFrame{};
  std::unique_ptr<ByteStream> stream;  // stream mode only
};

Console::Console(ConsoleMode mode, ByteSink& out, ScreenDevices devices)
    : impl_(std::make_unique<Impl>(mode, out, devices)),
      model_(&impl_->model),
      stream_(impl_->stream.get()) {}

Console::~Console() {
  try {
    finish();
  } catch (...) {
    // Nothing can be reported from here; the output was best effort.
  }
}

void Console::clearScreen() {
  putHeldCounts();
  impl_->model.clear();
  if (impl_->mode == ConsoleMode::kScreen) impl_->tick();
}

void Console::showText(std::string_view text) {
  putHeldCounts();
  impl_->model.makeRoomFor(static_cast<std::int64_t>(text.size()));
  impl_->model.showBytes(text);
  impl_->tick();
}

// A count that fits behind the cursor on its row, so that no part moves to a new row, and among
// whose four operations no clock check falls, is deferred: a count shown for every line in one
// place is put into the model about once a frame. The model's cursor must be the console's for
// it, which it is unless the cursor lies behind the count deferred before.
bool Console::defersCount(std::string_view label, std::string_view number, std::size_t size) const {
  return !deferredCount_.cursorBehind() && DeferredCount::canDefer(label, number) &&
         impl_->operationsSinceCheck + kOperationsPerCount < kOperationsPerClockCheck &&
         size <= static_cast<std::size_t>(ScreenModel::kColumns + 1 - model_->cursorColumn());
}

void Console::showCount(std::string_view label, std::string_view number) {
  putCountRun();
  const std::size_t size = label.size() + number.size() + 1;
  if (defersCount(label, number, size) && deferredCount_.canReplace(*model_, size)) {
    deferredCount_.defer(*model_, label, number);
    impl_->operationsSinceCheck += kOperationsPerCount;
    return;
  }
  showCountAfterDeferredOne(label, number);
}

void Console::showCountAfterDeferredOne(std::string_view label, std::string_view number) {
  putDeferredCount();
  const std::size_t size = label.size() + number.size() + 1;
  if (defersCount(label, number, size)) {
    deferredCount_.defer(*model_, label, number);
    impl_->operationsSinceCheck += kOperationsPerCount;
    return;
  }
  if (impl_->operationsSinceCheck + kOperationsPerCount >= kOperationsPerClockCheck &&
      size <= static_cast<std::size_t>(ScreenModel::kColumns + 1 - model_->cursorColumn())) {
    showCountAcrossCheck(label, number);
    return;
  }
  showText(label);
  showText(number);
  showSpaces(1);
  showText("");
}

// The four operations of a count that fits behind the cursor are its parts put as runs of
// glyphs, with the clock check after the part at whose operation it falls.
void Console::showCountAcrossCheck(std::string_view label, std::string_view number) {
  const int partsBeforeCheck = kOperationsPerClockCheck - impl_->operationsSinceCheck;
  impl_->operationsSinceCheck += kOperationsPerCount - kOperationsPerClockCheck;
  model_->putGlyphsInRow(label);
  if (partsBeforeCheck == 1) impl_->checkClock();
  model_->putGlyphsInRow(number);
  if (partsBeforeCheck == 2) impl_->checkClock();
  model_->putGlyphsInRow(" ");
  if (partsBeforeCheck >= 3) impl_->checkClock();  // the fourth part shows nothing
}

namespace {

// The bound of a run's counts: within it no count of a run, no step of it and no gap of the
// counts gathered before a put overflows.
constexpr std::int64_t kRunCountBound = std::int64_t{1} << 62;

bool farFromTheEnds(std::int64_t count) {
  return count > -kRunCountBound && count < kRunCountBound;
}

// How many of the counts after n, each `step` from the one before, have as many digits as n
// (`digits`): those up to the last of the digits going away from 0, or down to the first going
// towards it. n lies far from the ends.
std::int64_t countsOfItsSize(std::int64_t n, std::int64_t step, std::size_t digits) {
  static constexpr std::size_t kMostDigits = 19;
  static constexpr auto kPowersOfTen = [] {
    std::array<std::int64_t, kMostDigits> powers{1};
    for (std::size_t i = 1; i < kMostDigits; ++i) powers[i] = powers[i - 1] * 10;
    return powers;
  }();
  const std::int64_t away = n < 0 ? -n : n;
  if (n == 0 || (n > 0) == (step > 0)) {
    // 10^19 lies beyond the range: a run of the longest numbers ends at the ends of the range.
    return digits >= kMostDigits ? kRunCountBound : kPowersOfTen[digits] - 1 - away;
  }
  return away - kPowersOfTen[digits - 1];
}

}  // namespace

void Console::openCountRun(const CountPlace& place, NumberText& text, std::int64_t n) {
  if (stream_ != nullptr) {
    printCountOpeningRun(place, n);
  } else {
    showCountOpeningRun(place, text, n);
  }
}

void Console::moveToPlace(const CountPlace& place) {
  putCountRun();
  if (place.color != CountPlace::kColorAsSet) setColor(place.color);
  moveCursor(place.row, place.column);
}

void Console::printCountOpeningRun(const CountPlace& place, std::int64_t n) {
  moveToPlace(place);
  stream_->printCountOf(place.label, n);
  if (!farFromTheEnds(n)) return;
  const std::int64_t step = stepFrom(n);
  countRun_ = {
      .place = &place, .next = n + step, .step = step, .first = n + step, .due = kCountsPerPut};
}

void Console::showCountOpeningRun(const CountPlace& place, NumberText& text, std::int64_t n) {
  moveToPlace(place);
  const std::string_view number = text.of(n);
  showCount(place.label, number);
  // The counts that follow are deferred one by one while they have this one's size, fit behind
  // the place and leave a clock check to come after their four operations.
  const std::size_t size = place.label.size() + number.size() + 1;
  if (!DeferredCount::canDefer(place.label, number) ||
      size > static_cast<std::size_t>(ScreenModel::kColumns + 1 - place.column) ||
      !farFromTheEnds(n))
    return;
  const std::int64_t step = stepFrom(n);
  const int due = countsForRun(n, step, number.size() - 2);
  if (due <= 0) return;
  countRun_ = {.place = &place, .next = n + step, .step = step, .first = n + step, .due = due};
}

int Console::countsForRun(std::int64_t n, std::int64_t step, std::size_t digits) const {
  const int operations = impl_->operationsSinceCheck;
  const int deferred = (kOperationsPerClockCheck - 1 - operations) / kOperationsPerCount;
  const int byClock = deferred + 1;
  return static_cast<int>(std::min<std::int64_t>(byClock, countsOfItsSize(n, step, digits)));
}

void Console::putCountsDue() {
  if (stream_ == nullptr) {
    showCountsDue();
    return;
  }
  const CountRun run = countRun_;
  countRun_.first = countRun_.next;
  countRun_.due = kCountsPerPut;
  if (!farFromTheEnds(countRun_.next)) countRun_.place = nullptr;
  stream_->printCounts(run.place->label, run.first, run.step, run.gathered());
}

void Console::closeCountRun() {
  // Closed before the counts are put, so that they are put once even if the sink's write fails.
  const CountRun run = countRun_;
  countRun_.place = nullptr;
  const std::int64_t count = run.gathered();
  if (count <= 0) return;
  if (stream_ != nullptr) {
    stream_->printCounts(run.place->label, run.first, run.step, count);
  } else {
    deferCountRun(run, count);
  }
}

void Console::showCountsDue() {
  const CountRun run = countRun_;
  closeCountRun();
  const std::int64_t last = run.next - run.step;
  if (!farFromTheEnds(last)) return;
  const int due = countsForRun(last, run.step, runText_.of(last).size() - 2);
  if (due > 0) countRun_ = {run.place, run.next, run.step, run.next, due};
}

// Each count of the run moved the cursor to the place and was deferred over the one before, as
// the first of them was over the run's opening count or the cells it drew, up to the one at a
// clock check, which shows what comes before the check. The last count deferred stands for the
// ones before it, with their cell writes and operations.
void Console::deferCountRun(const CountRun& run, std::int64_t count) {
  const CountPlace& place = *run.place;
  const std::int64_t last = run.next - run.step;
  const int beforeLast =
      impl_->operationsSinceCheck + static_cast<int>(count - 1) * kOperationsPerCount;
  if (beforeLast + kOperationsPerCount < kOperationsPerClockCheck) {
    deferCounts(place, last, count);
  } else if (beforeLast <= kLatestCountBeforeCheck) {
    // The check comes once the last count's cells are all shown.
    deferCounts(place, last, count);
    putDeferredCount();
    impl_->operationsSinceCheck -= kOperationsPerClockCheck;
    impl_->checkClock();
  } else {
    // The check comes while the last count is shown, over the one before it.
    if (count > 1) deferCounts(place, last - run.step, count - 1);
    model_->moveCursor(place.row, place.column);
    deferredCount_.noteCursorMoved();
    showCountAfterDeferredOne(place.label, runText_.of(last));
  }
}

void Console::deferCounts(const CountPlace& place, std::int64_t last, std::int64_t count) {
  const std::string_view number = runText_.of(last);
  model_->moveCursor(place.row, place.column);
  deferredCount_.noteCursorMoved();
  deferredCount_.defer(*model_, place.label, number);
  const auto size = static_cast<std::uint64_t>(place.label.size() + number.size() + 1);
  deferredCount_.countCoveredWrites(static_cast<std::uint64_t>(count - 1) * size);
  impl_->operationsSinceCheck += static_cast<int>(count) * kOperationsPerCount;
}

void Console::printLine(std::string_view text) {
  printText(text);
  if (stream_ != nullptr) {
    stream_->lineEnd();
  } else {
    impl_->model.lineEnd();
  }
}

void Console::showSpaces(int count) {
  putHeldCounts();
  // Blanks are no control bytes: showing them together is showing them one after another.
  static constexpr std::string_view kBlanks = std::string_view(
      "                                                                                ",
      ScreenModel::kColumns);
  impl_->model.showBytes(kBlanks.substr(0, static_cast<std::size_t>(count)));
  impl_->tick();
}

void Console::flush() {
  putHeldCounts();
  if (impl_->stream) {
    impl_->stream->writeOut();
  } else {
    impl_->refresh();
  }
}

void Console::invalidate() {
  putCountRun();
  impl_->renderer.invalidate();
}

void Console::finish() {
  putHeldCounts();
  if (impl_->stream) {
    impl_->stream->writeOut();
    return;
  }
  impl_->fitToTerminal();
  impl_->redrawAfterContinue();
  impl_->renderer.finish(impl_->model);
}

const ScreenModel& Console::screenNow() {
  putHeldCounts();
  return impl_->model;
}

}  // namespace kroma
