// The progress line: its text, and that it appears only when standard error
// is a terminal (through `script`, which gives the program a pseudo-terminal).
#include <gtest/gtest.h>

#include <filesystem>

#include "progress.h"
#include "testsupport.h"

using testsupport::tempdir;

namespace {

// Checks the progress text first as a pure function of label, work done, total and seconds, then
// in real runs of the programs. The real runs share one temporary directory holding uniform
// frequency files, the input and copies of the programs. The same search runs with and without a
// terminal, and its captured output is scanned for the line.
long long one(int) { return 1; }

TEST(Progress, TheLineGivesShareElapsedAndTimeLeft) {
  EXPECT_EQ(finder::progressline("W 8, e 2", 0, 100, 0), "W 8, e 2: 0% of candidates, 0:00 elapsed");
  // Time left scales elapsed time by remaining over finished work: 30 * 75 / 25 = 90 seconds, or
  // 1:30.
  EXPECT_EQ(finder::progressline("W 8, e 2", 25, 100, 30), "W 8, e 2: 25% of candidates, 0:30 elapsed, about 1:30 left");
  // The share is cut, not rounded, so 99.9 shows as 99%.
  EXPECT_EQ(finder::progressline("run 4 of 4, W 12, e 4", 99.9, 100, 4000),
            "run 4 of 4, W 12, e 4: 99% of candidates, 1:06:40 elapsed, about 0:04 left");
  // A total of zero counts as complete and gives no time left.
  EXPECT_EQ(finder::progressline("x", 7, 0, 1), "x: 100% of candidates, 0:01 elapsed");
}

TEST(Progress, ShownOnATerminalOnlyAndNamingTheLaunchersRun) {
  if (!std::filesystem::exists("/usr/bin/script")) GTEST_SKIP() << "no script(1) to make a terminal";
  tempdir dir;
  testsupport::writefreqfiles(dir, "XX", one, one);
  std::string fasta;
  for (int i = 0; i < 6; ++i) fasta += ">s" + std::to_string(i) + "\nACGTACGTTTGCAGGATCCAAGT\n";
  dir.write("in.fa", fasta);
  for (const char* name : {"mokaruTFBS.out", "adviser.out", "mokarulauncher.out"})
    std::filesystem::copy_file(testsupport::program(name), dir.file(name));
  for (const char* threads : {"1", "2"}) {
    // The command's standard error reaches the pseudo-terminal, so the progress line arrives in
    // script's standard output.
    auto tty = testsupport::run("/usr/bin/script",
                                {"-qec", std::string("env MOKARU_THREADS=") + threads +
                                             " ./mokaruTFBS.out -f in.fa -O XX -W 6 -e 1 -R 50",
                                 "/dev/null"},
                                dir.path());
    // The carriage return directly before W shows that a direct run carries no "run n of m" label.
    EXPECT_NE(tty.out.find("\rW 6, e 1: "), std::string::npos) << tty.out;
    EXPECT_NE(tty.out.find("% of candidates"), std::string::npos);
    EXPECT_EQ(dir.read("in.fa.mok").find("% of candidates"), std::string::npos);
    auto plain = testsupport::run(testsupport::program("mokaruTFBS.out"),
                                  {"-f", "in.fa", "-O", "XX", "-W", "6", "-e", "1", "-R", "50"}, dir.path());
    EXPECT_EQ(plain.err.find("% of candidates"), std::string::npos);
  }
  auto launcher = testsupport::run("/usr/bin/script", {"-qec", "./mokarulauncher.out in.fa XX small", "/dev/null"},
                                   dir.path());
  EXPECT_NE(launcher.out.find("run 2 of 2, W 8, e 2: "), std::string::npos) << launcher.out;
}

}  // namespace
