// The background-file builder: counts on small hand-checked inputs, its
// refusals, the round trip through the motif finder's reader, and the shipped
// files rebuilt from their sources.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "freqtables.h"
#include "testsupport.h"

using testsupport::tempdir;

namespace {

// The counts of a written frequency file, with its oligos in file order.
struct freqfile {
  // The map below sorts its keys and keeps one entry per key, so only this vector shows the order
  // of the lines in the file, and its size counts lines, including any repeated oligo.
  std::vector<std::string> oligos;
  std::map<std::string, long long> counts;
};

// Takes pairs of word and number until one cannot be read. An empty text gives an empty result,
// and a malformed line ends the reading there, so the callers' size checks also catch a file that
// is cut or garbled.
freqfile parse(const std::string& text) {
  freqfile f;
  std::istringstream in(text);
  std::string oligo;
  long long count;
  while (in >> oligo >> count) {
    f.oligos.push_back(oligo);
    f.counts[oligo] = count;
  }
  return f;
}

// The temporary directory is the working directory, so relative names in args, and the default
// FreqFiles folder, resolve inside it and no test touches another's output.
testsupport::runresult freqmaker(const tempdir& dir, const std::vector<std::string>& args) {
  return testsupport::run(testsupport::program("freqmaker.out"), args, dir.path(), "freqmaker.out");
}

// r1 joins to acgtACGT N ACGTACGT (a window across the line break, lower case,
// an N breaking the run); r2 and its duplicate r4 hold ACGTACGTAC; r3 is too
// short for an 8-mer.
const std::string sample =
    ">r1\nacgtAC\nGTNACGTACGT\n\n>r2\nACGTACGTAC\n>r3\nACGTAC\n>r4\nACGTACGTAC\n";

// The window totals in the message follow from the sample. 8-mers: 1 + 1 in the two runs of r1, 3
// each in r2 and r4, none in r3, which makes 8. 6-mers: 3 + 3, then 5, 1 and 5, which makes 17.
TEST(Freqmaker, CountsEveryWindowOfLettersPlusThePseudocount) {
  tempdir dir;
  dir.write("in.fa", sample);
  // The code is given in lower case on purpose: the message and the file names must carry SC.
  auto r = freqmaker(dir, {"sc", "in.fa"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "freqmaker: species SC: 4 records read, 0 duplicates skipped; 8 8-mer and 17 6-mer "
            "windows counted on the strand as given; pseudocount 1 added to every oligo\n"
            "freqmaker: wrote FreqFiles/SC.8.freq and FreqFiles/SC.6.freq\n");
  freqfile eight = parse(dir.read("FreqFiles/SC.8.freq"));
  freqfile six = parse(dir.read("FreqFiles/SC.6.freq"));
  // All 4^8 and 4^6 oligos must be listed, also those that occur in no window.
  ASSERT_EQ(eight.oligos.size(), 65536u);
  ASSERT_EQ(six.oligos.size(), 4096u);
  EXPECT_EQ(eight.oligos.front(), "AAAAAAAA");
  // The order is that of base-4 numbers with A, C, G, T as digits 0 to 3 and the last letter
  // changing fastest. Index 1 therefore ends in C, and index 4, written 10 in base 4, ends in CA.
  EXPECT_EQ(eight.oligos[1], "AAAAAAAC");
  EXPECT_EQ(eight.oligos[4], "AAAAAACA");
  EXPECT_EQ(eight.oligos.back(), "TTTTTTTT");
  EXPECT_EQ(eight.counts["ACGTACGT"], 5);  // 2 in r1, 1 each in r2 and r4, plus 1
  // Once each in r2 and r4, plus 1; the runs of r1 have eight letters and hold only ACGTACGT.
  EXPECT_EQ(eight.counts["CGTACGTA"], 3);
  EXPECT_EQ(eight.counts["GTACGTAC"], 3);
  EXPECT_EQ(eight.counts["AAAAAAAA"], 1);
  EXPECT_EQ(six.counts["ACGTAC"], 8);  // 2 + 2 + 1 + 2, plus 1
  // Once in each run of r1 and once each in r2 and r4, plus 1.
  EXPECT_EQ(six.counts["CGTACG"], 5);
  EXPECT_EQ(six.counts["TACGTA"], 3);
  EXPECT_EQ(six.counts["TTTTTT"], 1);
  long long total = 0;
  for (auto& [oligo, count] : eight.counts) total += count;
  // One pseudocount for every oligo plus the 8 windows. The sum would also show a window credited
  // to an oligo that is not checked above.
  EXPECT_EQ(total, 65536 + 8);
}

// Dropping r4 as a duplicate of r2 takes away its 3 8-mers and 5 6-mers, so 8 and 17 become 5 and
// 12.
TEST(Freqmaker, OptionsForDuplicatesStrandsPseudocountAndDirectory) {
  tempdir dir;
  dir.write("in.fa", sample);
  // The folder out/bg does not exist yet, and neither does its parent; the program has to make
  // both.
  auto u = freqmaker(dir, {"-u", "-p", "3", "-o", "out/bg", "XX", "in.fa"});
  ASSERT_EQ(u.status, 0) << u.err;
  EXPECT_NE(u.err.find("4 records read, 1 duplicates skipped; 5 8-mer and 12 6-mer windows"),
            std::string::npos)
      << u.err;
  EXPECT_NE(u.err.find("pseudocount 3 added"), std::string::npos);
  freqfile eight = parse(dir.read("out/bg/XX.8.freq"));
  EXPECT_EQ(eight.counts["ACGTACGT"], 6);  // 3 windows plus 3
  EXPECT_EQ(eight.counts["CGTACGTA"], 4);
  // An oligo without a window holds the pseudocount alone.
  EXPECT_EQ(eight.counts["CCCCCCCC"], 3);

  // Eight A and a C give 2 8-mers and 4 6-mers on the given strand; counting the reverse
  // complement as well doubles them to 4 and 8.
  dir.write("a.fa", ">x\nAAAAAAAAC\n");
  auto b = freqmaker(dir, {"--both-strands", "YY", "a.fa"});
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_NE(b.err.find("4 8-mer and 8 6-mer windows counted on both strands"), std::string::npos)
      << b.err;
  // No -o this time, so the files are in the default folder.
  eight = parse(dir.read("FreqFiles/YY.8.freq"));
  freqfile six = parse(dir.read("FreqFiles/YY.6.freq"));
  EXPECT_EQ(eight.counts["AAAAAAAA"], 2);
  EXPECT_EQ(eight.counts["AAAAAAAC"], 2);
  EXPECT_EQ(eight.counts["TTTTTTTT"], 2);
  EXPECT_EQ(eight.counts["GTTTTTTT"], 2);  // reverse complement of AAAAAAAC
  // AAAAAA starts at three places in the eight A, plus 1; TTTTTT gets the same three from the
  // other strand.
  EXPECT_EQ(six.counts["AAAAAA"], 4);
  EXPECT_EQ(six.counts["TTTTTT"], 4);
  EXPECT_EQ(six.counts["GTTTTT"], 2);
}

// Both runs see the same records in the same order, once plain and once with the first file
// packed, so the outputs must agree byte for byte. Naming plain.fa twice also shows that each
// input adds to one common count.
TEST(Freqmaker, ReadsGzipAndSeveralFiles) {
  tempdir dir;
  dir.write("plain.fa", sample);
  dir.write("packed.fa.gz", testsupport::gzipped(sample));
  auto plain = freqmaker(dir, {"P", "plain.fa", "plain.fa"});
  auto packed = freqmaker(dir, {"Q", "packed.fa.gz", "plain.fa"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_EQ(dir.read("FreqFiles/P.8.freq"), dir.read("FreqFiles/Q.8.freq"));
  EXPECT_EQ(dir.read("FreqFiles/P.6.freq"), dir.read("FreqFiles/Q.6.freq"));
  EXPECT_NE(packed.err.find("8 records read"), std::string::npos);
}

// The rows share one directory and each expects its whole error text, so an additional line of
// output fails the row as well.
TEST(Freqmaker, RefusesWhatCannotMakeABackground) {
  tempdir dir;
  dir.write("in.fa", sample);
  // A header does follow, but only after a line of letters: the first line decides.
  dir.write("text.fa", "ACGTACGT\n>late\nACGT\n");
  dir.write("blank.fa", "\n\n");
  // Twelve characters, but the N letters leave runs of only four, too short for an 8-mer.
  dir.write("short.fa", ">a\nACGTNACGTNNN\n");
  // Holds exactly one window, AAAAAAAA, which together with the largest permitted pseudocount
  // passes the limit by one: 2147483647 + 1.
  dir.write("a.fa", ">a\nAAAAAAAA\n");
  struct row {
    std::vector<std::string> args;
    std::string message;
  };
  const row rows[] = {
      {{"SC", "missing.fa"}, "freqmaker: cannot read input file missing.fa: No such file or directory\n"},
      {{"SC", "text.fa"}, "freqmaker: text.fa is not a FASTA file: its first line is not a header line\n"},
      {{"SC", "blank.fa"}, "freqmaker: blank.fa is not a FASTA file: it holds no header line\n"},
      {{"../SC", "in.fa"},
       "freqmaker: the species code \"../SC\" is not a plain name (letters, digits, '_' and '-' only)\n"},
      {{"S/C", "in.fa"},
       "freqmaker: the species code \"S/C\" is not a plain name (letters, digits, '_' and '-' only)\n"},
      {{"SC", "short.fa"},
       "freqmaker: no countable window: the input holds no run of 8 letters A, C, G, T\n"},
      {{"-p", "2147483647", "SC", "a.fa"},
       "freqmaker: the count of AAAAAAAA would be 2147483648, more than the format's largest "
       "count 2147483647\n"},
      {{"-p", "0", "SC", "in.fa"},
       "freqmaker: the pseudocount must be a whole number from 1 to 2147483647, not 0\n"},
      {{"-p", "x", "SC", "in.fa"},
       "freqmaker: the pseudocount must be a whole number from 1 to 2147483647, not x\n"},
  };
  for (const row& r : rows) {
    auto result = freqmaker(dir, r.args);
    EXPECT_EQ(result.status, 1) << r.args[0];
    EXPECT_EQ(result.err, r.message);
  }
  // Must stay ahead of any run that succeeds in this directory. It shows that the refusals, even
  // the late one over a count that is too large, come before the output folder is made.
  EXPECT_FALSE(std::filesystem::exists(dir.file("FreqFiles")));
  auto none = freqmaker(dir, {"SC"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("Usage: freqmaker [options]"), std::string::npos);
  // Help that was asked for goes to standard output with status 0, whereas the usage shown for
  // missing arguments goes to standard error with status 1.
  auto help = freqmaker(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--unique"), std::string::npos);
}

// The loader's arrays have no oligo names, so the test relies on index i standing for line i of
// the file. The divisor includes the pseudocounts: 65536 + 8 for the 8-mers and 4096 + 17 for the
// 6-mers, so ACGTAC becomes 8 / 4113.
TEST(Freqmaker, TheMotifFinderLoadsTheCountsOverTheirTotal) {
  tempdir dir;
  dir.write("in.fa", sample);
  ASSERT_EQ(freqmaker(dir, {"rt", "in.fa"}).status, 0);
  finder::runsettings s;
  // Stays in lower case although the files are named RT, so the loader has to find them by the
  // same rule as the builder.
  s.organism = "rt";
  s.winlen = 8;
  finder::freqtables t;
  ASSERT_EQ(finder::readfreqs(s, t, stderr, dir.path() + "/FreqFiles/"), finder::proceed);
  freqfile eight = parse(dir.read("FreqFiles/RT.8.freq"));
  freqfile six = parse(dir.read("FreqFiles/RT.6.freq"));
  long long total8 = 0, total6 = 0;
  for (auto& [o, c] : eight.counts) total8 += c;
  for (auto& [o, c] : six.counts) total6 += c;
  // The comparison of doubles is exact. It holds as long as the loader makes the same single
  // division of count by total; multiplying by a reciprocal could differ in the last bit.
  for (std::size_t i = 0; i < eight.oligos.size(); ++i)
    ASSERT_EQ(t.eightmers[i], static_cast<double>(eight.counts[eight.oligos[i]]) / total8) << i;
  for (std::size_t i = 0; i < six.oligos.size(); ++i)
    ASSERT_EQ(t.sixmers[i], static_cast<double>(six.counts[six.oligos[i]]) / total6) << i;
}

// The shipped files are rebuilt from their sources when those are at hand.
TEST(Freqmaker, RebuildsTheShippedBackgroundsByteForByte) {
  const std::string data = MOKARU_SHARED_DATA;
  struct species {
    std::string code, source;
  };
  for (const species& sp : {species{"EC", "/background/EC/Ecoli_K12_MG1655_up400_noorf.fa.gz"},
                            species{"SC", "/background/SC/Scerevisiae_R64_up800_noorf.fa.gz"}}) {
    // The skip leaves the whole test, not just this round of the loop, so a missing EC source also
    // leaves SC unchecked.
    if (!std::filesystem::exists(data + sp.source)) GTEST_SKIP() << "source data not present";
    tempdir dir;
    auto r = freqmaker(dir, {sp.code, data + sp.source});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* length : {".8.freq", ".6.freq"}) {
      std::ifstream shipped(std::string(MOKARU_SOURCE_DIR) + "/FreqFiles/" + sp.code + length,
                            std::ios::binary);
      std::ostringstream text;
      text << shipped.rdbuf();
      // A plain comparison keeps a mismatch from printing tens of thousands of lines. A shipped
      // file that cannot be opened gives an empty text and so fails here too.
      EXPECT_TRUE(text.str() == dir.read("FreqFiles/" + sp.code + length)) << sp.code << length;
    }
  }
}

TEST(WriteFailures, FreqmakerLeavesNoCutFileAndKeepsTheOldOne) {
  tempdir dir;
  dir.write("in.fa", ">a\nACGTACGTACGT\n");
  // An earlier result under the final name, which a failed write has to leave as it was.
  dir.write("FreqFiles/ZZ.8.freq", "old\n");
  auto r = testsupport::runlimited(4, testsupport::program("freqmaker.out"), {"ZZ", "in.fa"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Cannot write file FreqFiles/ZZ.8.freq: File too large"), std::string::npos)
      << r.err;
  EXPECT_EQ(dir.read("FreqFiles/ZZ.8.freq"), "old\n");
  // The 8-mer file fails first, and the run must then end without putting a 6-mer file beside the
  // old 8-mer counts, where the two would not match.
  EXPECT_FALSE(dir.exists("FreqFiles/ZZ.6.freq"));
  // No hidden file, such as a half-written one under a temporary name, may remain in the folder.
  EXPECT_TRUE(testsupport::namesstarting(dir.file("FreqFiles"), ".").empty());
}

TEST(NulBytes, FreqmakerReadsTheLineWholeAndBreaksWindowsAtTheNul) {
  tempdir dir;
  // ACGTAC, then a NUL, then GTACGTAC on the same line; then a record of
  // eight letters: 8-mers GTACGTAC and ACGTACGT, 6-mers 1 + 3 + 3.
  dir.write("in.fa", std::string(">s\nACGTAC\0GTACGTAC\n>t\nACGTACGT\n", 30));
  // The explicit length of 30 keeps the NUL, where a plain literal would end, and stops at the
  // last letter, so the file also lacks a final newline. A reader that cut the line at the NUL
  // would find 1 8-mer and 4 6-mers; one that dropped the NUL would find 8 8-mers.
  auto r = testsupport::run(testsupport::program("freqmaker.out"), {"ZZ", "in.fa"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("2 records read, 0 duplicates skipped; 2 8-mer and 7 6-mer windows"),
            std::string::npos)
      << r.err;
}

}  // namespace
