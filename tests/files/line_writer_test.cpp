// The line writer: every byte of a line as it is, then the line end (CR LF, or LF alone in the LF
// mode), from a text, from pieces or put straight into the room of the buffer, across every
// block edge; the strip run's temporary file, written and read back in the LF mode, keeping its
// lines exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "file_test_support.h"
#include "files/line_buffer.h"
#include "files/text_files.h"
#include "read_lines.h"
#include "support/fake_file_system.h"

namespace kroma {
namespace {

using testing_support::bytes;
using testing_support::errorOf;
using testing_support::FakeFileSystem;
using testing_support::FileCall;
using testing_support::InTempDirectory;
using testing_support::nextLineOf;
using testing_support::readAllLines;
using testing_support::readFile;
using testing_support::writeFile;

constexpr std::size_t kBlock = kroma::kFileBufferSize;

class LfLines : public InTempDirectory {};
class WritingTest : public InTempDirectory {};

TEST_F(LfLines, AreWrittenWithLfAloneWhateverTheyHold) {
  {
    TextFiles files;
    files.setLineMode(LineMode::kLf);
    files.openOutput("out", 2);
    files.writeLine(2, "A");
    files.writeLine(2, "");
    files.writeLine(2, "ends in cr\r");
    const std::string_view pieces[] = {"pie", "", "ces"};
    files.writeLine(2, pieces);
    char* room = files.lineOutput(2).lineRoom(4).data();
    ASSERT_NE(room, nullptr);
    room[0] = 'r';
    files.lineOutput(2).endLineIn(1);
    files.closeFiles({2});
  }
  EXPECT_EQ(readFile("out"), "A\n\nends in cr\r\npieces\nr\n");
}

// Lines of many lengths, through the room of the buffer and through writeLine, cross the block
// edges in every way; both give the same bytes, and each line is read back as it was.
TEST_F(LfLines, WrittenAcrossBlockEdgesAreReadBackAsTheyWere) {
  std::vector<Text> lines;
  std::string expected;
  for (std::size_t i = 0; i < 3000; ++i) {
    lines.push_back(std::string(i % 37, static_cast<char>('a' + i % 26)) +
                    (i % 7 == 0 ? std::string(i % 3000, 'L') : ""));
    expected += lines.back() + "\n";
  }
  {
    TextFiles files;
    files.setLineMode(LineMode::kLf);
    files.openOutput("room", 1);
    files.openOutput("written", 2);
    for (const Text& line : lines) {
      if (char* room = files.lineOutput(1).lineRoom(line.size()).data(); room != nullptr) {
        line.copy(room, line.size());
        files.lineOutput(1).endLineIn(line.size());
      } else {
        files.writeLine(1, line);
      }
      files.writeLine(2, line);
    }
    files.closeFiles({});
  }
  EXPECT_EQ(readFile("room"), expected);
  EXPECT_EQ(readFile("written"), expected);
  TextFiles files;
  files.setLineMode(LineMode::kLf);
  files.openInput("room", 1);
  EXPECT_EQ(readAllLines(files, 1), lines);
}

// The strip run's temporary file is written and read back in the LF mode: its lines come back
// exactly, a last CR included, where an ordinary output line ending in CR reads as CR LF.
TEST_F(LfLines, TheTemporaryFileGivesBackEveryLineAsWritten) {
  std::vector<Text> lines = {"plain",    "ends in cr\r", "",           "\r",
                             "\rstarts", "cr\rinside",   "two crs\r\r"};
  // Lines ending in CR of lengths that put their CR, zero byte and LF on every side of an edge.
  for (std::size_t i = 0; i < kBlock / 500; ++i)
    lines.push_back(std::string(450 + i % 7, 'e') + "\r");
  TextFiles files;
  files.setLineMode(LineMode::kLf);
  files.openTemporary(2);
  for (int round = 0; round < 2; ++round) {
    for (const Text& line : lines) {
      if (char* room = round == 0 ? files.lineOutput(2).lineRoom(line.size()).data() : nullptr;
          room != nullptr) {
        line.copy(room, line.size());
        files.lineOutput(2).endLineIn(line.size());
      } else {
        files.writeLine(2, line);
      }
    }
  }
  files.readBack(2);
  std::vector<Text> expected = lines;
  expected.insert(expected.end(), lines.begin(), lines.end());
  EXPECT_EQ(readAllLines(files, 2), expected);
}

TEST_F(LfLines, TheModeHoldsForTheFilesOpenedAfterIt) {
  writeFile("in", "a\r\nb\n");
  TextFiles files;
  files.openInput("in", 1);
  files.openOutput("cr-out", 3);
  files.setLineMode(LineMode::kLf);
  files.openInput("in", 2);
  files.openOutput("lf-out", 4);
  EXPECT_EQ(readAllLines(files, 1), (std::vector<Text>{"a", "b\n"}));
  EXPECT_EQ(readAllLines(files, 2), (std::vector<Text>{"a", "b"}));
  files.writeLine(3, "x");
  files.writeLine(4, "x");
  files.closeFiles({});
  EXPECT_EQ(readFile("cr-out"), "x\r\n");
  EXPECT_EQ(readFile("lf-out"), "x\n");
}

class RecordingConsole : public ConsoleDevice {
 public:
  void showOnScreen(std::string_view bytes) override { screen += bytes; }
  bool writeRawOutput(std::string_view bytes) override {
    console += bytes;
    return true;
  }
  std::string screen;
  std::string console;
};

TEST_F(LfLines, ReachTheScreenAndTheConsoleWithLfAlone) {
  RecordingConsole console;
  TextFiles files(&console);
  files.setLineMode(LineMode::kLf);
  files.openOutput("SCRN:", 2);
  files.openOutput("CONS:", 3);
  files.writeLine(2, "shown");
  files.writeLine(3, std::string(kBlock, 'r'));
  EXPECT_EQ(console.screen, "shown\n");
  EXPECT_EQ(console.console, std::string(kBlock, 'r') + "\n");
}

TEST_F(WritingTest, ALineWrittenInPiecesIsTheLineOfThePiecesTogether) {
  const std::string_view pieces[] = {"\x1b[1;32;40m", "", std::string_view("a\0b", 3), "\r\n",
                                     std::string_view{}};
  const std::string joined = std::string("\x1b[1;32;40m") + bytes("a\0b", 3) + "\r\n";
  TextFiles files;
  files.openOutput("PIECES", 1);
  files.openOutput("JOINED", 2);
  // Enough lines to cross several block edges in different slots of a line.
  for (int i = 0; i < 2000; ++i) {
    files.writeLine(1, pieces);
    files.writeLine(2, joined);
  }
  files.writeLine(1, std::span<const std::string_view>{});
  files.writeLine(2, "");
  files.closeFiles({1, 2});
  EXPECT_EQ(readFile("PIECES"), readFile("JOINED"));
  EXPECT_EQ(readFile("PIECES").size(), 2000 * (joined.size() + 2) + 2);
}

TEST_F(WritingTest, WritesEveryByteUnchangedThenCrLf) {
  const std::string awkward = bytes("\0\x1a\xff\x1b[31m", 8);
  {
    TextFiles files;
    files.openOutput("OUT", 2);
    files.writeLine(2, awkward);
    files.writeLine(2, "");
    files.writeLine(2, "ends in lf\n");
    files.writeLine(2, "B");
    files.closeFiles({2});
  }
  EXPECT_EQ(readFile("OUT"), awkward + "\r\n\r\nends in lf\n\r\nB\r\n");

  TextFiles files;
  files.openInput("out", 1);
  // The zero is lost and the byte 26 ends the data.
  EXPECT_EQ(nextLineOf(files, 1), "");
  EXPECT_EQ(nextLineOf(files, 1), std::nullopt);
}

// A line put into the room of the buffer is the same as one written, and the room is there
// exactly when the line and its CR LF fit into what is left of the block.
TEST_F(WritingTest, ALineEndedInTheRoomIsTheLineWritten) {
  FakeFileSystem fileSystem;
  std::size_t roomy = 0;
  {
    TextFiles files(nullptr, &fileSystem);
    files.openOutput("ROOM", 1);
    files.openOutput("WRITTEN", 2);
    std::size_t used = 0;  // bytes in the block being filled
    for (std::size_t i = 0; i < 3000; ++i) {
      const std::string line = std::string(i % 23, static_cast<char>('a' + i % 26)) +
                               (i % 5 == 0 ? std::string(i % 4000, 'L') : "");
      const std::size_t asked = line.size() + i % 3;  // room asked for may exceed the line
      char* room = files.lineOutput(1).lineRoom(asked).data();
      ASSERT_EQ(room != nullptr, asked + 2 <= kBlock - used) << "line " << i;
      if (room != nullptr) {
        std::memcpy(room, line.data(), line.size());
        files.lineOutput(1).endLineIn(line.size());
        ++roomy;
      } else {
        files.writeLine(1, line);
      }
      files.writeLine(2, line);
      // A full block is written out only when the next byte comes.
      used = (used + line.size() + 1) % kBlock + 1;
    }
    files.closeFiles({});
  }
  EXPECT_EQ(readFile("ROOM"), readFile("WRITTEN"));
  EXPECT_GT(roomy, 2000u);
  for (std::size_t size : fileSystem.sizes(FileCall::kWrite)) EXPECT_LE(size, kBlock);
}

TEST_F(WritingTest, TheRoomOfAnOutputIsRefusedForOtherFilesAndLongLines) {
  writeFile("in", "line\r\n");
  TextFiles files;
  files.openInput("IN", 1);
  files.openOutput("OUT", 2);
  EXPECT_EQ(errorOf([&] { files.lineOutput(1).lineRoom(4); }), errors::kBadFileMode);
  EXPECT_EQ(errorOf([&] { files.lineOutput(3).lineRoom(4); }), errors::kBadFileNameOrNumber);
  EXPECT_EQ(errorOf([&] { files.lineOutput(3).endLineIn(0); }), errors::kBadFileNameOrNumber);
  EXPECT_FALSE(files.lineOutput(2).lineRoom(kBlock - 1));
  EXPECT_TRUE(files.lineOutput(2).lineRoom(kBlock - 2));
  EXPECT_EQ(errorOf([&] { files.lineOutput(2).endLineIn(kBlock - 1); }),
            errors::kIllegalFunctionCall);
  files.lineOutput(2).endLineIn(0);
  files.closeFiles({});
  EXPECT_EQ(readFile("OUT"), "\r\n");
}

}  // namespace
}  // namespace kroma
