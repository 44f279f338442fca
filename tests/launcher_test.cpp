// The launcher: the argument vectors it hands to its children (recorded by
// stand-in programs), its checks and headers, one real analysis, and the
// analysis lock against a second launcher and past a killed one.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <sstream>

#include "testsupport.h"

using testsupport::tempdir;

namespace {

// Ignores its argument, so every count that writefreqfiles asks for is 1. The tests pass it for
// both of that helper's function parameters.
long long one(int) { return 1; }

// A run directory with stand-ins for the two programs: each records its
// argument vector as one line of calls.log ("|" after every word) and ends
// with the status given.
void standins(const tempdir& dir, int finderstatus = 0, int adviserstatus = 0) {
  // Both programs are replaced, so a test sees just what the launcher passes on and chooses how
  // each child ends.
  for (auto [name, status] : {std::pair{"mokaruTFBS.out", finderstatus},
                              std::pair{"adviser.out", adviserstatus}}) {
    // The log name is relative, so calls.log lands in the directory the child is started in.
    // Appending keeps the calls in the order they happened, and "$0" records the path the launcher
    // used, which the expected lines spell as ./mokaruTFBS.out.
    dir.write(name, "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s|' \"$a\"; done >> calls.log\n"
                    "echo >> calls.log\nexit " +
                        std::to_string(status) + "\n");
    std::filesystem::permissions(dir.file(name), std::filesystem::perms::owner_all);
  }
  // The launcher refuses to start without the frequency files and the input, so both must exist
  // before a plan can run.
  testsupport::writefreqfiles(dir, "XX", one, one);
  dir.write("in.fa", ">s\nACGTACGT\n");
}

// Runs the launcher with the test's directory as working directory, so in.fa, FreqFiles and the ./
// programs resolve there. The last argument is the bare program name, which is also the first word
// of the command line echoed in the reports.
testsupport::runresult launch(const tempdir& dir, const std::vector<std::string>& args) {
  return testsupport::run(testsupport::program("mokarulauncher.out"), args, dir.path(),
                          "mokarulauncher.out");
}

// Builds the calls.log line expected from one motif finder run on in.fa with species XX. M is "-M"
// or "-N" and S is "-S" or "-N", in that order. For example finder("50", 6, 1, "-N", "-N", "10")
// gives ./mokaruTFBS.out|-f|in.fa|-R|50|-O|XX|-W|6|-e|1|-N|-N|-T|10| and a newline.
std::string finder(const std::string& R, int W, int e, const std::string& M, const std::string& S,
                   const std::string& T) {
  return "./mokaruTFBS.out|-f|in.fa|-R|" + R + "|-O|XX|-W|" + std::to_string(W) + "|-e|" +
         std::to_string(e) + "|" + M + "|" + S + "|-T|" + T + "|\n";
}

// One command line and the complete calls.log it must produce, lines in order.
struct plancase {
  std::vector<std::string> args;
  std::string calls;
};

class LauncherPlans : public ::testing::TestWithParam<plancase> {};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// plancase. With it a failing case is shown by its command line instead of its raw bytes.
void PrintTo(const plancase& c, std::ostream* os) {
  for (const std::string& a : c.args) *os << a << " ";
}

// Comparing the whole log checks the order and number of the runs as well as their arguments: a
// missing, extra or swapped run fails. The error output must hold the adviser's announcement and
// nothing else.
TEST_P(LauncherPlans, StartsEachRunThenTheAdviser) {
  tempdir dir;
  standins(dir);
  const plancase& c = GetParam();
  auto r = launch(dir, c.args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.read("calls.log"), c.calls);
  EXPECT_EQ(r.err, "\nRunning adviser....\n");
}

// The adviser's second word follows the S option alone; A, M and T leave it at N.
const std::string adviserN = "./adviser.out|in.fa|N|\n";
const std::string adviserS = "./adviser.out|in.fa|S|\n";

// The plans as length/mismatches: small is 6/1 and 8/2, medium adds 10/3, large adds 12/4, while
// extra uses 6/1, 8/3, 10/4 and 12/4. A raises -R from 50 to 100. Options may come in any order
// and the last T wins, so "T20", "T 7" gives 7, which also shows that a space before the number is
// accepted. Letters are case-sensitive: "s" does not turn on both strands.
INSTANTIATE_TEST_SUITE_P(
    Plans, LauncherPlans,
    ::testing::Values(
        plancase{{"in.fa", "XX", "small"},
                 finder("50", 6, 1, "-N", "-N", "10") + finder("50", 8, 2, "-N", "-N", "10") + adviserN},
        plancase{{"in.fa", "XX", "small", "A", "S", "M", "T5"},
                 finder("100", 6, 1, "-M", "-S", "5") + finder("100", 8, 2, "-M", "-S", "5") + adviserS},
        plancase{{"in.fa", "XX", "medium", "S"},
                 finder("50", 6, 1, "-N", "-S", "10") + finder("50", 8, 2, "-N", "-S", "10") +
                     finder("50", 10, 3, "-N", "-S", "10") + adviserS},
        plancase{{"in.fa", "XX", "large", "M", "M"},
                 finder("50", 6, 1, "-M", "-N", "10") + finder("50", 8, 2, "-M", "-N", "10") +
                     finder("50", 10, 3, "-M", "-N", "10") + finder("50", 12, 4, "-M", "-N", "10") +
                     adviserN},
        plancase{{"in.fa", "XX", "extra", "T20", "T 7"},
                 finder("50", 6, 1, "-N", "-N", "7") + finder("50", 8, 3, "-N", "-N", "7") +
                     finder("50", 10, 4, "-N", "-N", "7") + finder("50", 12, 4, "-N", "-N", "7") +
                     adviserN},
        // Unknown options are ignored; a T number stops at its first non-digit.
        plancase{{"in.fa", "XX", "small", "x", "T+3abc", "s"},
                 finder("50", 6, 1, "-N", "-N", "3") + finder("50", 8, 2, "-N", "-N", "3") + adviserN},
        // The eighth word is past the options: echoed, not examined.
        plancase{{"in.fa", "XX", "small", "x", "x", "x", "x", "S"},
                 finder("50", 6, 1, "-N", "-N", "10") + finder("50", 8, 2, "-N", "-N", "10") +
                     adviserN}));

TEST(LauncherHeader, SmallAndOtherPlansDiffer) {
  tempdir dir;
  standins(dir);
  // The last word is an unknown option, ignored by the plan but echoed. It must appear raw in the
  // text report and escaped as a&lt;b&amp;c in the HTML one.
  ASSERT_EQ(launch(dir, {"in.fa", "XX", "small", "S", "T5", "a<b&c"}).status, 0);
  EXPECT_EQ(dir.read("in.fa.mok"),
            "\n\nNEW: Starting a small job\n\nOrganism code: XX\n\nProcessing *both* strands\n"
            "mokarulauncher.out in.fa XX small S T5 a<b&c \n\n");
  EXPECT_EQ(dir.read("in.fa.html"),
            "<html><body bgcolor = silver font = garamond><head><title>Your Mokaru Web "
            "Results</title></head><tt><br><br><b>NEW: Starting a small job on file in.fa</b><br>"
            "<br><b><br>Organism code: XX<br></b><br>Processing <b>both</b> strands<br><br><b>"
            "mokarulauncher.out in.fa XX small S T5 a&lt;b&amp;c </b><br><br>");
  EXPECT_EQ(dir.read("in.fa.mix"), "");
  // A second analysis appends its headers to the reports.
  ASSERT_EQ(launch(dir, {"in.fa", "XX", "medium"}).status, 0);
  // Searching from the end picks the header of the second analysis, since the first one is still
  // in the file. Without S the strand line is left out.
  const std::string mok = dir.read("in.fa.mok");
  EXPECT_EQ(mok.substr(mok.rfind("\n\nNEW:")),
            "\n\nNEW: Starting a medium job\n\nOrganism code: XX\n"
            "mokarulauncher.out in.fa XX medium \n\n");
  const std::string html = dir.read("in.fa.html");
  EXPECT_EQ(html.substr(html.rfind("<html>")),
            "<html><body bgcolor = silver font = garamond><head><title>Your Mokaru Web "
            "Results</title></head><tt><br><br>NEW: Starting a medium job on file in.fa<br>"
            "<br>Organism code: XX<br>mokarulauncher.out in.fa XX medium <br><br>");
}

TEST(LauncherChecks, FailuresStopBeforeAnyRun) {
  const std::string usage =
      "\nUsage : mokarulauncher.out inputfilename speciescode analysistype <options>\n"
      "\nspeciescode: two-letter species code (e.g. HS, MM, RN, SC, and so on)\n"
      "analysistype: small|medium|large|extra\noptions (not required):\n"
      "A: all sequences must contain the motif (default: half)\n"
      "S: process both strands of input sequences (default: single strand)\n"
      "M: multiple motif occurrences in each sequence (default: expect zero or one occurrences per "
      "sequence)\nT<number>: report top <number> motifs of each run\n";
  const std::string toplimit = "\nI need to report at least one motif per run!\n";
  struct row {
    std::vector<std::string> args;
    std::string message;
  };
  // Where two checks could fail, the message shows which comes first: YY has no files and the one
  // for length 8 is named, while SIX is given its length 8 file below and so fails at length 6.
  // The "../FreqFiles/XX" row leads back to the existing XX files and must still be reported as
  // missing. In "T5", "T-2" the last number counts, and -2 is below one.
  const row rows[] = {
      {{"in.fa", "XX"}, usage},
      {{"-h", "XX", "small"}, usage},
      {{"--help", "XX", "small"}, usage},
      {{"in.fa", "YY", "small"}, "\nMissing frequency file : ./FreqFiles/YY.8.freq\n"},
      {{"in.fa", "xx", "small"}, "\nMissing frequency file : ./FreqFiles/xx.8.freq\n"},
      {{"in.fa", "SIX", "small"}, "\nMissing frequency file : ./FreqFiles/SIX.6.freq\n"},
      {{"in.fa", "../FreqFiles/XX", "small"},
       "\nMissing frequency file : ./FreqFiles/../FreqFiles/XX.8.freq\n"},
      {{"nope.fa", "XX", "small"}, "\nNo such file : nope.fa\n"},
      {{"in.fa", "XX", "small", "T0"}, toplimit},
      {{"in.fa", "XX", "small", "T"}, toplimit},
      {{"in.fa", "XX", "small", "Tx"}, toplimit},
      {{"in.fa", "XX", "small", "T5", "T-2"}, toplimit},
      {{"in.fa", "XX", "Small"},
       "\nUnknown type of analysis Small (please choose small, medium, large or extra)\n"},
  };
  for (const row& r : rows) {
    // A fresh directory for each row, so no report or log of an earlier row can hide a failure.
    tempdir dir;
    standins(dir);
    dir.write("FreqFiles/SIX.8.freq", "AAAAAAAA 1\n");
    // Stands for the result of an earlier analysis; a launcher that emptied the motif list before
    // finishing its checks would lose it.
    dir.write("in.fa.mix", "1) ACGTAC 1.00 1\n");
    auto result = launch(dir, r.args);
    EXPECT_EQ(result.status, 1) << r.args[0] << " " << r.args[1];
    EXPECT_EQ(result.err, r.message);
    EXPECT_FALSE(dir.exists("calls.log"));
    // Every refusal leaves the previous results as they were.
    EXPECT_EQ(dir.read("in.fa.mix"), "1) ACGTAC 1.00 1\n");
    EXPECT_FALSE(dir.exists("in.fa.html"));
    EXPECT_FALSE(dir.exists("in.fa.mok"));
  }
}

TEST(LauncherChildren, StatusReflectsTheRunsAndWaitsForTheAdviser) {
  {
    tempdir dir;  // a failing run stops the plan, and the analysis fails
    // Only the first of the two runs may appear in the log: neither the second run nor the adviser
    // follows a failure.
    standins(dir, 1, 0);
    auto r = launch(dir, {"in.fa", "XX", "small"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\nThe run of length 6 with 1 mismatch failed: the analysis stops\n");
    EXPECT_EQ(dir.read("calls.log"), finder("50", 6, 1, "-N", "-N", "10"));
  }
  {
    tempdir dir;  // nothing to advise
    // The adviser's exit status must come through unchanged as the launcher's own.
    standins(dir, 0, 22);
    EXPECT_EQ(launch(dir, {"in.fa", "XX", "small"}).status, 22);
  }
  {
    tempdir dir;  // the adviser's own failure
    standins(dir, 0, 1);
    EXPECT_EQ(launch(dir, {"in.fa", "XX", "small"}).status, 1);
  }
  {
    tempdir dir;  // no motif finder: the first run reports it and the plan stops
    standins(dir);
    std::filesystem::remove(dir.file("mokaruTFBS.out"));
    auto r = launch(dir, {"in.fa", "XX", "small"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "\nCould not start mokaruTFBS. Make sure it is located in the same directory of "
              "mokarulauncher. 2\n\nThe run of length 6 with 1 mismatch failed: the analysis "
              "stops\n");
    EXPECT_FALSE(dir.exists("calls.log"));
  }
  {
    tempdir dir;
    standins(dir);
    // The runs themselves succeed here, so the status of 1 can only come from the adviser. Its
    // announcement is printed before the attempt to start it.
    std::filesystem::remove(dir.file("adviser.out"));
    auto r = launch(dir, {"in.fa", "XX", "small"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "\nRunning adviser....\n\nCould not start the adviser. Make sure it is located in "
              "the same directory of mokarulauncher. 2\n");
  }
  {
    tempdir dir;  // a slow adviser: the reports are complete when the launcher returns
    standins(dir);
    // "$1" is the input name, so the line goes to in.fa.mok. The delay exposes a launcher that
    // returns without waiting, because the report would then be read before "done" is there.
    dir.write("adviser.out", "#!/bin/sh\nsleep 1\necho done >> \"$1.mok\"\n");
    std::filesystem::permissions(dir.file("adviser.out"), std::filesystem::perms::owner_all);
    ASSERT_EQ(launch(dir, {"in.fa", "XX", "small"}).status, 0);
    const std::string mok = dir.read("in.fa.mok");
    EXPECT_EQ(mok.substr(mok.size() - 5), "done\n");
  }
}

TEST(LauncherAnalysis, ASmallAnalysisOnBothStrandsWithTheRealPrograms) {
  tempdir dir;
  // The launcher starts both programs as ./name, so they have to be copied into its working
  // directory.
  for (const char* name : {"mokaruTFBS.out", "adviser.out"})
    std::filesystem::copy_file(testsupport::program(name), dir.file(name));
  testsupport::writefreqfiles(dir, "UN", one, one);
  // GATTACA stands in s1, s2 and s4, but s3 holds its reverse complement TGTAATC, so only a search
  // of both strands finds it in all four. The subdirectory checks that the reports are written
  // next to the input.
  dir.write("data/in.fa",
            ">s1\nCCGGATTACAGGTCCA\n>s2\nTTGATTACATTGGCCA\n>s3\nAAGCTGTAATCAAGGA\n>s4\nCGATTACAGTT\n");
  auto r = launch(dir, {"data/in.fa", "UN", "small", "S"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string mok = dir.read("data/in.fa.mok"), html = dir.read("data/in.fa.html");
  const std::string mix = dir.read("data/in.fa.mix");
  // Counts occurrences of a text; overlapping ones count too, as the search resumes one character
  // further on.
  auto count = [](const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  for (const std::string* report : {&mok, &html}) {
    // These counts also support the order checks below: find returns npos, the largest value, for
    // a missing text, and a less-than with it on the right would pass.
    EXPECT_EQ(count(*report, "NEW: Starting a small job"), 1);
    EXPECT_EQ(count(*report, "Searching for motifs of length 6 with 1 mutations"), 1);
    EXPECT_EQ(count(*report, "Searching for motifs of length 8 with 2 mutations"), 1);
    EXPECT_EQ(count(*report, "**** MY ADVICE ****"), 1);
    // Header, then the two runs, then the advice.
    EXPECT_LT(report->find("NEW: Starting"), report->find("length 6 with 1"));
    EXPECT_LT(report->find("length 6 with 1"), report->find("length 8 with 2"));
    EXPECT_LT(report->find("length 8 with 2"), report->find("MY ADVICE"));
  }
  // The closing tags are 14 characters long; nothing may follow them in the finished page.
  EXPECT_EQ(html.substr(html.size() - 14), "</body></html>");
  EXPECT_NE(mok.find("GATTAC"), std::string::npos);  // planted in every sequence, on either strand
  // The motif list holds the lines of both runs: ten 6-mers (e = 1) ranked
  // from 1, then the 8-mers (e = 2) ranked from 1 again.
  std::istringstream lines(mix);
  std::string line;
  int sixes = 0, eights = 0;
  while (std::getline(lines, line)) {
    // The last field of a motif line is its number of mismatches, which tells the two runs apart:
    // "1) ACGTAC 2.00 1" yields "1".
    const std::string last = line.substr(line.rfind(' ') + 1);
    if (last == "1") ++sixes;
    if (last == "2") ++eights;
  }
  // Ten is the default number of motifs reported per run, as no T option is given.
  EXPECT_EQ(sixes, 10);
  EXPECT_GE(eights, 1);
  EXPECT_EQ(mix.substr(0, 3), "1) ");
  // The inner searches step past the ends of two 6-mer lines, so a rank of 1 found after them
  // means the numbering began again. "10) " does not match, because the bracket must follow the 1
  // directly.
  EXPECT_NE(mix.find("\n1) ", mix.find(" 1\n", mix.find(" 1\n") + 1)), std::string::npos);
}

// A small input of two sequences.
const char* twosequences = ">s1\nACGTACGTTTGCA\n>s2\nTTACGTACGAAT\n";

TEST(ConcurrentAnalyses, ASecondAnalysisOfTheSameInputIsRefused) {
  tempdir dir;
  testsupport::writefreqfiles(dir, "XX", one, one);
  dir.write("in.fa", twosequences);
  dir.write("in.fa.mix", "1) ACGTAC 2.00 1\n");
  for (const char* name : {"mokaruTFBS.out", "adviser.out"})
    testsupport::makeexecutable(dir, name, "#!/bin/sh\necho run >> calls.log\n");
  // Opened without truncation, so the old list stays intact. The lock belongs to this open file,
  // and the launcher, opening the list for itself, conflicts with it although the test process is
  // its parent.
  const int held = open(dir.file("in.fa.mix").c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);  // the first analysis
  auto r = testsupport::run(testsupport::program("mokarulauncher.out"), {"in.fa", "XX", "small"},
                            dir.path(), "mokarulauncher.out");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "\nAnother analysis of in.fa is running (its motif list in.fa.mix is in use)\n");
  // The refusal must come before the list is emptied, a header is written or a child is started.
  EXPECT_EQ(dir.read("in.fa.mix"), "1) ACGTAC 2.00 1\n");
  EXPECT_FALSE(dir.exists("in.fa.html"));
  EXPECT_FALSE(dir.exists("calls.log"));
  close(held);  // once it is over, the next one runs
  r = testsupport::run(testsupport::program("mokarulauncher.out"), {"in.fa", "XX", "small"},
                       dir.path(), "mokarulauncher.out");
  EXPECT_EQ(r.status, 0) << r.err;
  // Two motif finder runs of the small plan and one of the adviser.
  EXPECT_EQ(dir.read("calls.log"), "run\nrun\nrun\n");
}

// Starts the launcher's small analysis of in.fa in `dir` without waiting.
pid_t startlauncher(const tempdir& dir) {
  const std::string program = testsupport::program("mokarulauncher.out");
  // The caller gets the process id at once and has to reap the launcher with waitpid.
  const pid_t pid = fork();
  if (pid == 0) {
    // _exit leaves without running the test program's exit handlers or flushing its copied output
    // buffers a second time.
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    // As a terminal's program has them (a background job ignores SIGINT).
    for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    // execl returns only on failure, so the _exit after it is never reached by a launcher that
    // started.
    execl(program.c_str(), "mokarulauncher.out", "in.fa", "XX", "small", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Waits up to `seconds` for `name` to appear in `dir`.
bool appears(const tempdir& dir, const std::string& name, double seconds) {
  // Looks 50 times a second, 20 ms apart, so 2.5 seconds means 125 looks and one last one after
  // the loop. The real wait can be slightly longer, never shorter unless the file appears.
  for (int i = 0; i < seconds * 50; ++i) {
    if (dir.exists(name)) return true;
    usleep(20000);
  }
  return dir.exists(name);
}

TEST(KilledLauncher, ItsChildEndsOrHoldsTheLockUntilItEnds) {
  // A motif finder that runs about 1.5 s, then writes a late line; one that
  // ignores SIGTERM outlives the launcher.
  const std::string slow =
      "echo started > started.log\ni=0; while [ $i -lt 15 ]; do sleep 0.1; i=$((i+1)); done\n"
      "echo '9) LATE 9.99 1' >> in.fa.mix\necho late > late.log\n";
  // Adds one line per run, so a complete small analysis leaves exactly two.
  const std::string quick = "#!/bin/sh\necho '1) ACGTAC 2.00 1' >> in.fa.mix\n";
  struct row {
    const char* what;
    int sig;
    bool ignores;  // the child ignores SIGTERM
  };
  for (const row& r : {row{"kill -9", SIGKILL, false}, row{"SIGTERM", SIGTERM, false},
                       row{"SIGINT", SIGINT, false}, row{"kill -9, child ignores TERM", SIGKILL, true}}) {
    tempdir dir;
    testsupport::writefreqfiles(dir, "XX", one, one);
    dir.write("in.fa", twosequences);
    testsupport::makeexecutable(dir, "adviser.out", "#!/bin/sh\nexit 0\n");
    // A signal ignored through trap '' stays ignored in the programs the shell starts, so the
    // script's sleeps survive SIGTERM as well.
    testsupport::makeexecutable(dir, "mokaruTFBS.out", std::string("#!/bin/sh\n") + (r.ignores ? "trap '' TERM\n" : "") + slow);
    const pid_t launcher = startlauncher(dir);
    // The signal must strike while the motif finder is at work; killing the launcher earlier would
    // test nothing about its child.
    ASSERT_TRUE(appears(dir, "started.log", 10)) << r.what;
    kill(launcher, r.sig);
    int status = 0;
    ASSERT_EQ(waitpid(launcher, &status, 0), launcher);
    // The launcher has to die of the signal itself. Catching it and exiting with a status would
    // fail here.
    ASSERT_TRUE(WIFSIGNALED(status)) << r.what;
    EXPECT_EQ(WTERMSIG(status), r.sig) << r.what;
    // The rerun below needs a motif finder that ends quickly and writes a known line.
    testsupport::makeexecutable(dir, "mokaruTFBS.out", quick);
    if (r.ignores) {
      // The orphan still holds the analysis: a rerun is refused until it ends.
      auto refused = testsupport::run(testsupport::program("mokarulauncher.out"), {"in.fa", "XX", "small"},
                                      dir.path(), "mokarulauncher.out");
      EXPECT_EQ(refused.status, 1) << r.what;
      EXPECT_NE(refused.err.find("Another analysis of in.fa is running"), std::string::npos) << refused.err;
      // The script writes its late line to the list before it creates late.log, so once this file
      // exists that write is over.
      EXPECT_TRUE(appears(dir, "late.log", 10)) << r.what;
    } else {
      // The script would need about 1.5 s to reach late.log, so its absence after 2.5 s shows that
      // the child was stopped.
      EXPECT_FALSE(appears(dir, "late.log", 2.5)) << r.what << ": the child outlived the launcher";
    }
    // A last sleep of the script may still hold the lock for a moment.
    testsupport::runresult rerun;
    // Retries for about 5 s, and only while the refusal is the lock's. Any other outcome ends the
    // loop and is judged by the checks after it.
    for (int tries = 0; tries < 50; ++tries) {
      rerun = testsupport::run(testsupport::program("mokarulauncher.out"), {"in.fa", "XX", "small"}, dir.path(),
                               "mokarulauncher.out");
      if (rerun.err.find("Another analysis") == std::string::npos) break;
      usleep(100000);
    }
    EXPECT_EQ(rerun.status, 0) << r.what << "\n" << rerun.err;
    // Exactly the rerun's two lines: the list was emptied at its start, so the orphan's LATE line
    // is gone, and no leftover process has added to it since.
    EXPECT_EQ(dir.read("in.fa.mix"), "1) ACGTAC 2.00 1\n1) ACGTAC 2.00 1\n") << r.what;
  }
}

}  // namespace
