#include "app/colorize_run.h"

#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

#include "app/line_progress.h"
#include "app/run_screen.h"
#include "base/color_table.h"
#include "base/error.h"
#include "colorize/auto_layout.h"
#include "colorize/html_colorizer.h"
#include "colorize/line_colorizer.h"
#include "console/cp437.h"
#include "files/line_pump.h"

namespace kroma {
namespace {

constexpr std::string_view kTitle = "Amber Lanterns ASCII File Colorizer  \xAE\xAF  1.3";
constexpr int kInputFile = 1;
constexpr int kOutputFile = 2;

// The step of a colorize pass for each line: a bad header colour stops the run before anything is
// shown for the line, and the count is of the lines done before it.
struct ColorizeStep {
  void operator()(std::int64_t number) {
    colorizer.requireHeaderColor();
    count.show(number - 1);
  }
  const LineColorizer& colorizer;
  RunScreen::LineCount count;
};
using ColorizeProgress = LineProgress<ColorizeStep>;

// The ANSI form of the output: the colorizer itself is the pump's transform.
struct AnsiLines {
  const LineColorizer& transformFor(const LineColorizer& colorizer) { return colorizer; }
};

// The page form: one page transform for the run, taking the plans of each colorizer in turn, so
// the colour that the header lines leave standing carries over into the body as on a terminal.
struct PageLines {
  HtmlColorizer& transformFor(const LineColorizer& colorizer) {
    page.follow(colorizer);
    return page;
  }
  HtmlColorizer page{cp437Glyph};
};

template <typename Lines>
void colorizeLines(const RunRequest& request, TextFiles& files, RunScreen& screen, Lines& lines) {
  const LineColorizer colorizer(request.typedLayout);
  LineInput input = files.lineInput(kInputFile);
  LineOutput output = files.lineOutput(kOutputFile);
  ColorizeProgress progress{{colorizer, screen.lineCount()}};
  pumpLines(input, output, lines.transformFor(colorizer), progress);
}

// ----- columns found in the text -----

// The header lines of the input as a source of the pump: each given to the finder on the way.
struct HeaderLines {
  bool readNextLine(PaddedText& scratch, PaddedView& line) {
    if (left <= 0 || !input.readNextLine(scratch, line)) return false;
    --left;
    finder.addHeaderLine(line.text());
    return true;
  }
  LineInput& input;
  ColumnFinder& finder;
  std::int64_t left;
};

// A transform and a progress for a pump that starts after `before` lines of the run: the line
// numbers they get are those of the run.
template <typename Transform>
struct TransformAfter {
  auto plan(PaddedView line, std::int64_t number) { return transform.plan(line, number + before); }
  template <typename Plan>
  std::size_t put(PaddedView line, const Plan& plan, PaddedRoom to) {
    return transform.put(line, plan, to);
  }
  Transform& transform;
  std::int64_t before;
};
template <typename Transform>
TransformAfter(Transform&, std::int64_t) -> TransformAfter<Transform>;
struct ProgressAfter {
  void operator()(std::int64_t number) { progress(number + before); }
  ColorizeProgress progress;
  std::int64_t before;
};

// The header lines, written as they come (their form does not depend on the columns), then the
// body lines of the sample, then the rest: the columns are found from the last header line and
// the sample and fixed for the run. A read error in the sample comes after the lines before it.
// Compiled with everything it calls inlined (flatten), apart from the typed run, so that the code
// of neither run's loop depends on the other's.
template <typename Lines>
[[gnu::noinline, gnu::flatten]] void colorizeFoundColumns(const FoundColumns& found,
                                                          TextFiles& files, RunScreen& screen,
                                                          Lines& lines) {
  LineInput input = files.lineInput(kInputFile);
  LineOutput output = files.lineOutput(kOutputFile);
  ColumnFinder finder;
  const std::vector<int> oneColumn{1};
  LineColorizer headerColorizer(foundLayoutOf(found, oneColumn));
  HeaderLines header{input, finder, found.headerLines()};
  ColorizeProgress headerProgress{{headerColorizer, screen.lineCount()}};
  const std::int64_t headers =
      pumpLines(header, output, lines.transformFor(headerColorizer), headerProgress);

  // At most 200 body lines of at most 32766 bytes are sampled, so the memory stays bounded. A pipe
  // that has nothing more yet ends the sample once it has stayed quiet for a second, or three
  // seconds after the first body line: a program that writes its first lines a moment apart
  // gives them all, and `tail -f` shows its lines about a second after they came.
  constexpr std::size_t kMostSampleLines = 200;
  constexpr SampleWaits kSampleWaits{.quiet = std::chrono::seconds(1),
                                     .longest = std::chrono::seconds(3)};
  SampledInput sample(input, kMostSampleLines, kSampleWaits,
                      [&](std::string_view line) { finder.addBodyLine(line); });
  LineColorizer colorizer(foundLayoutOf(found, finder.columnStarts()));
  TransformAfter transform{lines.transformFor(colorizer), headers};
  ProgressAfter progress{{{colorizer, screen.lineCount()}}, headers};
  pumpLines(sample, output, transform, progress);
}

// The lines of the run in the form given, the columns typed or found.
template <typename Lines>
void colorizeAllLines(const RunRequest& request, TextFiles& files, RunScreen& screen,
                      Lines& lines) {
  if (request.mode == RunMode::kColorizeFound) {
    colorizeFoundColumns(request.found, files, screen, lines);
  } else {
    colorizeLines(request, files, screen, lines);
  }
}

// The lines as a web page: its head first, and its end after the last line written, also when
// an error ends the run (unless writing the output failed; that output is not kept). Compiled
// flattened apart from the run, so that the ANSI run's loop stays as it is.
[[gnu::noinline, gnu::flatten]] void colorizeAsPage(const RunRequest& request, TextFiles& files,
                                                    RunScreen& screen) {
  files.writeLine(kOutputFile, htmlPageHead(request.input.typed, cp437Glyph));
  PageLines lines;
  try {
    colorizeAllLines(request, files, screen, lines);
    screen.endCounts();
  } catch (const KromaError& error) {
    const ErrorContext& context = error.context();
    if (context.fileNumber != kOutputFile || context.step != FileStep::kWrite) {
      try {
        files.writeLine(kOutputFile, kHtmlPageEnd);
      } catch (const KromaError&) {
        // The first error is the one the run reports.
      }
    }
    throw;
  }
  files.writeLine(kOutputFile, kHtmlPageEnd);
}

// Opens the output: a page's lines end in LF in both line modes.
void openColorizeOutput(const RunRequest& request, TextFiles& files) {
  if (request.options.htmlPage) files.setLineMode(LineMode::kLf);
  files.openOutput(request.output.upper, kOutputFile, request.output.typed);
}

}  // namespace

// Flattened: every pump, and what it calls, is inlined into the run, so no call per line is left.
[[gnu::flatten]] void runColorize(const RunRequest& request, TextFiles& files, RunScreen& screen,
                                  RunFiles& runFiles) {
  screen.showBanner(kTitle, {14, "Ascii File :", request.input.upper},
                    {11, " Ansi File :", request.output.upper});
  runFiles.name(kOutputFile, FileRole::kOutput, request.output.typed);
  openColorizeOutput(request, files);

  if (request.options.htmlPage) {
    colorizeAsPage(request, files, screen);
  } else {
    AnsiLines lines;
    colorizeAllLines(request, files, screen, lines);
    screen.endCounts();
    files.writeLine(kOutputFile, colorCode(kResetCode));
  }
  runFiles.noteInputLineEnds(files);
  files.closeFiles({kInputFile});
  files.completeOutput(kOutputFile);

  screen.showDone();
}

}  // namespace kroma
