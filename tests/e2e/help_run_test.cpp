// kroma --help as a user sees it: the plain help text through a pipe, and on a real (tmux)
// terminal every line with the colour numbers in their colours.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/help_text.h"
#include "base/color_table.h"
#include "support/child_process.h"
#include "support/scratch_files.h"
#include "support/tmux_session.h"

namespace kroma {
namespace {

using testing_support::ProcessResult;
using testing_support::ProcessSetup;
using testing_support::runKroma;
using testing_support::shellQuoted;
using testing_support::TempDir;
using testing_support::TmuxSession;

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The names a colour word may be, beside their numbers; 8 has none and is written as black.
const char* const kColourNames[kColorCodeCount] = {
    "black",     "blue",          "green",  "cyan",         "red",         "magenta",
    "brown",     "white",         "(as 0)", "light-blue",   "light-green", "light-cyan",
    "light-red", "light-magenta", "yellow", "bright-white", "reset",       "black-background"};

// The colour number as the help writes it, two columns wide, between `before` and `after`,
// then a blank and the colour's name.
std::string entryShown(int colour, std::string_view before = {}, std::string_view after = {}) {
  std::string shown(before);
  if (colour < 10) shown.push_back(' ');
  shown += std::to_string(colour);
  shown += after;
  shown.push_back(' ');
  shown += kColourNames[colour];
  return shown;
}

TEST(HelpRun, WritesThePlainHelpTextThroughAPipeAndSucceeds) {
  TempDir dir;
  for (const char* option : {"-h", "--help"}) {
    ProcessSetup setup;
    setup.captureError = true;
    const ProcessResult help = runKroma(dir.path(), {option}, setup);
    EXPECT_EQ(help.output, helpText(false)) << option;
    EXPECT_EQ(help.error, "") << option;
    EXPECT_EQ(help.status, 0) << option;
  }
}

TEST(HelpRun, OnATerminalShowsEveryLineWithTheNumbersInTheirColours) {
  TempDir dir;
  // The status goes on the row after the help without a line end, so a help of 24 lines fills
  // the 25 rows without scrolling.
  TmuxSession session(dir.path(),
                      shellQuoted(KROMA_BINARY) + " --help; printf STATUS=$?; sleep 20");
  ASSERT_TRUE(session.waitFor([](const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
      if (line.starts_with("STATUS=")) return true;
    return false;
  }));
  const std::vector<std::string> help = linesOf(helpText(false));
  const std::vector<std::string> pane = session.lines();
  // Nothing scrolled away: the first line of the help stands on the first row.
  for (std::size_t row = 0; row < help.size(); ++row) {
    std::string shown = pane[row];
    std::string want = help[row];
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    while (!want.empty() && want.back() == ' ') want.pop_back();
    EXPECT_EQ(shown, want) << "row " << row + 1;
  }
  EXPECT_EQ(pane[help.size()], "STATUS=0");

  const std::vector<testing_support::PaneRow> cells = session.cells();
  // The entries stand below the line that heads them (which names two colours itself).
  std::size_t firstEntryRow = 0;
  while (firstEntryRow < help.size() && !help[firstEntryRow].starts_with("Colours"))
    ++firstEntryRow;
  for (int colour = 1; colour <= 15; ++colour) {
    if (colour == 8) continue;  // written as black, like 0
    const std::string number = entryShown(colour);
    bool found = false;
    for (std::size_t row = firstEntryRow + 1; row < help.size() && !found; ++row) {
      const std::size_t at = help[row].find(number);
      if (at == std::string::npos) continue;
      found = true;
      EXPECT_EQ(cells[row][at + 1].foreground, colour) << "colour " << colour;
      EXPECT_EQ(cells[row][at + 4].foreground, -1) << "the name of colour " << colour;
    }
    EXPECT_TRUE(found) << "colour " << colour;
  }
}

}  // namespace
}  // namespace kroma
