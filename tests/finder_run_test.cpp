// Whole runs of the motif finder in a temporary directory, with small
// frequency files written here, compared byte for byte with the reports.
//
// Every run uses a uniform background (each 8-mer and 6-mer counted once), so
// the expected frequencies are known multiples of 4^-W: E = 1, and with e
// mismatches 24 (W = 6, e = 1), 32 and 448 (W = 8), 40, 720, 7,680 (W = 10),
// and for W = 12 the running totals 1, 37, 631, 6,791, 47,381. A score is then
// a sum of logarithms of small counts and lengths, worked out below for the
// top motif of each case; the other ranked values and the order of equal
// scores (later sequence first, then the newer candidate) follow the same
// rules and were cross-checked against a separate string-by-string
// implementation of the counting rules.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <random>

#include "testsupport.h"

using testsupport::tempdir;

namespace {

long long one(int) { return 1; }

struct outcome {
  testsupport::runresult run;
  std::string mok, html, mix;
};

outcome finder(const tempdir& dir, const std::string& input, const std::vector<std::string>& args) {
  std::vector<std::string> words = {"-f", input};
  words.insert(words.end(), args.begin(), args.end());
  outcome o;
  o.run = testsupport::run(testsupport::program("mokaruTFBS.out"), words, dir.path(),
                           "./mokaruTFBS.out");
  o.run.err = testsupport::maskelapsed(o.run.err);
  o.mok = testsupport::maskelapsed(dir.read(input + ".mok"));
  o.html = testsupport::maskelapsed(dir.read(input + ".html"));
  o.mix = dir.read(input + ".mix");
  return o;
}

std::string echo(const std::string& input, const std::vector<std::string>& args) {
  std::string s = "./mokaruTFBS.out -f " + input + " ";
  for (const std::string& a : args) s += a + " ";
  return s;
}

// The three texts of one run section around its result lines "r) OLIGO v.vv".
struct section {
  std::string mok, html, err;
};

section expected(int W, int e, const std::string& input, const std::vector<std::string>& args,
                 const std::vector<std::string>& results) {
  const std::string heading = "Searching for motifs of length " + std::to_string(W) + " with " +
                              std::to_string(e) + " mutations";
  section s;
  s.mok = "\n" + heading + ".....\n(Actual commandline is : \n" + echo(input, args) + ")\n";
  s.html = "<br>" + heading + ".....<br><br>(Actual commandline is : <br>" + echo(input, args) + ")<br>";
  s.err = "\n" + heading + " in file " + input + ".....\n";
  for (const std::string& r : results) {
    s.mok += r + " \n";
    s.html += r + " <br>";
    s.err += r + "\n";
  }
  s.mok += "\nElapsed time : # min. # sec.\n\n";
  s.html += "<br>Elapsed time : # min. # sec.<br><br>";
  s.err += "Elapsed time : # min. # sec.\n\nOutput written in files " + input + ".mok and " + input +
           ".html\n";
  return s;
}

std::string mixlines(const std::vector<std::string>& results, int e) {
  std::string s;
  for (const std::string& r : results) s += r + " " + std::to_string(e) + "\n";
  return s;
}

class FinderRun : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::writefreqfiles(dir, "UN", one, one);
    // GATTAC and ATTACA occur exactly once in s1 (length 8) and s2 (length
    // 9), TTTTTT only in s3; -R 50 of 3 sequences needs 2.
    dir.write("f1.fa", ">s1\nGATTACAT\n>s2\nCCGATTACA\n>s3\nTTTTTTTT\n");
  }
  tempdir dir;
};

TEST_F(FinderRun, SixMersOnOneStrandWriteAllThreeFilesAndStandardError) {
  const std::vector<std::string> args = {"-O", "un", "-W", "6", "-e", "0", "-R", "50"};
  outcome o = finder(dir, "f1.fa", args);
  EXPECT_EQ(o.run.status, 0);
  // Each of the two motifs: log(1/8) + log(1/9) + 2 log(4096) = 12.3589, over
  // 3 sequences 4.12; equal scores from the same sequence, newer first.
  EXPECT_EQ(o.mok,
            "\nSearching for motifs of length 6 with 0 mutations.....\n"
            "(Actual commandline is : \n"
            "./mokaruTFBS.out -f f1.fa -O un -W 6 -e 0 -R 50 )\n"
            "1) ATTACA 4.12 \n"
            "2) GATTAC 4.12 \n"
            "\nElapsed time : # min. # sec.\n\n");
  EXPECT_EQ(o.html,
            "<br>Searching for motifs of length 6 with 0 mutations.....<br><br>"
            "(Actual commandline is : <br>./mokaruTFBS.out -f f1.fa -O un -W 6 -e 0 -R 50 )<br>"
            "1) ATTACA 4.12 <br>2) GATTAC 4.12 <br><br>Elapsed time : # min. # sec.<br><br>");
  EXPECT_EQ(o.mix, "1) ATTACA 4.12 0\n2) GATTAC 4.12 0\n");
  EXPECT_EQ(o.run.err,
            "\nSearching for motifs of length 6 with 0 mutations in file f1.fa.....\n"
            "1) ATTACA 4.12\n2) GATTAC 4.12\n"
            "Elapsed time : # min. # sec.\n\nOutput written in files f1.fa.mok and f1.fa.html\n");
  EXPECT_EQ(o.run.out, "");
}

TEST_F(FinderRun, VerboseLinesGoToStandardErrorOnly) {
  dir.write("v.fa", ">a\nACGTACGT\n>b\nTTTTTTTT\n");
  const std::vector<std::string> args = {"-V", "-O", "UN", "-W", "6", "-e", "0", "-R", "100"};
  outcome o = finder(dir, "v.fa", args);
  EXPECT_EQ(o.run.err,
            "\nComputing frequencies...\n"
            "Sequence >a is 8 letters long\nSequence >b is 8 letters long\n"
            "\nSearching for motifs of length 6 with 0 mutations in file v.fa.....\n"
            "\nMinimum sequence repeats : 2 out of 2\n"
            "Processing sequence >a\nPosition 0\nProcessing sequence >b\nPosition 0\n"
            "Elapsed time : # min. # sec.\n\nOutput written in files v.fa.mok and v.fa.html\n");
  EXPECT_EQ(o.mok, expected(6, 0, "v.fa", args, {}).mok);
}

TEST_F(FinderRun, BothStrandsCountTheReverseComplement) {
  // s2 holds GTAATC and TGTAAT, the reverse complements of GATTAC and ATTACA.
  dir.write("f2.fa", ">s1\nGATTACAT\n>s2\nCTGTAATC\n>s3\nTTTTTTTT\n");
  const std::vector<std::string> args = {"-O", "UN", "-W", "6", "-e", "0", "-R", "50", "-S"};
  outcome o = finder(dir, "f2.fa", args);
  // E[0] = P6(GATTAC) + P6(GTAATC) = 2/4096: 2 (log(2048) - log(8)) / 3 = 3.70.
  const std::vector<std::string> results = {"1) ATTACA 3.70", "2) GATTAC 3.70"};
  section s = expected(6, 0, "f2.fa", args, results);
  EXPECT_EQ(o.mok, s.mok);
  EXPECT_EQ(o.html, s.html);
  EXPECT_EQ(o.run.err, s.err);
  EXPECT_EQ(o.mix, mixlines(results, 0));
}

struct rankedcase {
  std::string name, fasta;
  int W, e;
  std::vector<std::string> options;
  std::vector<std::string> results;
};

void PrintTo(const rankedcase& c, std::ostream* os) { *os << c.name; }

class FinderRanked : public ::testing::TestWithParam<rankedcase> {};

TEST_P(FinderRanked, ReportsTheRankedMotifs) {
  tempdir dir;
  testsupport::writefreqfiles(dir, "UN", one, one);
  const rankedcase& c = GetParam();
  dir.write("in.fa", c.fasta);
  std::vector<std::string> args = {"-O", "UN", "-W", std::to_string(c.W), "-e",
                                   std::to_string(c.e), "-R", "100"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  outcome o = finder(dir, "in.fa", args);
  section s = expected(c.W, c.e, "in.fa", args, c.results);
  EXPECT_EQ(o.run.status, 0);
  EXPECT_EQ(o.mok, s.mok);
  EXPECT_EQ(o.html, s.html);
  EXPECT_EQ(o.run.err, s.err);
  EXPECT_EQ(o.mix, mixlines(c.results, c.e));
}

const std::string eights = ">p1\nACGTACGTT\n>p2\nACGTACGAACGTACGT\n";
const std::string tens = ">q1\nCATGCATGCATT\n>q2\nGGCATGCATGAAT\n>q3\nCATGCTTGCA\n";
const std::string twelves = ">r1\nAAGCTTGACCTGCA\n>r2\nAGCTTGTCCTGCAT\n>r3\nCCAGCTAGACCTGCC\n";

INSTANTIATE_TEST_SUITE_P(
    Lengths, FinderRanked,
    ::testing::Values(
        // ACGTACGT: exact in p1 (length 9) and, as best of 1, 1, 0 mismatches,
        // at the end of p2 (length 16): 16 log 4 - log 9 - log 16 = 17.21, /2.
        rankedcase{"eight", eights, 8, 1, {}, {"1) ACGTACGT 8.61", "2) ACGAACGT 6.87", "3) ACGTACGA 6.87"}},
        // With -M all 4 occurrences count in 25 letters against E[1] = 32:
        // plus log 4 - (log 25 + log 32) + 8 log 4 = 5.79, so 23.00 / 2.
        rankedcase{"eightM", eights, 8, 1, {"-M"},
                   {"1) ACGTACGT 11.50", "2) ACGAACGT 9.62", "3) ACGTACGA 9.62"}},
        // CATGCATGCA: q1 (12) exact, q2 (13) exact, q3 (10) one mismatch
        // against E[1] = 40: 30 log 4 - log 12 - log 13 - log 10 - log 40.
        rankedcase{"ten", tens, 10, 1, {}, {"1) CATGCATGCA 8.95"}},
        rankedcase{"tenS", tens, 10, 1, {"-S"}, {"1) CATGCATGCA 8.49"}},
        // AGCTTGACCTGC: exact in r1 (14), one mismatch in r2 (14) and r3 (15)
        // against E[1] = 37: 36 log 4 - 2 log 14 - log 15 - 2 log 37 = 34.70.
        rankedcase{"twelve", twelves, 12, 2, {},
                   {"1) AGCTTGACCTGC 11.57", "2) AGCTAGACCTGC 10.62", "3) AGCTTGTCCTGC 10.62"}},
        // The second and third scores differ in their last bit only, which
        // decides the order.
        rankedcase{"twelveS", twelves, 12, 2, {"-S"},
                   {"1) AGCTTGACCTGC 10.87", "2) AGCTAGACCTGC 9.91", "3) AGCTTGTCCTGC 9.91"}},
        rankedcase{"twelveM", twelves, 12, 3, {"-M"},
                   {"1) AGCTTGACCTGC 13.28", "2) AGCTAGACCTGC 12.34", "3) AGCTTGTCCTGC 12.34",
                    "4) GCTTGTCCTGCA 11.55"}},
        rankedcase{"twelveT3", twelves, 12, 3, {"-M", "-T", "3"},
                   {"1) AGCTTGACCTGC 13.28", "2) AGCTAGACCTGC 12.34", "3) AGCTTGTCCTGC 12.34"}}),
    [](const ::testing::TestParamInfo<rankedcase>& info) { return info.param.name; });

TEST_F(FinderRun, TopZeroWritesOnlyTheFrameAndEscapesTheEchoInHtml) {
  dir.write("a&b<c.fa", dir.read("f1.fa"));
  const std::vector<std::string> args = {"-O", "UN", "-W", "6", "-e", "0", "-R", "50", "-T", "0"};
  outcome o = finder(dir, "a&b<c.fa", args);
  EXPECT_EQ(o.run.status, 0);
  section s = expected(6, 0, "a&b<c.fa", args, {});
  EXPECT_EQ(o.mok, s.mok);
  EXPECT_EQ(o.run.err, s.err);
  EXPECT_TRUE(dir.exists("a&b<c.fa.mix"));
  EXPECT_EQ(o.mix, "");
  EXPECT_EQ(o.html,
            "<br>Searching for motifs of length 6 with 0 mutations.....<br><br>"
            "(Actual commandline is : <br>./mokaruTFBS.out -f a&amp;b&lt;c.fa -O UN -W 6 -e 0 -R "
            "50 -T 0 )<br><br>Elapsed time : # min. # sec.<br><br>");
}

TEST(FinderNoScore, ACandidateBelowItsExpectationIsNotReported) {
  tempdir dir;
  // AAAAAA holds nearly all of the 6-mer background: its two occurrences in
  // each 7-letter sequence give log(2/7) - log(0.996) < 0 per sequence.
  testsupport::writefreqfiles(dir, "SK", one, [](int code) { return code == 0 ? 4096000LL : 1LL; });
  dir.write("in.fa", ">a\nAAAAAAA\n>b\nAAAAAAA\n");
  const std::vector<std::string> args = {"-O", "SK", "-W", "6", "-e", "0", "-R", "100"};
  outcome o = finder(dir, "in.fa", args);
  EXPECT_EQ(o.run.status, 0);
  EXPECT_EQ(o.mok, expected(6, 0, "in.fa", args, {}).mok);
  EXPECT_EQ(o.mix, "");
}

TEST_F(FinderRun, TwoRunsAppendTheirSections) {
  const std::vector<std::string> first = {"-O", "UN", "-W", "6", "-e", "0", "-R", "50"};
  const std::vector<std::string> second = {"-O", "UN", "-W", "6", "-e", "1", "-R", "100", "-T", "1"};
  finder(dir, "f1.fa", first);
  outcome o = finder(dir, "f1.fa", second);
  EXPECT_EQ(o.run.status, 0);
  const std::vector<std::string> r1 = {"1) ATTACA 4.12", "2) GATTAC 4.12"};
  // Second run: TTTTTT is within one mismatch of no window of s1 or s2, and
  // every candidate of s1 and s2 misses s3, so nothing reaches all three.
  const std::vector<std::string> r2 = {};
  EXPECT_EQ(o.mok, expected(6, 0, "f1.fa", first, r1).mok + expected(6, 1, "f1.fa", second, r2).mok);
  EXPECT_EQ(o.html,
            expected(6, 0, "f1.fa", first, r1).html + expected(6, 1, "f1.fa", second, r2).html);
  EXPECT_EQ(o.mix, mixlines(r1, 0));
}

TEST_F(FinderRun, AReportThatCannotBeOpenedStopsTheRunBeforeTheSearch) {
  std::filesystem::create_directory(dir.file("f1.fa.mix"));
  outcome o = finder(dir, "f1.fa", {"-O", "UN", "-W", "6", "-e", "0", "-R", "50"});
  EXPECT_EQ(o.run.status, 1);
  EXPECT_EQ(o.run.err, "\nCannot open report file f1.fa.mix for appending\n");
  EXPECT_EQ(o.mok, "");
  EXPECT_FALSE(dir.exists("f1.fa.html"));
}

}  // namespace

namespace {

// The elapsed line is wall-clock time: a run stopped for 2.5 s in the middle
// of its search reports those seconds, which its processor time never holds.
TEST(FinderElapsed, TheElapsedLineIsWallClockTime) {
  tempdir dir;
  testsupport::writefreqfiles(dir, "XX", one, one);
  std::mt19937 random(3);
  std::string input;
  for (int s = 0; s < 30; ++s) {
    input += ">s" + std::to_string(s) + "\n";
    for (int j = 0; j < 300; ++j) input += "ACGT"[random() % 4];
    input += "\n";
  }
  dir.write("in.fa", input);
  const std::string program = testsupport::program("mokaruTFBS.out");
  const std::string errpath = dir.file("stderr");
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    const int e = open(errpath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(e, 2);
    setenv("MOKARU_THREADS", "1", 1);
    // -V: the serial search, which names each sequence as it reaches it.
    execl(program.c_str(), program.c_str(), "-f", "in.fa", "-O", "XX", "-W", "12", "-e", "4", "-R", "50", "-V",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // Stopped once the search has reached its second sequence (a search of a
  // second or more).
  for (int i = 0; i < 1000 && dir.read("stderr").find("Processing sequence >s1\n") == std::string::npos; ++i)
    usleep(10000);
  kill(pid, SIGSTOP);
  usleep(2500000);
  kill(pid, SIGCONT);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << dir.read("stderr");
  const std::string mok = dir.read("in.fa.mok");
  const std::size_t at = mok.find("Elapsed time : 0 min. ");
  ASSERT_NE(at, std::string::npos) << mok;
  EXPECT_GE(std::stoi(mok.substr(at + 22)), 2) << mok.substr(at);
}

}  // namespace
