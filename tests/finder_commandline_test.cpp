// The motif finder's command line and input checks, run through the built
// program: every message with its exit status, and no report file touched.
#include <gtest/gtest.h>

#include "testsupport.h"

using testsupport::tempdir;

namespace {

// Compared with the program's standard error as one exact string, so a changed word, space or line
// break in the printed usage has to be made here too.
const std::string usagetext =
    "\nUsage : mokaruTFBS.out -f inputfilename -O speciescode -W motif_width -e error -R "
    "repeatspercentage <options>\n"
    "\nspeciescode: two-letter species code (e.g. HS, MM, RN, SC, and so on)\n"
    "-W : motif length\n"
    "-e : number of mutations allowed\n"
    "-R : sequences percentage on which motif has to appear\n"
    "\noptions (not required):\n"
    "-S: process both strands of input sequences (default: single strand)\n"
    "-M: multiple motif occurrences in each sequence (default: expect zero or one occurrences per "
    "sequence)\n"
    "-T <number>: report top <number> motifs\n"
    "-V: verbose mode\n";
// What an unknown word gets: one extra line, then the whole usage. It is built from usagetext
// while the globals are initialised, which happens in order of definition, so it has to stay below
// it.
const std::string wrong = "\nSomething wrong with the commandline\n" + usagetext;

// The same count of 1 for any index, handed over twice to writefreqfiles. The values hardly matter
// here, since the tests look at messages, exit status and the presence of reports, never at
// scores.
long long one(int) { return 1; }

// One run that has to fail: the words after the program name, and the outcome expected of it.
struct failurecase {
  std::vector<std::string> args;
  // All of standard error, not a part of it. With -V the progress line therefore belongs to it, as
  // in "\nComputing frequencies...\n\nUndefined organism (must add -O)\n".
  std::string message;
  int status;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// failurecase; otherwise a failing case would be shown as raw bytes. The brackets keep word
// borders and blanks visible: the value " -1" prints as [ -1].
void PrintTo(const failurecase& c, std::ostream* os) {
  *os << "mokaruTFBS.out";
  for (const std::string& a : c.args) *os << " [" << a << "]";
}

class FinderFailures : public ::testing::TestWithParam<failurecase> {};

TEST_P(FinderFailures, WritesItsMessageAndLeavesNoReport) {
  tempdir dir;
  // The valid input, two sequences of ten letters. Cases that use it fail on their options, not on
  // its content.
  dir.write("in.fa", ">s1\nACGTACGTAC\n>s2\nACGTACGTTT\n");
  // Letters before the first header line. This and the file of blank lines below are both expected
  // to give the FASTA message, and only when every option is good.
  dir.write("bad.fa", "ACGT\n>s1\nACGT\n");
  dir.write("empty.fa", "\n\n  \n");
  // Tables for the species code XX, so that cases with -O XX get past the organism check and reach
  // the later ones on -R and on the input.
  testsupport::writefreqfiles(dir, "XX", one, one);
  const failurecase& c = GetParam();
  auto r = testsupport::run(testsupport::program("mokaruTFBS.out"), c.args, dir.path(),
                            "mokaruTFBS.out");
  EXPECT_EQ(r.err, c.message);
  EXPECT_EQ(r.status, c.status);
  // Even the usage text goes to standard error, so standard output stays empty in every case.
  EXPECT_EQ(r.out, "");
  // Report names are the input name plus a suffix. A report opened before the checks are through
  // would be left behind and show up here.
  for (const char* name : {"in.fa.mok", "in.fa.html", "in.fa.mix", "bad.fa.mok"})
    EXPECT_FALSE(dir.exists(name)) << name;
}

// Two words still give the bare usage, while three are parsed; hence -S -S -f reaches the filename
// message, which -f alone would not. Each case expects just the first fault met: option values are
// checked word by word, then the phase 2 checks, then species code, -R and input format. A value
// that is no number reads as 0, so -R x is reported as -R 0.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, FinderFailures,
    ::testing::Values(
        // Too few words: the usage text alone.
        failurecase{{}, usagetext, 1}, failurecase{{"-f", "in.fa"}, usagetext, 1},
        // Phase 2 checks, in their order.
        failurecase{{"-f", "in.fa", "-S"}, "\nMissing error number -e\n", 1},
        failurecase{{"-W", "6", "-S"}, "\nMissing error number -e\n", 1},
        failurecase{{"-e", "1", "-W", "6"}, "\nMissing input filename\n", 1},
        failurecase{{"-e", "1", "-f", "nope.fa", "-W", "6"}, "\nNo such file : nope.fa\n", 1},
        failurecase{{"-e", "1", "-f", "in.fa", "-S"}, "\nIllegal motif length\n", 1},
        failurecase{{"-e", "5", "-f", "in.fa", "-W", "12"},
                    "\nIllegal combination of length 12 and mismatches 5\n", 1},
        failurecase{{"-e", "2", "-f", "in.fa", "-W", "6"},
                    "\nIllegal combination of length 6 and mismatches 2\n", 1},
        failurecase{{"-e", "4", "-f", "in.fa", "-W", "8"},
                    "\nIllegal combination of length 8 and mismatches 4\n", 1},
        // Option values.
        failurecase{{"-S", "-S", "-f"}, "\nDid not understand filename\n", 1},
        failurecase{{"-f", "in.fa", "-O"}, "\nProblem in organism definition\n", 1},
        failurecase{{"-O", "-x", "-f", "in.fa"}, "\nProblem in organism definition\n", 1},
        failurecase{{"-f", "in.fa", "-W"}, "\nProblem in motif length definition\n", 1},
        failurecase{{"-f", "in.fa", "-W", "-6"}, "\nProblem in motif length definition\n", 1},
        failurecase{{"-f", "in.fa", "-W", "7"},
                    "\nAccepted motif lengths are even values between 6 and 12\n", 1},
        failurecase{{"-f", "in.fa", "-W", "x"},
                    "\nAccepted motif lengths are even values between 6 and 12\n", 1},
        failurecase{{"-f", "in.fa", "-e"}, "\nError in defining mismatch number\n", 1},
        failurecase{{"-f", "in.fa", "-e", "-1"}, "\nError in defining mismatch number\n", 1},
        failurecase{{"-f", "in.fa", "-e", " -1"}, "\nError in defining mismatch number\n", 1},
        failurecase{{"-f", "in.fa", "-R"}, "\nError in defining repeat percentage -R\n", 1},
        failurecase{{"-f", "in.fa", "-R", "0"}, "\nError in defining repeat percentage -R 0\n", 1},
        failurecase{{"-f", "in.fa", "-R", "101"}, "\nError in defining repeat percentage -R 101\n",
                    1},
        failurecase{{"-f", "in.fa", "-R", "x"}, "\nError in defining repeat percentage -R 0\n", 1},
        failurecase{{"-f", "in.fa", "-T"}, "\nProblem in number of reported motifs definition\n", 1},
        failurecase{{"-f", "in.fa", "-T", "-3"}, "\nProblem in number of reported motifs definition\n",
                    1},
        // Unknown words, including -N's would-be value and look-alikes of -f.
        failurecase{{"-f", "in.fa", "-w", "6"}, wrong, 1},
        failurecase{{"-f", "in.fa", "-N", "5"}, wrong, 1},
        failurecase{{"-f", "in.fa", "-fasta"}, wrong, 1},
        failurecase{{"x", "-f", "in.fa"}, wrong, 1},
        // The first faulty word is the only one reported, before any phase 2 check.
        failurecase{{"-f", "in.fa", "-W", "7", "-e", "-1"},
                    "\nAccepted motif lengths are even values between 6 and 12\n", 1},
        failurecase{{"-f", "nope.fa", "-x"}, wrong, 1},
        // Later phases: species code, input, -R.
        failurecase{{"-f", "in.fa", "-e", "1", "-W", "6", "-R", "50"},
                    "\nUndefined organism (must add -O)\n", 1},
        failurecase{{"-V", "-f", "in.fa", "-e", "1", "-W", "6", "-R", "50"},
                    "\nComputing frequencies...\n\nUndefined organism (must add -O)\n", 1},
        failurecase{{"-f", "in.fa", "-e", "1", "-W", "6", "-O", "XX"},
                    "\nUndefined repeat percentage -R\n", 1},
        failurecase{{"-f", "bad.fa", "-e", "1", "-W", "6", "-O", "XX", "-R", "50"},
                    "\nInput file not in FASTA format\nExiting program\n", 1},
        failurecase{{"-f", "empty.fa", "-e", "1", "-W", "6", "-O", "XX", "-R", "50"},
                    "\nInput file not in FASTA format\nExiting program\n", 1}));

// Tests both sides of the limit, 5000 and 5001 sequences, with the same options, so that only the
// count can decide the outcome.
TEST(FinderLimits, AcceptsFiveThousandSequencesAndRefusesMore) {
  tempdir dir;
  testsupport::writefreqfiles(dir, "XX", one, one);
  std::string fasta;
  // All headers are alike, so the limit has to count records and not distinct names. Each sequence
  // is six letters, just long enough for one window of -W 6.
  for (int i = 0; i < 5000; ++i) fasta += ">s\nACGTAC\n";
  dir.write("max.fa", fasta);
  // One record more than max.fa, 5001 in all, the smallest input to be refused.
  dir.write("over.fa", fasta + ">last\nACGTAC\n");
  auto over = testsupport::run(testsupport::program("mokaruTFBS.out"),
                               {"-f", "over.fa", "-e", "0", "-W", "6", "-O", "XX", "-R", "50"},
                               dir.path());
  EXPECT_EQ(over.err, "\nSorry! At most 5000 sequences can be input!\n");
  EXPECT_EQ(over.status, 1);
  // The refusal has to come before the report is created.
  EXPECT_FALSE(dir.exists("over.fa.mok"));
  auto max = testsupport::run(testsupport::program("mokaruTFBS.out"),
                              {"-f", "max.fa", "-e", "0", "-W", "6", "-O", "XX", "-R", "50"},
                              dir.path());
  EXPECT_EQ(max.status, 0) << max.err;
  // Also shows that .mok is the name a finished run writes, without which the absence of
  // over.fa.mok above would prove nothing.
  EXPECT_TRUE(dir.exists("max.fa.mok"));
}

}  // namespace
