// Whole runs with --html: the page is the colorize run with the same words in another form (the
// same console, standard error line and status, the page closed after the lines written when an
// error ends the run), valid HTML5 for a checker, and wrong use with the strip form.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/scratch_files.h"

namespace kroma {
namespace {

using testing_support::ProcessResult;
using testing_support::ProcessSetup;
using testing_support::readFile;
using testing_support::runKroma;
using testing_support::shellOutput;
using testing_support::TempDir;
using testing_support::writeFile;

const std::filesystem::path kSource(KROMA_SOURCE_DIR);

std::vector<std::string> wordsOf(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream stream(text);
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

// The lines of the page between <pre> and </pre>.
std::vector<std::string> preLines(const std::string& page) {
  const std::size_t from = page.find("<pre>\n");
  const std::size_t to = page.find("</pre>\n</body>\n</html>\n");
  EXPECT_NE(from, std::string::npos);
  EXPECT_NE(to, std::string::npos) << "the page is closed";
  std::vector<std::string> lines;
  std::istringstream in(page.substr(from + 6, to - from - 6));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class HtmlRun : public testing::Test {
 protected:
  ProcessResult run(const std::string& arguments, ProcessSetup setup = {}) {
    setup.captureError = true;
    return runKroma(dir_.path(), wordsOf(arguments), setup);
  }
  std::string file(const std::string& name) { return readFile(dir_.path() / name); }
  void put(const std::string& name, const std::string& bytes) {
    writeFile(dir_.path() / name, bytes);
  }

  TempDir dir_;
};

TEST_F(HtmlRun, IsTheColorizeRunWithThePageAsOutput) {
  put("in.txt", "Name  Score\r\nann   12\r\n\r\nbob & <eve>\r\n");
  const ProcessResult ansi = run("in.txt out.ans 1 11 1 6 10 7 32767 14");
  const ProcessResult page = run("--html in.txt out.htm 1 11 1 6 10 7 32767 14");
  EXPECT_EQ(page.status, ansi.status);
  EXPECT_EQ(page.error, ansi.error);
  // The console names the output as the ANSI run's does; only its name differs.
  std::string console = ansi.output;
  for (std::size_t at; (at = console.find("OUT.ANS")) != std::string::npos;)
    console.replace(at, 7, "OUT.HTM");
  EXPECT_EQ(page.output, console);
  const std::string html = file("out.htm");
  EXPECT_TRUE(html.starts_with("<!DOCTYPE html>\n"));
  EXPECT_EQ(html.find('\r'), std::string::npos) << "a page's lines end in LF";
  EXPECT_NE(html.find("<title>in.txt</title>"), std::string::npos);
  const std::vector<std::string> expected{
      "<span class=\"c11\">Name  Score</span>",
      "<span class=\"c10\">ann   </span><span class=\"c14\">12</span>",
      "<span class=\"c14\"> </span>",
      "<span class=\"c10\">bob &amp; </span><span class=\"c14\">&lt;eve&gt;</span>",
  };
  EXPECT_EQ(preLines(html), expected);
}

TEST_F(HtmlRun, AnErrorClosesThePageAfterTheLinesWritten) {
  // Line 3 is too long for its coloured form: the same error line as the ANSI run's, two lines.
  put("in.txt", "one\ntwo\n" + std::string(32760, 'x') + "\nfour\n");
  const ProcessResult ansi = run("--lf -q in.txt out.ans 0 7 1 2 1 3 2 2 5 2 3 7 32767 4");
  const ProcessResult page = run("--lf -q --html in.txt out.htm 0 7 1 2 1 3 2 2 5 2 3 7 32767 4");
  EXPECT_EQ(page.status, 1);
  EXPECT_EQ(page.error, ansi.error);
  EXPECT_EQ(preLines(file("out.htm")).size(), 2u);
  // A bad header colour stops the run at line 1: a page without lines.
  EXPECT_EQ(run("-q --html in.txt bad.htm 0 99 1 80").status, 1);
  EXPECT_TRUE(preLines(file("bad.htm")).empty());
}

TEST_F(HtmlRun, FindsColumnsAndNamesStandardInputInTheTitle) {
  ProcessSetup setup;
  setup.inputPath = (kSource / "tests/colorize/fixtures/ls_l.txt").string();
  const ProcessResult page = run("--lf --auto --html - - 1 11 10 14 12", setup);
  EXPECT_EQ(page.status, 0) << page.error;
  EXPECT_NE(page.output.find("<title>-</title>"), std::string::npos);
  EXPECT_NE(page.output.find("<span class=\"c10\">"), std::string::npos);
  EXPECT_NE(page.output.find("<span class=\"c12\">"), std::string::npos);
}

TEST_F(HtmlRun, WithTheStripFormIsWrongUse) {
  put("in.txt", "x\r\n");
  const ProcessResult page = run("--html in.txt out.txt S");
  EXPECT_EQ(page.status, 1);
  EXPECT_NE(page.error.find("--html"), std::string::npos) << page.error;
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "out.txt"));
}

// Every page a checker reads is valid HTML5 and names nothing to load: the fixtures of the
// browser test, with every byte value in the text.
TEST_F(HtmlRun, PagesAreValidHtmlAndLoadNothing) {
  if (shellOutput("command -v tidy").empty()) GTEST_SKIP() << "tidy is not installed";
  std::string bytes;
  for (int b = 1; b < 256; ++b) bytes += static_cast<char>(b == '\n' ? ' ' : b);
  put("bytes.txt", "head\n" + bytes + "\n\tA\t&<>\n\xc3\xa9t\xc3\xa9\n\n");
  const std::vector<std::string> runs{
      "--lf --html bytes.txt a.htm 1 11 1 15 10 16 27 14",
      "--lf --html bytes.txt b.htm 0 7 1 9 1 10 30 2 40 30 3 70 30 4 100 30 5 130 30 6 160 30 9 "
      "190 32767 12",
      "--html --lf --auto " + (kSource / "tests/colorize/fixtures/ls_l.txt").string() +
          " c.htm 1 11 10 14 12",
  };
  for (std::size_t k = 0; k < runs.size(); ++k) {
    ASSERT_EQ(run(runs[k]).status, 0) << runs[k];
    const std::string name = std::string(1, static_cast<char>('a' + k)) + ".htm";
    const std::string page = file(name);
    for (const char* loads : {"src=", "href=", "url(", "<script", "<link"})
      EXPECT_EQ(page.find(loads), std::string::npos) << name << " holds " << loads;
    const std::string check = shellOutput("cd " + dir_.path().string() + " && tidy -errors -q " +
                                          name + " 2>&1; echo status $?");
    EXPECT_EQ(check, "status 0\n") << name;
  }
}

}  // namespace
}  // namespace kroma
