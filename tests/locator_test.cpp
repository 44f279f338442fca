// The locator run as a user runs it: its messages and statuses, and both
// report files compared byte for byte.
//
// The expected reports in fixtures/locator were produced by a separate
// implementation of the scan and listing rules written for checking (a plain
// window-by-window recount of the matrix, the percentages and the layout),
// not by the locator. sites.fa plants GATTAC with one letter changed at
// different rows, separated by N so that no other window is usable; the
// percentages then fall into every band of the thresholds: 100 (exact
// copies), 94.91 and 94.63 (one rare letter), 89.82 / 89.26 (two), 84.73 /
// 83.89 (three), so 0, 85, 90 and 95 each list different windows and 95, 99
// and 100 (which means 99) agree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "testsupport.h"

using testsupport::tempdir;

namespace {

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(MOKARU_FIXTURES) + "/locator/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

testsupport::runresult locate(const tempdir& dir, const std::vector<std::string>& args) {
  return testsupport::run(testsupport::program("locator.out"), args, dir.path(), "locator.out");
}

TEST(Locator, ReportsOnOneAndBothStrandsAtEveryThreshold) {
  for (const char* strands : {"one", "both"}) {
    for (int threshold : {0, 85, 90, 95, 99, 100}) {
      tempdir dir;
      dir.write("sites.fa", fixture("sites.fa"));
      std::vector<std::string> args = {"sites.fa", "GATTAC", "1", std::to_string(threshold)};
      if (std::string(strands) == "both") args.insert(args.begin() + 3, "S");  // S before the threshold
      auto r = locate(dir, args);
      const std::string tag = std::string(strands) + "." + std::to_string(threshold);
      EXPECT_EQ(r.status, 0) << tag;
      EXPECT_EQ(r.err,
                "\nRunning locator on file sites.fa\nWriting output on files sites.fa.GATTAC.mok and "
                "sites.fa.GATTAC.html\n");
      EXPECT_EQ(dir.read("sites.fa.GATTAC.mok"), fixture(tag + ".mok")) << tag;
      EXPECT_EQ(dir.read("sites.fa.GATTAC.html"), fixture(tag + ".html")) << tag;
    }
  }
}

TEST(Locator, ArgumentFormsOfStrandAndThreshold) {
  tempdir dir;
  dir.write("sites.fa", fixture("sites.fa"));
  struct row {
    std::vector<std::string> args;
    std::string parameters;  // the parameter lines of the plain-text report
  };
  const row rows[] = {
      {{"sites.fa", "GATTAC", "1"}, "GATTAC with 1 substitutions and 85 percent threshold\n\n"},
      {{"sites.fa", "GATTAC", "1", "S", "90"},
       "GATTAC with 1 substitutions and 90 percent threshold\n[GTAATC]\n \n"},
      {{"sites.fa", "GATTAC", "1", "90", "S"},
       "GATTAC with 1 substitutions and 90 percent threshold\n[GTAATC]\n \n"},
      {{"sites.fa", "GATTAC", "1", "80", "90"}, "GATTAC with 1 substitutions and 80 percent threshold\n\n"},
      {{"sites.fa", "GATTAC", "1", "s"}, "GATTAC with 1 substitutions and 0 percent threshold\n\n"},
      {{"sites.fa", "GATTAC", "x", "85.5", "S", "extra"},
       "GATTAC with 0 substitutions and 85 percent threshold\n[GTAATC]\n \n"},
  };
  for (const row& r : rows) {
    auto result = locate(dir, r.args);
    EXPECT_EQ(result.status, 0);
    const std::string mok = dir.read("sites.fa.GATTAC.mok");
    const std::string head = "\n\n**** LOCATING OLIGO :  GATTAC ****\n\n\n\n";
    EXPECT_EQ(mok.substr(head.size(), r.parameters.size()), r.parameters) << r.args[3];
  }
}

TEST(Locator, PatternNotFoundEndsBothReportsEarly) {
  tempdir dir;
  dir.write("data/seqs.fa", ">a\nAAAAAAAAAA\n>b\n");
  auto r = locate(dir, {"data/seqs.fa", "acgt", "0"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(dir.read("data/seqs.fa.acgt.mok"),
            "\n\n**** LOCATING OLIGO :  acgt ****\n\n\n\nacgt with 0 substitutions and 85 percent "
            "threshold\n\n\nPattern not found\n");
  EXPECT_EQ(dir.read("data/seqs.fa.acgt.html"),
            "<html><body bgcolor = silver font = courier><span "
            "style='font-size:12.0pt;font-family:courier,garamond,arial,sans-serif;color:black;'>"
            "<br><br><big><b>**** LOCATING OLIGO :  acgt ****</b></big><br><br><span "
            "style='font-size:14.0pt;font-family:courier,garamond,arial,sans-serif;color:red'><br>"
            "<br><b>acgt 0 substitutions and 85 percent threshold </b><br></span><br><br>Pattern "
            "not found<br>");
  // A negative number of substitutions finds nothing either.
  EXPECT_EQ(locate(dir, {"data/seqs.fa", "AAAA", "-1"}).status, 0);
  EXPECT_NE(dir.read("data/seqs.fa.AAAA.mok").find("Pattern not found"), std::string::npos);
}

TEST(Locator, HtmlEscapesNamesAndTheOligo) {
  tempdir dir;
  dir.write("in.fa", ">a<b&c\nGATTAC\n");
  ASSERT_EQ(locate(dir, {"in.fa", "GATTAC", "0"}).status, 0);
  const std::string html = dir.read("in.fa.GATTAC.html");
  EXPECT_NE(html.find("<br>    >a&lt;b&amp;c<br>"), std::string::npos) << html;
  EXPECT_NE(dir.read("in.fa.GATTAC.mok").find("\n>a<b&c\n"), std::string::npos);
  ASSERT_EQ(locate(dir, {"in.fa", "GA<T", "0"}).status, 0);
  EXPECT_NE(dir.read("in.fa.GA<T.html").find("LOCATING OLIGO :  GA&lt;T ****"), std::string::npos);
}

TEST(Locator, FailuresWriteTheirMessageAndCreateNoReport) {
  tempdir dir;
  dir.write("in.fa", ">a\nGATTAC\n");
  dir.write("text.fa", "GATTAC\n");
  const std::string usage = "\nUsage: locator.out inputfile oligo substitutions [threshold] [S]\n";
  const std::string threshold = "\nPercentage threshold should be between 1 and 100\n";
  struct row {
    std::vector<std::string> args;
    std::string message;
  };
  const row rows[] = {
      {{}, usage},
      {{"in.fa", "GATTAC"}, usage},
      {{"in.fa", "GATTAC", "1", "101"}, threshold},
      {{"in.fa", "GATTAC", "1", "-1"}, threshold},
      {{"in.fa", "GATTAC", "1", "S", "-5"}, threshold},
      {{"missing.fa", "GATTAC", "1"}, "\nError in opening file missing.fa\n"},
      {{"text.fa", "GATTAC", "1"}, "\nInput file not in FASTA format\nExiting program\n"},
      {{"in.fa", "../GATTAC", "1"},
       "\nThe oligo \"../GATTAC\" cannot name the report files: it must not be empty or hold "
       "\"/\"\n"},
      {{"in.fa", "", "1"},
       "\nThe oligo \"\" cannot name the report files: it must not be empty or hold \"/\"\n"},
  };
  for (const row& r : rows) {
    auto result = locate(dir, r.args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, r.message);
  }
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "in.fa" || name == "text.fa") << name;
  }
}

}  // namespace
