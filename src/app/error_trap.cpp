#include "app/error_trap.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "base/text_primitives.h"

namespace kroma {
namespace {

// Enough attempts to close every file number even if each one fails.
constexpr int kMaxCloseAttempts = 256;

// There are no numbered lines to name, so every report says so.
constexpr std::string_view kLineIndication = "line No line number in ";
constexpr std::string_view kModuleField = "KROMA13 ";

// Gives a key pressed together with the failure time to be seen as typed ahead and discarded.
constexpr auto kPauseBeforeKeyWait = std::chrono::milliseconds(200);

std::string placeText(std::uint32_t place) {
  char digits[10];
  std::snprintf(digits, sizeof digits, "%04X:%04X", static_cast<unsigned>(place >> 16),
                static_cast<unsigned>(place & 0xFFFFu));
  return digits;
}

}  // namespace

std::string fatalReport(const KromaError& error) {
  std::string report(kCrLf);
  report += errorMessage(error.number());
  report += " in ";
  report += kLineIndication;
  report += "module ";
  report += kModuleField;
  report += " at address ";
  report += placeText(error.place());
  report += kCrLf;
  return report;
}

ErrorTrap::ErrorTrap(Console& console, TextFiles& files, ByteSink& rawOutput, KeyWait* keyWait)
    : console_(console), files_(files), rawOutput_(rawOutput), keyWait_(keyWait) {}

void ErrorTrap::arm() {
  if (state_ == State::kUnarmed) state_ = State::kArmed;
}

bool ErrorTrap::take(const KromaError& error) {
  keepFirst(error);
  if (state_ == State::kArmed) {
    state_ = State::kInUse;
    tookError_ = true;
    // Standard output is the input or the output: the usage screen must not go there either.
    return !error.context().standardOutput;
  }
  reportFatal(error);
  return false;
}

void ErrorTrap::reportFatal(const KromaError& error) {
  // A report only comes once the run is over: the console's pending output goes out and the
  // terminal is handed back (cursor shown, attributes reset), so the report stands below the
  // screen without its colours.
  keepFirst(error);
  console_.finish();
  rawOutput_.write(fatalReport(error));
  pendingFatal_ = error.number();
}

void ErrorTrap::keepFirst(const KromaError& error) {
  if (!firstError_) firstError_ = error;
}

ExitStatus ErrorTrap::endRun() {
  state_ = State::kInUse;
  closeAllFiles();
  if (pendingFatal_ != 0 && keyWait_ != nullptr) promptForKey();
  console_.finish();
  return tookError_ || pendingFatal_ != 0 ? ExitStatus::kFailure : ExitStatus::kSuccess;
}

void ErrorTrap::closeAllFiles() {
  // A file that fails to take its buffered output is closed by the failure itself, so the next
  // attempt goes on with the files that are left.
  for (int attempt = 0; attempt < kMaxCloseAttempts; ++attempt) {
    try {
      files_.closeFiles({});
      return;
    } catch (const KromaError& error) {
      reportFatal(error);
    }
  }
}

void ErrorTrap::promptForKey() {
  rawOutput_.write(std::string(kCrLf) + "Hit any key to return to system");
  std::this_thread::sleep_for(kPauseBeforeKeyWait);
  keyWait_->waitForKey();
  rawOutput_.write(kCrLf);
}

}  // namespace kroma
