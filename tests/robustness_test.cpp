// Failures that must never look like success: write errors, endless input,
// NUL bytes, input replaced while it is read, concurrent analyses, and motif
// lists holding numbers out of range.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "fastainput.h"
#include "motiflist.h"
#include "seqreader.h"
#include "testsupport.h"

using testsupport::tempdir;

namespace {

long long one(int) { return 1; }

const char* fasta = ">s1\nACGTACGTTTGCA\n>s2\nTTACGTACGAAT\n";

void makeexecutable(const tempdir& dir, const std::string& name, const std::string& script) {
  dir.write(name, script);
  std::filesystem::permissions(dir.file(name), std::filesystem::perms::owner_all);
}

TEST(WriteFailures, AFullDiskGivesAMessageNamingTheFileAndStatusOne) {
  struct row {
    std::string program;
    std::vector<std::string> args;
    std::string full;     // the file that lands on the full device
    std::string absent;   // a word that success would have written
  };
  const row rows[] = {
      {"mokaruTFBS.out", {"-f", "in.fa", "-O", "XX", "-W", "6", "-e", "1", "-R", "50"}, "in.fa.mix",
       "Output written"},
      {"mokaruTFBS.out", {"-f", "in.fa", "-O", "XX", "-W", "6", "-e", "1", "-R", "50"}, "in.fa.html",
       "Output written"},
      {"adviser.out", {"in.fa", "S"}, "in.fa.mok", "Job completed"},
      {"adviser.out", {"in.fa", "S"}, "in.fa.html", "Job completed"},
      {"locator.out", {"in.fa", "ACGTAC", "1"}, "in.fa.ACGTAC.mok", "@"},
      {"mokarulauncher.out", {"in.fa", "XX", "small"}, "in.fa.html", "Running adviser"},
  };
  for (const row& r : rows) {
    tempdir dir;
    testsupport::writefreqfiles(dir, "XX", one, one);
    dir.write("in.fa", fasta);
    dir.write("in.fa.mix", "1) ACGTAC 2.00 1\n1) ACGTACGT 2.00 2\n");
    makeexecutable(dir, "mokaruTFBS.out", "#!/bin/sh\necho run >> calls.log\n");
    std::filesystem::remove(dir.file(r.full));
    std::filesystem::create_symlink("/dev/full", dir.file(r.full));
    auto result = testsupport::run(testsupport::program(r.program), r.args, dir.path());
    EXPECT_EQ(result.status, 1) << r.program << " " << r.full << "\n" << result.err;
    EXPECT_NE(result.err.find("\nCannot write file " + r.full + ": No space left on device\n"),
              std::string::npos)
        << r.program << "\n" << result.err;
    EXPECT_EQ(result.err.find(r.absent), std::string::npos) << r.program << "\n" << result.err;
    EXPECT_FALSE(dir.exists("calls.log")) << "the launcher went on after a failed write";
  }
}

TEST(WriteFailures, FreqmakerLeavesNoCutFileAndKeepsTheOldOne) {
  tempdir dir;
  dir.write("in.fa", ">a\nACGTACGTACGT\n");
  dir.write("FreqFiles/ZZ.8.freq", "old\n");
  std::filesystem::create_symlink("/dev/full", dir.file("FreqFiles/ZZ.8.freq.part"));
  auto r = testsupport::run(testsupport::program("freqmaker.out"), {"ZZ", "in.fa"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("FreqFiles/ZZ.8.freq.part: No space left on device"), std::string::npos)
      << r.err;
  EXPECT_EQ(dir.read("FreqFiles/ZZ.8.freq"), "old\n");
  EXPECT_FALSE(dir.exists("FreqFiles/ZZ.6.freq"));
  EXPECT_FALSE(std::filesystem::is_symlink(dir.file("FreqFiles/ZZ.8.freq.part")));
}

TEST(EndlessInput, ALineThatNeverEndsEndsWithAMessageNotAnAbort) {
  if (testsupport::addresssanitizer()) GTEST_SKIP() << "a memory limit cannot apply under ASan";
  struct row {
    std::string program;
    std::vector<std::string> args;
  };
  const row rows[] = {
      {"mokaruTFBS.out", {"-f", "/dev/zero", "-O", "XX", "-W", "6", "-e", "1", "-R", "50"}},
      {"adviser.out", {"/dev/zero"}},
      {"locator.out", {"/dev/zero", "ACGTAC", "1"}},
      {"freqmaker.out", {"ZZ", "/dev/zero"}},
  };
  for (const row& r : rows) {
    tempdir dir;
    testsupport::writefreqfiles(dir, "XX", one, one);
    auto result = testsupport::run(testsupport::program(r.program), r.args, dir.path(), "",
                                   768ull << 20);
    EXPECT_EQ(result.status, 1) << r.program << "\n" << result.err;
    EXPECT_NE(result.err.find("Out of memory"), std::string::npos) << r.program << result.err;
  }
}

TEST(NulBytes, FreqmakerReadsTheLineWholeAndBreaksWindowsAtTheNul) {
  tempdir dir;
  // ACGTAC, then a NUL, then GTACGTAC on the same line; then a record of
  // eight letters: 8-mers GTACGTAC and ACGTACGT, 6-mers 1 + 3 + 3.
  dir.write("in.fa", std::string(">s\nACGTAC\0GTACGTAC\n>t\nACGTACGT\n", 30));
  auto r = testsupport::run(testsupport::program("freqmaker.out"), {"ZZ", "in.fa"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("2 records read, 0 duplicates skipped; 2 8-mer and 7 6-mer windows"),
            std::string::npos)
      << r.err;
}

TEST(ReplacedInput, TheLoadingPassMustFindWhatTheCountingPassCounted) {
  tempdir dir;
  dir.write("counted.fa", ">a\nACGT\n>b\nACGT\n>c\nACGT\n");
  dir.write("fewer.fa", ">a\nACGT\n");
  dir.write("longer.fa", ">a\nACGT\n>b\nACGTACGT\n>c\nACGT\n");
  for (const char* replaced : {"fewer.fa", "longer.fa"}) {
    finder::seqstore store;
    std::FILE* err = std::tmpfile();
    mokaru::inputfile first(dir.file("counted.fa"));
    const int status = finder::readfasta(first, dir.file(replaced), 0, store, err);
    const std::string message = testsupport::capture(err);
    if (std::string(replaced) == "fewer.fa") {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(message, "\nInput file " + dir.file(replaced) + " changed while it was read\n");
    }
    // The adviser's reader also compares the lengths.
    adviser::seqstore astore;
    err = std::tmpfile();
    ASSERT_EQ(adviser::measureseqs(dir.file("counted.fa"), astore, err), adviser::proceed);
    EXPECT_EQ(adviser::loadseqs(dir.file(replaced), astore, err), 1) << replaced;
    EXPECT_EQ(testsupport::capture(err), "\nInput file " + dir.file(replaced) + " changed while it was read\n");
  }
}

TEST(ConcurrentAnalyses, ASecondAnalysisOfTheSameInputIsRefused) {
  tempdir dir;
  testsupport::writefreqfiles(dir, "XX", one, one);
  dir.write("in.fa", fasta);
  dir.write("in.fa.mix", "1) ACGTAC 2.00 1\n");
  for (const char* name : {"mokaruTFBS.out", "adviser.out"})
    makeexecutable(dir, name, "#!/bin/sh\necho run >> calls.log\n");
  const int held = open(dir.file("in.fa.mix").c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);  // the first analysis
  auto r = testsupport::run(testsupport::program("mokarulauncher.out"), {"in.fa", "XX", "small"},
                            dir.path(), "mokarulauncher.out");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "\nAnother analysis of in.fa is running (its motif list in.fa.mix is in use)\n");
  EXPECT_EQ(dir.read("in.fa.mix"), "1) ACGTAC 2.00 1\n");
  EXPECT_FALSE(dir.exists("in.fa.html"));
  EXPECT_FALSE(dir.exists("calls.log"));
  close(held);  // once it is over, the next one runs
  r = testsupport::run(testsupport::program("mokarulauncher.out"), {"in.fa", "XX", "small"},
                       dir.path(), "mokarulauncher.out");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.read("calls.log"), "run\nrun\nrun\n");
}

TEST(MotifListNumbers, OutOfRangeOrNonFiniteValuesSkipTheLine) {
  tempdir dir;
  dir.write("in.fa.mix",
            "2147483648) AAAAAA 1.00 1\n-2147483649) AAAAAA 1.00 1\n1) AAAAAA 1e400 1\n"
            "1) AAAAAA nan 1\n1) AAAAAA -inf 1\n1) AAAAAA 1.00 99999999999\n"
            "2147483647) CCCCCC 1.50 1\n");
  adviser::motiflists lists;
  std::FILE* err = std::tmpfile();
  ASSERT_EQ(adviser::readmotiflist(dir.file("in.fa.mix"), lists, err), adviser::proceed);
  const std::string message = testsupport::capture(err);
  for (int line = 1; line <= 6; ++line)
    EXPECT_NE(message.find("\nSkipping line " + std::to_string(line) + " of " +
                           dir.file("in.fa.mix") + ": not a motif line\n"),
              std::string::npos)
        << line << message;
  EXPECT_EQ(message.find("line 7"), std::string::npos);
  ASSERT_EQ(lists.count[0], 1);
  EXPECT_EQ(lists.head[0].next->oligo, "CCCCCC");
  EXPECT_EQ(lists.head[0].next->rank, 2147483647);
}

}  // namespace
