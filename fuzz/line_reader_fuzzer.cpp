// The program's line reader over arbitrary bytes, with the platform handing out the file in
// blocks of arbitrary sizes, held against the reference reader line for line and error for
// error, in either line mode: read as the runs read (the line input), or copied as read into an
// output by the line pump. A second mode writes arbitrary texts with writeLine and checks the
// exact bytes on disk, then reads them back the same way.
//
// Input: a flags byte (bits 0-2: how many block sizes follow; bit 3: LF lines, not CR lines;
// bit 4: put a run of bytes near the text limit into the data; bit 5: ask before each line
// whether it needs a read, which must change nothing; bit 6: write mode; bit 7: copy the lines
// as read into an output, not read them one by one), the block sizes (0 means a full block of
// the file layer; in the long form each size counts 64 bytes), then the data.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "files/file_system.h"
#include "files/line_buffer.h"
#include "files/line_pump.h"
#include "files/text_files.h"
#include "support/fuzz_check.h"
#include "support/scratch_directory.h"
#include "tests/support/fake_file_system.h"
#include "tests/support/reference_reader.h"

namespace {

using kroma::testing_support::FakeFileSystem;
using kroma::testing_support::ReferenceReader;

// The next line as the line input reads it; 0, or the error number the read raises (62 at the end
// of the data, as the reference gives it).
int programReadLine(kroma::LineInput& input, kroma::PaddedText& scratch, std::string& line) {
  line.clear();
  try {
    kroma::PaddedView read;
    if (!input.readNextLine(scratch, read)) return 62;
    FUZZ_CHECK(read.text().find('\0') == std::string_view::npos);
    line.assign(read.text());
    return 0;
  } catch (const kroma::KromaError& error) {
    return error.number();
  }
}

kroma::LineMode lineModeOf(bool lfLines) {
  return lfLines ? kroma::LineMode::kLf : kroma::LineMode::kCr;
}

void compareReading(const std::string& path, std::string_view bytes, FakeFileSystem& fileSystem,
                    bool lfLines, bool askFirst) {
  kroma::TextFiles files(nullptr, &fileSystem);
  files.setLineMode(lineModeOf(lfLines));
  files.openInput(path, 1);
  kroma::LineInput input = files.lineInput(1);
  ReferenceReader reference(bytes, lfLines);
  kroma::PaddedText scratch;
  std::string got, expected;
  for (;;) {
    if (askFirst) {
      const bool needsRead = input.nextLineNeedsRead();
      FUZZ_CHECK(input.nextLineNeedsRead() == needsRead);
    }
    int gotError = programReadLine(input, scratch, got);
    int expectedError = reference.readLine(expected);
    FUZZ_CHECK(gotError == expectedError);
    if (gotError != 0) break;  // 62 at the end; 5 loses the line, and the run would end here
    FUZZ_CHECK(got == expected);
  }
  files.closeFiles({1});
}

struct NoProgress {
  void operator()(std::int64_t /*number*/) const {}
};

// The lines copied as read into an output: each line the reference reads, with its line end,
// up to the end of the data or the line too long to read, which raises the reference's error.
void compareCopying(const std::string& path, std::string_view bytes, FakeFileSystem& fileSystem,
                    bool lfLines) {
  ReferenceReader reference(bytes, lfLines);
  std::string expected, line;
  int expectedError = 0;
  while ((expectedError = reference.readLine(line)) == 0)
    expected.append(line).append(lfLines ? "\n" : "\r\n");
  const std::string copyPath = path + ".COPY";
  int gotError = 0;
  {
    kroma::TextFiles files(nullptr, &fileSystem);
    files.setLineMode(lineModeOf(lfLines));
    files.openInput(path, 1);
    files.openOutput(copyPath, 2);
    try {
      kroma::LineInput input = files.lineInput(1);
      kroma::LineOutput output = files.lineOutput(2);
      NoProgress progress;
      kroma::copyLines(input, output, progress);
    } catch (const kroma::KromaError& error) {
      gotError = error.number();
    }
    files.completeOutput(2);
  }
  FUZZ_CHECK(gotError == (expectedError == 62 ? 0 : expectedError));
  FUZZ_CHECK(kroma::fuzzing::takeBytes(copyPath) == expected);
}

void writeAndCompare(const std::string& path, std::string_view data, FakeFileSystem& fileSystem,
                     bool lfLines) {
  // The first byte separates the texts; each is written as one line.
  std::vector<std::string_view> texts;
  if (!data.empty()) {
    char separator = data.front();
    data.remove_prefix(1);
    for (std::size_t start = 0;;) {
      std::size_t end = data.find(separator, start);
      texts.push_back(data.substr(start, end == std::string_view::npos ? end : end - start));
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
  }
  std::string expected;
  {
    kroma::TextFiles files(nullptr, &fileSystem);
    files.setLineMode(lineModeOf(lfLines));
    files.openOutput(path, 2);
    for (std::string_view text : texts) {
      files.writeLine(2, text);
      expected.append(text).append(lfLines ? "\n" : "\r\n");
    }
    files.completeOutput(2);
  }
  std::string onDisk = kroma::fuzzing::takeBytes(path);
  FUZZ_CHECK(onDisk == expected);
  compareReading(path, onDisk, fileSystem, lfLines, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  unsigned flags = static_cast<unsigned char>(input[0]);
  input.remove_prefix(1);
  const bool longForm = (flags & 16u) != 0;
  const bool lfLines = (flags & 8u) != 0;
  std::vector<std::size_t> plan;
  for (unsigned k = flags & 7u; k > 0 && !input.empty(); --k) {
    unsigned char block = static_cast<unsigned char>(input[0]);
    plan.push_back(block == 0 ? kroma::kFileBufferSize : block * (longForm ? 64u : 1u));
    input.remove_prefix(1);
  }
  std::string bytes(input);
  if (longForm && !bytes.empty()) {
    // A run of plain bytes near the text limit, in the middle of the data, so lines just below,
    // at and above the limit are all tried.
    std::size_t run = 32760 + static_cast<unsigned char>(bytes[0]) % 16;
    bytes.insert(bytes.size() / 2, run, 'x');
  }
  // The real file system, except that every read returns at most the next planned block size.
  FakeFileSystem fileSystem;
  fileSystem.limitReadSizes(plan);
  const std::string path = kroma::fuzzing::scratchDirectory() + "/LINES.TXT";
  if ((flags & 64u) != 0) {
    writeAndCompare(path, bytes, fileSystem, lfLines);
  } else {
    kroma::fuzzing::putBytes(path, bytes);
    if ((flags & 128u) != 0)
      compareCopying(path, bytes, fileSystem, lfLines);
    else
      compareReading(path, bytes, fileSystem, lfLines, (flags & 32u) != 0);
  }
  return 0;
}
