// A whole strip run over every entry of the colour table beside its near misses (the entry with
// one byte changed, the entry cut one byte short), each split across the edge of a
// block of the input at every place inside it. The output must be what taking every whole
// entry out of each line gives, and nothing else changed.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/color_table.h"
#include "files/line_buffer.h"
#include "strip/color_stripper.h"
#include "support/child_process.h"
#include "support/scratch_files.h"

namespace kroma {
namespace {

using testing_support::ProcessResult;
using testing_support::readFile;
using testing_support::runKroma;
using testing_support::TempDir;
using testing_support::writeFile;

constexpr std::size_t kBlock = kroma::kFileBufferSize;

// The entries stripped, with entry 0 standing for itself (it is entry 8).
std::vector<std::string> strippedEntries() {
  std::vector<std::string> entries;
  for (int n = 0; n <= kLastStrippedCode; ++n) entries.emplace_back(colorCode(n));
  return entries;
}

// What a line is once every stripped entry is out of it, worked out the plain way: each entry in
// turn replaced by a zero byte, so that no new entry can form from the bytes around a removed one,
// and the zero bytes dropped at the end, as reading the temporary file back drops them.
std::string withoutEntries(std::string line) {
  for (int n = kFirstStrippedCode; n <= kLastStrippedCode; ++n) {
    const std::string_view entry = colorCode(n);
    for (std::size_t at = line.find(entry); at != std::string::npos; at = line.find(entry, at + 1))
      line.replace(at, entry.size(), 1, '\0');
  }
  std::erase(line, '\0');
  return line;
}

// The input, built line by line with CR LF ends; each stretch can be placed so that a block edge
// falls a chosen number of bytes into it.
class BlockEdgeInput {
 public:
  // Adds `stretch` as one line whose byte `into` is the first byte of a block.
  void addAcrossEdge(const std::string& stretch, std::size_t into) {
    std::size_t edge = (text_.size() / kBlock + 1) * kBlock;
    // A filler line needs room for its line end; filler lines of 1000 bytes lead up to it.
    if (edge - text_.size() < into + 3) edge += kBlock;
    const std::size_t fillerEnd = edge - into;
    while (fillerEnd - text_.size() > 1004) addLine(std::string(1000, 'f'));
    addLine(std::string(fillerEnd - text_.size() - 2, 'f'));
    addLine(stretch);
  }
  void addLine(const std::string& line) {
    text_ += line + "\r\n";
    expected_ += withoutEntries(line) + "\r\n";
  }
  const std::string& text() const { return text_; }
  const std::string& expected() const { return expected_; }

 private:
  std::string text_;
  std::string expected_;
};

// Near misses of `entry`: each byte after ESC one value higher, and the entry one byte short.
std::vector<std::string> nearMisses(const std::string& entry) {
  std::vector<std::string> misses;
  for (std::size_t at = 1; at < entry.size(); ++at) {
    std::string miss = entry;
    miss[at] = static_cast<char>(miss[at] + 1);
    misses.push_back(miss);
  }
  misses.push_back(entry.substr(0, entry.size() - 1));
  return misses;
}

// Where two outputs part, to say instead of printing megabytes.
std::size_t firstDifference(const std::string& a, const std::string& b) {
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  return at;
}

class StripNearMisses : public testing::TestWithParam<int> {};

TEST_P(StripNearMisses, OnlyWholeEntriesGoAtEveryPlaceAgainstABlockEdge) {
  const std::string entry(colorCode(GetParam()));
  BlockEdgeInput input;
  for (const std::string& miss : nearMisses(entry)) {
    // The miss beside the entry on both sides, and the other entries around them.
    input.addLine("<" + miss + entry + miss + ">");
    input.addLine(miss + miss + entry + entry);
    for (const std::string& other : strippedEntries()) input.addLine(other + miss + other);
    // Split inside the miss, inside the entry after it, and inside the entry before it.
    for (std::size_t into = 1; into <= miss.size(); ++into) {
      input.addAcrossEdge(miss + entry, into);
      input.addAcrossEdge(entry + miss, into);
    }
  }
  TempDir dir;
  writeFile(dir / "in.ans", input.text());
  const ProcessResult run = runKroma(dir.path(), {"in.ans", "out.txt", "S"});
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string output = readFile(dir / "out.txt");
  const std::size_t at = firstDifference(output, input.expected());
  EXPECT_EQ(at, input.expected().size())
      << "got " << output.size() << " bytes, want " << input.expected().size()
      << "; they part at byte " << at << " of the output";
}

INSTANTIATE_TEST_SUITE_P(EveryEntry, StripNearMisses,
                         testing::Range(kFirstStrippedCode, kLastStrippedCode + 1),
                         [](const testing::TestParamInfo<int>& info) {
                           return "Entry" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace kroma
