/*
 * Feeds argument lists to readOptions and checks how it splits them into leading options and the
 * command words behind them. Each table row pairs a list with the expected action, flags, unknown
 * option and start of the words, and one parameterised test compares the result with it. Help,
 * version or an unknown option ends the reading at once, so what follows is left among the words.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kroma {
namespace {

// The name becomes part of the GoogleTest name, so it must be unique and hold only letters and
// digits. When no words are left, firstWord equals the number of arguments.
struct OptionsCase {
  std::string name;
  std::vector<const char*> arguments;
  OptionAction action;
  bool lfLines;
  bool quiet;
  std::string unknown;
  std::size_t firstWord;  // index into arguments of the first command word
};

class ReadOptionsTest : public testing::TestWithParam<OptionsCase> {};

TEST_P(ReadOptionsTest, SplitsOptionsFromWords) {
  const OptionsCase& c = GetParam();
  const Options options = readOptions(c.arguments);
  EXPECT_EQ(options.action, c.action);
  EXPECT_EQ(options.lfLines, c.lfLines);
  EXPECT_EQ(options.quiet, c.quiet);
  EXPECT_EQ(std::string(options.unknownOption), c.unknown);
  // For --lf --help in, three arguments less firstWord 2 leave one word. A wrong count stops the
  // test before the addresses are compared.
  ASSERT_EQ(options.words.size(), c.arguments.size() - c.firstWord);
  if (!options.words.empty()) {
    // Compares addresses, not text: the words must be a view into the caller's list. An empty view
    // is left out, as its pointer carries no meaning.
    EXPECT_EQ(options.words.data(), c.arguments.data() + c.firstWord);
  }
}

using A = OptionAction;
INSTANTIATE_TEST_SUITE_P(
    Options, ReadOptionsTest,
    testing::Values(
        OptionsCase{"NoArguments", {}, A::kRun, false, false, "", 0},
        OptionsCase{"WordsOnly", {"in", "out", "S"}, A::kRun, false, false, "", 0},
        OptionsCase{"Lf", {"--lf", "in", "out", "S"}, A::kRun, true, false, "", 1},
        OptionsCase{"QuietShort", {"-q", "in"}, A::kRun, false, true, "", 1},
        OptionsCase{"QuietLong", {"--quiet", "in"}, A::kRun, false, true, "", 1},
        OptionsCase{"Repeated", {"--lf", "-q", "--lf", "-q", "in"}, A::kRun, true, true, "", 4},
        OptionsCase{"DashAloneIsAWord", {"--lf", "-", "-", "S"}, A::kRun, true, false, "", 1},
        OptionsCase{"DoubleDashDropped", {"--", "-q", "out"}, A::kRun, false, false, "", 1},
        OptionsCase{"OptionAfterWordIsAWord", {"in", "-q"}, A::kRun, false, false, "", 0},
        OptionsCase{"EmptyArgumentIsAWord", {"", "-q"}, A::kRun, false, false, "", 0},
        OptionsCase{"HelpShort", {"-h"}, A::kHelp, false, false, "", 1},
        OptionsCase{"HelpLong", {"--lf", "--help", "in"}, A::kHelp, true, false, "", 2},
        OptionsCase{"VersionShort", {"-V"}, A::kVersion, false, false, "", 1},
        OptionsCase{"VersionLong", {"--version", "--bogus"}, A::kVersion, false, false, "", 1},
        OptionsCase{
            "FirstDecides", {"--bogus", "-h"}, A::kUnknownOption, false, false, "--bogus", 1},
        OptionsCase{"NotBundled", {"-qV"}, A::kUnknownOption, false, false, "-qV", 1},
        OptionsCase{"LowerCaseV", {"-v"}, A::kUnknownOption, false, false, "-v", 1},
        OptionsCase{"NoAbbreviation", {"--qu", "in"}, A::kUnknownOption, false, false, "--qu", 1},
        OptionsCase{"AfterDoubleDashNoOption", {"--", "--help"}, A::kRun, false, false, "", 1}),
    [](const testing::TestParamInfo<OptionsCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kroma
