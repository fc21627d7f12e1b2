// Benchmarks of kroma's hot kernels on the generated report: line reading, line composition,
// the strip scan and the screen renderer. Each reports bytes or lines per second.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/run_request.h"
#include "colorize/line_colorizer.h"
#include "console/console.h"
#include "files/line_pump.h"
#include "files/text_files.h"
#include "report_lines.h"
#include "strip/color_stripper.h"

namespace {

constexpr std::uint64_t kReportLines = 100000;

struct Report {
  std::vector<std::string> plain;
  std::vector<std::string> coloured;
  std::int64_t plainBytes = 0;
  std::int64_t colouredBytes = 0;
};

const Report& report() {
  static const Report instance = [] {
    Report r;
    kroma::bench::ReportLines lines;
    std::string line;
    std::string coloured;
    for (std::uint64_t lineNo = 1; lineNo <= kReportLines; ++lineNo) {
      lines.next(line);
      kroma::bench::colourLine(line, lineNo, coloured);
      r.plainBytes += static_cast<std::int64_t>(line.size() + 2);
      r.colouredBytes += static_cast<std::int64_t>(coloured.size() + 2);
      r.plain.push_back(line);
      r.coloured.push_back(coloured);
    }
    return r;
  }();
  return instance;
}

// The plain report as a CR LF file, removed when the program ends.
class ReportFile {
 public:
  ReportFile() {
    const char* dir = std::getenv("TMPDIR");
    path_ = std::string(dir && *dir ? dir : "/tmp") + "/kroma-kernels-XXXXXX";
    int fd = mkstemp(path_.data());
    if (fd < 0) std::abort();
    std::string bytes;
    for (const std::string& line : report().plain) bytes.append(line).append("\r\n");
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    ::close(fd);
  }
  ~ReportFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const std::string& reportPath() {
  static const ReportFile file;
  return file.path();
}

// Swallows the renderer's frames, counting their bytes.
class NullSink : public kroma::ByteSink {
 public:
  void write(std::string_view bytes) override {
    benchmark::DoNotOptimize(bytes.data());
    written += static_cast<std::int64_t>(bytes.size());
  }
  std::int64_t written = 0;
};

// Each line in a padded text of its own, as the pump gives lines to the transforms.
std::vector<kroma::PaddedText> paddedLines(const std::vector<std::string>& texts) {
  std::vector<kroma::PaddedText> lines(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    lines[i].assign(texts[i]);
  }
  return lines;
}

// Whole passes over the report file through the line pump's input, as the runs read it.
void BM_ReadLine(benchmark::State& state) {
  kroma::TextFiles files;
  kroma::PaddedText scratch;
  for (auto _ : state) {
    files.openInput(reportPath(), 1);
    kroma::LineInput input = files.lineInput(1);
    kroma::PaddedView line;
    while (input.readNextLine(scratch, line)) benchmark::DoNotOptimize(line.data());
    files.closeFiles({1});
  }
  state.SetBytesProcessed(state.iterations() * report().plainBytes);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kReportLines));
}
BENCHMARK(BM_ReadLine)->Unit(benchmark::kMillisecond);

// The composition of every report line with the layout '1 11 1 15 10 16 27 14', put into a
// buffer as the colorize run puts it into the output buffer.
void BM_ComposeLine(benchmark::State& state) {
  const std::vector<kroma::Text> words{"IN.TXT", "OUT.ANS", "1",  "11", "1",
                                       "15",     "10",      "16", "27", "14"};
  kroma::LineColorizer colorizer(kroma::typedLayoutOf(words));
  const std::vector<kroma::PaddedText> lines = paddedLines(report().plain);
  kroma::PaddedText out;
  for (auto _ : state) {
    std::int64_t lineNo = 0;
    for (const kroma::PaddedText& line : lines) {
      const auto plan = colorizer.plan(line.view(), ++lineNo);
      benchmark::DoNotOptimize(colorizer.put(line.view(), plan, out.room(plan.size)));
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * report().plainBytes);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kReportLines));
}
BENCHMARK(BM_ComposeLine)->Unit(benchmark::kMillisecond);

// The strip scan over every coloured line.
void BM_MarkColorCodes(benchmark::State& state) {
  const std::vector<kroma::PaddedText> lines = paddedLines(report().coloured);
  kroma::PaddedText out;
  kroma::KeptSequences kept;
  for (auto _ : state) {
    for (const kroma::PaddedText& line : lines) {
      benchmark::DoNotOptimize(
          kroma::markColorCodes(line.view(), 1, out.room(line.view().size()), kept));
    }
  }
  state.SetBytesProcessed(state.iterations() * report().colouredBytes);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kReportLines));
}
BENCHMARK(BM_MarkColorCodes)->Unit(benchmark::kMillisecond);

// One progress update as the runs show it, on a screen-mode console.
void showProgress(kroma::Console& console, std::int64_t lineNo) {
  console.setColor(15);
  console.moveCursor(12, 5);
  console.printText("Line # :");
  console.printNumber(lineNo);
  console.printSpaces(1);
  console.printText("");
}

// Progress updates into the screen model, refreshed as often as the console decides.
void BM_ScreenProgress(benchmark::State& state) {
  NullSink sink;
  kroma::Console console(kroma::ConsoleMode::kScreen, sink);
  console.clearScreen();
  std::int64_t lineNo = 0;
  for (auto _ : state) showProgress(console, lineNo++);
  console.finish();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScreenProgress);

// A progress update followed by a forced refresh: the renderer's diff and frame for one change.
void BM_ScreenRefresh(benchmark::State& state) {
  NullSink sink;
  kroma::Console console(kroma::ConsoleMode::kScreen, sink);
  console.clearScreen();
  console.flush();
  std::int64_t lineNo = 0;
  for (auto _ : state) {
    showProgress(console, lineNo++);
    console.flush();
  }
  console.finish();
  state.SetItemsProcessed(state.iterations());
  state.counters["frame_bytes"] =
      benchmark::Counter(static_cast<double>(sink.written), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ScreenRefresh);

// Progress updates on a stream-mode console: the bytes a run prints per line when its standard
// output is not a terminal.
void BM_StreamProgress(benchmark::State& state) {
  NullSink sink;
  kroma::Console console(kroma::ConsoleMode::kStream, sink);
  std::int64_t lineNo = 0;
  for (auto _ : state) showProgress(console, lineNo++);
  console.finish();
  state.SetItemsProcessed(state.iterations());
  state.counters["bytes_per_update"] =
      benchmark::Counter(static_cast<double>(sink.written), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StreamProgress);

// A full redraw of the 80x25 screen after invalidate().
void BM_ScreenRedraw(benchmark::State& state) {
  NullSink sink;
  kroma::Console console(kroma::ConsoleMode::kScreen, sink);
  console.clearScreen();
  for (int row = 1; row <= 24; ++row) {
    console.setColor(row % 16);
    console.moveCursor(row, 1);
    console.printText(report().plain[static_cast<std::size_t>(row)]);
  }
  for (auto _ : state) {
    console.invalidate();
    console.flush();
  }
  console.finish();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScreenRedraw);

}  // namespace

BENCHMARK_MAIN();
