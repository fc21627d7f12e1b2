// Colour words given by name: every name, in any letter case, as the header colour and the
// fields' colours of typed words and as the colours of --auto, gives exactly the output bytes
// and the status of its number, with nothing on standard error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/color_table.h"
#include "support/child_process.h"
#include "support/scratch_files.h"

namespace kroma {
namespace {

using testing_support::ProcessResult;
using testing_support::ProcessSetup;
using testing_support::runKroma;
using testing_support::TempDir;
using testing_support::writeFile;

// The spellings a user may type: as listed, upper case, and capitalised.
std::vector<std::string> spellingsOf(std::string_view name) {
  std::string upper(name);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  std::string capitalised(name);
  capitalised[0] = upper[0];
  return {std::string(name), upper, capitalised};
}

class ColourName : public testing::TestWithParam<int> {
 protected:
  ColourName() {
    writeFile(dir_.path() / "df.txt",
              "Filesystem      Size  Used Avail Use% Mounted on\n"
              "/dev/sda1        40G   12G   26G  32% /\n"
              "tmpfs           3.9G     0  3.9G   0% /dev/shm\n");
  }

  // Standard output and status of a quiet run on df.txt, with `colour` in every colour word.
  ProcessResult run(bool autoColumns, const std::string& colour) {
    std::vector<std::string> arguments{"-q", "--lf"};
    if (autoColumns) {
      arguments.insert(arguments.end(), {"--auto", "df.txt", "-", "1", colour, colour, "14"});
    } else {
      arguments.insert(arguments.end(),
                       {"df.txt", "-", "1", colour, "1", "16", colour, "17", "32767", colour});
    }
    ProcessSetup setup;
    setup.captureError = true;
    return runKroma(dir_.path(), arguments, setup);
  }

  TempDir dir_;
};

TEST_P(ColourName, GivesTheBytesOfItsNumberInTypedAndFoundLayouts) {
  const int number = GetParam();
  for (const bool autoColumns : {false, true}) {
    const ProcessResult byNumber = run(autoColumns, std::to_string(number));
    ASSERT_EQ(byNumber.status, 0) << byNumber.error;
    ASSERT_NE(byNumber.output.find(colorCode(number)), std::string::npos);
    for (const std::string& spelling : spellingsOf(colorName(number))) {
      const ProcessResult byName = run(autoColumns, spelling);
      EXPECT_EQ(byName.output, byNumber.output) << spelling << (autoColumns ? " --auto" : "");
      EXPECT_EQ(byName.error, "") << spelling;
      EXPECT_EQ(byName.status, 0) << spelling;
    }
  }
}

// Entry 8 has no name: every other entry.
INSTANTIATE_TEST_SUITE_P(EveryName, ColourName,
                         testing::Values(0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17),
                         [](const testing::TestParamInfo<int>& info) {
                           std::string name(colorName(info.param));
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
}  // namespace kroma
