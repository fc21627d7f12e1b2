// The --html page in a real browser: headless Chromium opens the page of a run, and the colour
// it computed for every character is compared with what a terminal (tmux) shows for `cat` of the
// ANSI output of the same run, cell by cell. Bytes that a page shows as their code page 437
// glyph (control bytes, 127, broken UTF-8, C1 controls, noncharacters) are put into the ANSI
// file as those glyphs before the terminal shows it, so the terminal shows each in its run's
// colour where the page must. A page with one span's class changed must fail the comparison.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/color_table.h"
#include "console/cp437.h"
#include "support/child_process.h"
#include "support/page_reference.h"
#include "support/scratch_files.h"
#include "support/tmux_session.h"

namespace kroma {
namespace {

using testing_support::colorCodeAt;
using testing_support::ProcessResult;
using testing_support::ProcessSetup;
using testing_support::readFile;
using testing_support::runKroma;
using testing_support::shellOutput;
using testing_support::shellQuoted;
using testing_support::shownText;
using testing_support::TempDir;
using testing_support::TmuxSession;
using testing_support::writeFile;

const std::filesystem::path kSource(KROMA_SOURCE_DIR);
constexpr int kPaneColumns = 240;
constexpr int kPaneRows = 60;

// The PC palette by console colour number, as the page must show it; -1 is the default colour.
std::string rgbOfConsoleColor(int color) {
  static constexpr std::array<const char*, 16> kPalette{
      "0 0 0",     "0 0 170",     "0 170 0",    "0 170 170",   "170 0 0",   "170 0 170",
      "170 85 0",  "170 170 170", "0 0 0",      "85 85 255",   "85 255 85", "85 255 255",
      "255 85 85", "255 85 255",  "255 255 85", "255 255 255",
  };
  return color < 0 ? "170 170 170" : kPalette[static_cast<std::size_t>(color)];
}

// One character cell: its code point and its colour as "r g b".
struct Cell {
  char32_t glyph = U' ';
  std::string color;
};
using Screen = std::map<std::pair<int, int>, Cell>;

// ----- the terminal's side -----

// The ANSI file with its text runs as the page shows them; lines end in CR LF.
std::string ansiAsShown(const std::string& ansi, bool lfLines) {
  const std::string end = lfLines ? "\n" : "\r\n";
  std::string shown;
  for (std::size_t from = 0; from < ansi.size();) {
    std::size_t to = ansi.find(end, from);
    if (to == std::string::npos) to = ansi.size();
    const std::string_view line = std::string_view(ansi).substr(from, to - from);
    std::size_t runStart = 0;
    for (std::size_t at = 0; at <= line.size();) {
      const std::size_t code = at < line.size() ? colorCodeAt(line, at) : 0;
      if (code == 0 && at < line.size()) {
        ++at;
        continue;
      }
      shown += shownText(line.substr(runStart, at - runStart), cp437Glyph, false);
      if (at == line.size()) break;
      shown += line.substr(at, code);
      at += code;
      runStart = at;
    }
    shown += "\r\n";
    from = to + end.size();
  }
  return shown;
}

// What a terminal shows for `cat` of the file: every cell up to the last one that is not blank.
Screen terminalScreen(const std::filesystem::path& directory, const std::string& file) {
  const std::string marker = "END-OF-CAT";
  TmuxSession pane(directory.string(),
                   "cat " + shellQuoted(file) + "; printf '" + marker + "'; sleep 600",
                   kPaneColumns, kPaneRows);
  EXPECT_TRUE(pane.waitFor([&](const std::vector<std::string>& rows) {
    for (const std::string& row : rows)
      if (row.find(marker) != std::string::npos) return true;
    return false;
  }));
  // Every cell above the marker's row, which is the terminal's, not the file's.
  Screen screen;
  const std::vector<testing_support::PaneRow> rows = pane.cells();
  auto isMarkerRow = [&](const testing_support::PaneRow& row) {
    for (std::size_t k = 0; k < marker.size(); ++k)
      if (row[k].glyph != static_cast<char32_t>(marker[k])) return false;
    return true;
  };
  for (std::size_t row = 0; row < rows.size() && !isMarkerRow(rows[row]); ++row) {
    for (std::size_t column = 0; column < rows[row].size(); ++column) {
      const testing_support::PaneCell& cell = rows[row][column];
      if (cell.glyph == U' ') continue;
      screen[{static_cast<int>(row), static_cast<int>(column)}] =
          Cell{cell.glyph, rgbOfConsoleColor(cell.foreground)};
    }
  }
  return screen;
}

// ----- the browser's side -----

// Walks the <pre> of the page and writes "row column codepoint r g b" for every character, as
// the browser computed its colour (a tab takes the columns up to the next multiple of 8).
constexpr std::string_view kProbe = R"(<script>
(function () {
  var pre = document.querySelector("pre");
  var out = [getComputedStyle(pre).backgroundColor.match(/\d+/g).slice(0, 3).join(" ")];
  var row = 0, column = 0;
  function walk(node, element) {
    if (node.nodeType === 3) {
      var color = getComputedStyle(element).color.match(/\d+/g).slice(0, 3).join(" ");
      for (const ch of node.data) {
        var point = ch.codePointAt(0);
        if (point === 10) { row++; column = 0; continue; }
        if (point === 9) { column = (Math.floor(column / 8) + 1) * 8; continue; }
        if (point !== 32) out.push(row + " " + column + " " + point + " " + color);
        column++;
      }
      return;
    }
    for (var child = node.firstChild; child; child = child.nextSibling)
      walk(child, child.nodeType === 1 ? child : element);
  }
  walk(pre, pre);
  document.body.innerHTML = "<pre id=probe></pre>";
  document.getElementById("probe").textContent = out.join("\n");
})();
</script>
)";

// What headless Chromium shows for the page: every character that is not a blank.
Screen browserScreen(const std::filesystem::path& directory, const std::string& page,
                     std::string& background) {
  std::string probed = readFile(directory / page);
  const std::size_t body = probed.rfind("</body>");
  EXPECT_NE(body, std::string::npos);
  probed.insert(body, kProbe);
  writeFile(directory / "probe.html", probed);
  const std::filesystem::path profile = directory / "profile";
  std::filesystem::create_directory(profile);
  std::string command =
      "chromium --headless --disable-gpu --disable-quic --no-first-run "
      "--disable-background-networking --disable-component-update --disable-sync "
      "--user-data-dir=" +
      shellQuoted(profile.string()) + (geteuid() == 0 ? " --no-sandbox" : "") + " --dump-dom " +
      shellQuoted("file://" + (directory / "probe.html").string()) + " 2>/dev/null";
  const std::string dom = shellOutput(command);
  const std::size_t from = dom.find("<pre id=\"probe\">");
  const std::size_t to = dom.find("</pre>", from);
  EXPECT_NE(from, std::string::npos) << "the browser ran the probe";
  Screen screen;
  if (from == std::string::npos) return screen;
  std::istringstream lines(dom.substr(from + 16, to - from - 16));
  std::getline(lines, background);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    int row = 0, column = 0;
    std::uint32_t point = 0;
    std::string r, g, b;
    fields >> row >> column >> point >> r >> g >> b;
    screen[{row, column}] = Cell{static_cast<char32_t>(point), r + " " + g + " " + b};
  }
  return screen;
}

// ----- the comparison -----

// The cells where the two differ, at most a few, described; none when they agree.
std::vector<std::string> differences(const Screen& page, const Screen& terminal) {
  std::vector<std::string> found;
  auto describe = [&](const std::pair<int, int>& at, const Cell* shown, const Cell* expected) {
    std::ostringstream text;
    text << "row " << at.first << " column " << at.second << ": page ";
    if (shown)
      text << "U+" << std::hex << static_cast<std::uint32_t>(shown->glyph) << std::dec << " in "
           << shown->color;
    else
      text << "blank";
    text << ", terminal ";
    if (expected)
      text << "U+" << std::hex << static_cast<std::uint32_t>(expected->glyph) << std::dec << " in "
           << expected->color;
    else
      text << "blank";
    if (found.size() < 8) found.push_back(text.str());
  };
  for (const auto& [at, cell] : page) {
    const auto other = terminal.find(at);
    if (other == terminal.end()) {
      describe(at, &cell, nullptr);
    } else if (other->second.glyph != cell.glyph || other->second.color != cell.color) {
      describe(at, &cell, &other->second);
    }
  }
  for (const auto& [at, cell] : terminal)
    if (!page.contains(at)) describe(at, nullptr, &cell);
  return found;
}

struct PageCase {
  const char* name;
  std::string options;  // in front of the words, --html left out
  std::string input;    // a fixture path from the source tree, or "" for `bytes`
  std::string bytes;    // the input's bytes when it is not a fixture
  std::string words;    // the words after IN OUT
};

// Bytes 1 to 31 but the CR of the line end and 26 (the end of the data), and 127 to 255.
std::string everyOtherByte() {
  std::string bytes = "x";
  for (int b = 1; b < 32; ++b)
    if (b != '\r' && b != 26) bytes += static_cast<char>(b);
  bytes += "y\r\n";
  for (int b = 127; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes + "\r\n";
}

class BrowserPage : public testing::TestWithParam<PageCase> {
 protected:
  void SetUp() override {
    if (shellOutput("command -v chromium").empty()) GTEST_SKIP() << "chromium is not installed";
  }

  // The page of the case and the terminal's cells for its ANSI output, in `dir_`.
  void runCase(const PageCase& c, Screen& page, Screen& terminal) {
    std::string input = c.input.empty() ? "in.txt" : (kSource / c.input).string();
    if (c.input.empty()) writeFile(dir_.path() / "in.txt", c.bytes);
    auto words = [&](const std::string& options, const std::string& out) {
      std::vector<std::string> all;
      std::istringstream in(options + " " + input + " " + out + " " + c.words);
      for (std::string word; in >> word;) all.push_back(word);
      return all;
    };
    ProcessSetup setup;
    setup.captureError = true;
    const ProcessResult ansi = runKroma(dir_.path(), words("-q " + c.options, "out.ans"), setup);
    const ProcessResult html =
        runKroma(dir_.path(), words("-q --html " + c.options, "out.htm"), setup);
    ASSERT_EQ(ansi.status, 0) << ansi.error;
    ASSERT_EQ(html.status, 0) << html.error;
    const bool lfLines = c.options.find("--lf") != std::string::npos;
    writeFile(dir_.path() / "shown.ans", ansiAsShown(readFile(dir_.path() / "out.ans"), lfLines));
    terminal = terminalScreen(dir_.path(), "shown.ans");
    std::string background;
    page = browserScreen(dir_.path(), "out.htm", background);
    EXPECT_EQ(background, "0 0 0") << "the page is black";
  }

  TempDir dir_;
};

TEST_P(BrowserPage, ShowsWhatTheTerminalShows) {
  Screen page, terminal;
  runCase(GetParam(), page, terminal);
  ASSERT_FALSE(terminal.empty());
  const std::vector<std::string> found = differences(page, terminal);
  EXPECT_TRUE(found.empty()) << testing::PrintToString(found);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, BrowserPage,
    testing::Values(
        PageCase{"BenchLayout", "", "tests/app/fixtures/scores.txt", "", "1 11 1 15 10 16 27 14"},
        PageCase{"EightFields", "--lf", "tests/colorize/fixtures/ps_aux.txt", "",
                 "1 11 1 9 1 10 6 2 16 5 3 21 5 16 26 8 8 34 10 17 44 20 5 64 32767"},
        PageCase{"FoundColumns", "--lf --auto", "tests/colorize/fixtures/ls_l.txt", "",
                 "1 11 10 14 12"},
        PageCase{"HeaderOnly", "--lf", "tests/colorize/fixtures/header_only.txt", "",
                 "3 13 1 4 10 5 32767 14"},
        PageCase{"EmptyLinesTabsAndUtf8", "", "",
                 "Caf\xc3\xa9 \xe2\x82\xac \xce\xb1\xce\xb2\r\n\r\n\tTab\tbed & <b>\r\n\r\n"
                 "\xc3\xa9t\xc3\xa9 \xd0\x96\xd0\xb8\xd0\xb2 na\xc3\xafve\r\n",
                 "1 15 1 3 12 4 6 10 10 32767 11"},
        PageCase{"ControlAndHighBytes", "", "", everyOtherByte(), "0 7 1 20 13 21 32767 3"}),
    [](const testing::TestParamInfo<PageCase>& info) { return info.param.name; });

// The comparison is not blind: a page with one span's class changed fails it.
TEST_F(BrowserPage, FailsForAPageWithOneClassChanged) {
  Screen page, terminal;
  runCase(PageCase{"", "", "tests/app/fixtures/scores.txt", "", "1 11 1 15 10 16 27 14"}, page,
          terminal);
  std::string changed = readFile(dir_.path() / "out.htm");
  const std::size_t span = changed.find("<span class=\"c10\">");
  ASSERT_NE(span, std::string::npos);
  changed.replace(span, 18, "<span class=\"c12\">");
  writeFile(dir_.path() / "changed.htm", changed);
  std::string background;
  EXPECT_TRUE(differences(page, terminal).empty());
  EXPECT_FALSE(
      differences(browserScreen(dir_.path(), "changed.htm", background), terminal).empty());
}

}  // namespace
}  // namespace kroma
