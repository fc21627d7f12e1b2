// The harness of the fault tables of the colorize and the strip run: which error a platform fault
// raises, seen through the file-system seam, with the run working on TextFiles over a file system
// that fails one chosen call. The whole-program effects of the same faults are covered by the
// preloaded injector in tests/e2e/reliability/fault_injection_test.cpp.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>

#include "app/colorize_run.h"
#include "app/command_words.h"
#include "app/strip_run.h"
#include "base/error.h"
#include "console/console.h"
#include "files/file_system.h"
#include "files/line_buffer.h"
#include "files/text_files.h"
#include "support/fake_file_system.h"
#include "support/scratch_files.h"

namespace kroma::testing_support {

class DiscardSink : public ByteSink {
 public:
  void write(std::string_view) override {}
};

/// The n-th call of a kind on one file fails: a path suffix, or null for the file the file system
/// made (the temporary file, named or not); error 0 for a write that takes half the bytes.
inline void strikeOnce(FakeFileSystem& fileSystem, FileCall call, const char* suffix, int nth,
                       int error) {
  Fault& fault = error == 0 ? fileSystem.shortenWrites() : fileSystem.refuse(call, error);
  if (suffix == nullptr)
    fault.onMadeFiles();
  else
    fault.onPath(suffix);
  fault.from(nth).once();
}

struct FaultCase {
  const char* name;
  bool strip;
  FileCall call;
  const char* suffix;
  int nth;
  int error;
  int expected;
};

inline void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.name;
}

/// Runs the case's run over its fault: the run raises the case's error, the input stays as it
/// was, and no file but the input and the output is left.
class RunFaultTest : public ::testing::TestWithParam<FaultCase> {
 protected:
  void expectTheErrorAndNoTemporaryFile() {
    const FaultCase& c = GetParam();
    std::string input = c.strip ? std::string("\x1b[0;31;40mred\x1b[0m\r\n") : "plain line\r\n";
    std::string text;
    // Lines for three blocks of the temporary file, where each takes 7 bytes.
    for (std::size_t i = 0; i < 3 * kFileBufferSize / 7; ++i) text += input;
    writeFile("IN.TXT", text);
    FakeFileSystem fileSystem;
    strikeOnce(fileSystem, c.call, c.suffix, c.nth, c.error);
    DiscardSink sink;
    Console console(ConsoleMode::kStream, sink);
    RunScreen screen(console);
    int raised = 0;
    {
      TextFiles files(nullptr, &fileSystem);
      CommandWords words =
          CommandWords::split(c.strip ? "IN.TXT OUT.TXT S" : "IN.TXT OUT.ANS 0 14 1 80");
      RunFiles runFiles;
      try {
        files.openInput(words.word(1), 1, words.typedWord(1));
        if (c.strip)
          runStrip(runRequestOf(words, {}), files, screen, runFiles);
        else
          runColorize(runRequestOf(words, {}), files, screen, runFiles);
      } catch (const KromaError& error) {
        raised = error.number();
      }
      try {
        files.closeFiles({});
      } catch (const KromaError&) {
      }
    }
    EXPECT_EQ(raised, c.expected);
    EXPECT_EQ(readFile("IN.TXT"), text);
    for (const std::string& entry : entriesOf("."))
      EXPECT_TRUE(entry == "IN.TXT" || entry == "OUT.ANS" || entry == "OUT.TXT") << entry;
  }

  InsideTempDir inside_;
  const TempDir& dir_ = inside_.dir();
};

}  // namespace kroma::testing_support
