// The advised motifs as files other tools read: the statistics behind them
// against straightforward references, and whole analyses of the shipped
// yeast regulons read back with Biopython.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "dinucshuffle.h"
#include "occscan.h"
#include "exportformats.h"
#include "formatchecks.h"
#include "knownfactors.h"
#include "matrixfiles.h"
#include "significance.h"
#include "familyfixture.h"
#include "testsupport.h"

using testsupport::tempdir;

namespace {

// The reference: the hypergeometric upper tail by exact binomial
// coefficients in long double.
long double choose(int n, int k) {
  // A table that the margins cannot give adds nothing, so the callers may sum over x without
  // checking that n1 - x still fits into the N - K sequences without a hit.
  if (k < 0 || k > n) return 0;
  long double c = 1;
  // Multiplying before dividing leaves a whole binomial coefficient after each step, C(n-k+i, i).
  // For choose(5, 2), c goes 1, then 1 * 4 / 1 = 4, then 4 * 5 / 2 = 10. Dividing first would
  // bring in fractions and their rounding.
  for (int i = 1; i <= k; ++i) c = c * (n - k + i) / i;
  return c;
}

// Each row is a 2x2 table: a of the n1 input sequences hold the motif, and c of the n2 control
// sequences. The expected p-value is the chance of a or more hits in the input when the total
// number of hits is held fixed.
TEST(Significance, FisherUpperTailMatchesExactCoefficients) {
  struct row {
    int a, n1, c, n2;
  };
  // Besides ordinary tables, the rows take in the corners: no hit in the input, a hit in each
  // input sequence, equal shares in both sets, sets of a single sequence, and no hit anywhere with
  // an empty input.
  const row rows[] = {{0, 10, 5, 200}, {10, 10, 5, 200}, {7, 11, 14, 220}, {3, 5, 3, 5},
                      {1, 1, 0, 1},    {20, 38, 30, 760}, {0, 0, 0, 3},    {5, 9, 90, 180}};
  for (const row& r : rows) {
    // N is the size of both sets together and K the hits in both. Row {7, 11, 14, 220} gives N =
    // 231 and K = 21, and the tail runs over x = 7 to 11. The upper end is the smaller of n1 and
    // K, since x can pass neither.
    const int N = r.n1 + r.n2, K = r.a + r.c;
    long double tail = 0;
    for (int x = r.a; x <= std::min(r.n1, K); ++x)
      tail += choose(K, x) * choose(N - K, r.n1 - x) / choose(N, r.n1);
    const double p = motifexport::fisherpvalue(r.a, r.n1, r.c, r.n2);
    // The reference is capped at 1 because the rounded sum of a whole distribution can end just
    // above it. The tolerance is relative for ordinary p-values, with 1e-15 added so that tiny
    // ones are not held to digits the reference lacks.
    EXPECT_NEAR(p, static_cast<double>(std::min<long double>(1, tail)), 1e-9 * std::max(1e-300, p) + 1e-15)
        << r.a << " " << r.n1 << " " << r.c << " " << r.n2;
  }
  // With no hit in the input the tail covers the whole distribution, so the result has to be
  // exactly 1 and not merely close to it.
  EXPECT_EQ(motifexport::fisherpvalue(0, 10, 5, 200), 1.0);
}

// The reference comes from Python, whose integers do not overflow. One short program prints one
// logarithm per row, and the C++ side reads them back in the same order.
TEST(Significance, TheLogFisherTailMatchesExactBigIntegersWhereDoublesUnderflow) {
  struct row {
    int a, n1, c, n2;
  };
  // The 300 of 300 against 0 of 6000 row has a p-value of 1 / C(6300, 300), far below the smallest
  // double, so only its logarithm can be compared. The small rows stay within range and check both
  // functions.
  const row rows[] = {{7, 11, 14, 220}, {20, 38, 30, 760}, {300, 300, 0, 6000}, {900, 1000, 40, 20000},
                      {2500, 5000, 10, 100000}, {3, 5, 3, 5}, {0, 10, 5, 200}};
  std::string program = "from math import comb, log10\n";
  for (const row& r : rows) {
    const int N = r.n1 + r.n2, K = r.a + r.c;
    // The two logarithms are subtracted instead of dividing the integers, because the quotient
    // would underflow to 0 as a float. The range ends at min(n1, K) + 1 since Python leaves out
    // the upper end, and that also keeps n1 - x from turning negative, which comb refuses.
    program += "print(repr(log10(sum(comb(" + std::to_string(K) + ", x) * comb(" + std::to_string(N - K) + ", " +
               std::to_string(r.n1) + " - x) for x in range(" + std::to_string(r.a) + ", " +
               std::to_string(std::min(r.n1, K) + 1) + ") if " + std::to_string(r.n1) + " - x <= " +
               std::to_string(N - K) + ")) - log10(comb(" + std::to_string(N) + ", " + std::to_string(r.n1) +
               "))))\n";
  }
  testsupport::tempdir dir;
  dir.write("exact.py", program);
  const auto exact = testsupport::run("/usr/bin/python3", {"exact.py"}, dir.path());
  ASSERT_EQ(exact.status, 0) << exact.err;
  std::istringstream lines(exact.out);
  // The printed lines carry no labels, so this loop must go through the rows in the order in which
  // the program was built.
  for (const row& r : rows) {
    double reference = 0;
    lines >> reference;
    // The reference is capped at 0, the logarithm of 1, since rounding can lift it slightly above.
    // The tolerance grows with the size of the logarithm: at -500 it is 5e-7.
    const double logp = motifexport::log10fisherpvalue(r.a, r.n1, r.c, r.n2);
    EXPECT_NEAR(logp, std::min(0.0, reference), 1e-9 * std::max(1.0, std::fabs(reference)))
        << r.a << " " << r.n1 << " " << r.c << " " << r.n2;
    const double p = motifexport::fisherpvalue(r.a, r.n1, r.c, r.n2);
    // Doubles lose digits below about 2.2e-308, so the logarithm of the plain p-value is a fair
    // reference only above this bound. Below it, the test asks just that the logarithm is under
    // -300.
    if (p > 1e-300) {
      EXPECT_NEAR(logp, std::log10(p), 1e-9 * std::max(1.0, std::fabs(logp)));
    } else {
      EXPECT_LT(logp, -300);  // where the double is 0 or subnormal, the log still tells
    }
  }
  // Written as mantissa and exponent where the double fails, as the double where it holds.
  EXPECT_EQ(motifexport::significance(0.0, -1144.49485), "3.20e-1145");
  // In the case above, -1144.49485 splits into the exponent -1145 and the fraction 0.50515, and
  // 10^0.50515 is 3.20. Here the double is usable, so it is printed directly.
  EXPECT_EQ(motifexport::significance(3.48e-7, std::log10(3.48e-7)), "3.48e-07");
  // The fraction gives a mantissa of 9.9999977, which rounds to 10 at two digits. It has to carry
  // into the exponent and give 1.0e-400, not 10.0e-401.
  EXPECT_EQ(motifexport::significance(0.0, -400.0000001, "%.2g", 2), "1.0e-400");
  // 10^-2.5 is 0.0031623, printed here with three significant digits.
  EXPECT_EQ(motifexport::logvalue(-2.5), "0.00316");
}

// Builds a store in memory from lower-case texts. With `both`, each stored text is twice as long
// as the sequence: the forward letters, then the reverse complement in upper case. "acg" becomes
// "acgCGT", while lens keeps 3, so readers must cut at lens to get the forward half.
oligoscan::seqstore storeof(const std::vector<std::string>& texts, bool both) {
  oligoscan::seqstore s;
  s.reversed = both;
  for (const std::string& t : texts) {
    std::string text = t;
    const int L = static_cast<int>(t.size());
    if (both)
      for (int j = L - 1; j >= 0; --j)
        text.push_back(t[j] == 'a' ? 'T' : t[j] == 'c' ? 'G' : t[j] == 'g' ? 'C' : t[j] == 't' ? 'A'
                                                                                      : static_cast<char>(std::toupper(t[j])));
    // totseq is still the number of sequences before this one, so the names start at >s1. It may
    // go up only after the name is made.
    s.name.push_back(">s" + std::to_string(s.totseq + 1));
    s.sequence.push_back(text);
    s.lens.push_back(L);
    ++s.totseq;
  }
  return s;
}

// Counts overlapping pairs, so "acac" gives ac twice and ca once. The bound is written i + 1 <
// size because size() - 1 would wrap around on an empty string.
std::map<std::string, int> dinucleotides(const std::string& s) {
  std::map<std::string, int> d;
  for (std::size_t i = 0; i + 1 < s.size(); ++i) ++d[s.substr(i, 2)];
  return d;
}

// Checks what a shuffle must leave alone: the length, the places of the n's, and the dinucleotides
// of each run between them. It does so for inputs stored with and without their reverse halves.
TEST(Significance, TheShuffledControlKeepsEachSequencesLettersPairsAndGaps) {
  for (bool both : {false, true}) {
    // The first text has two runs around a gap, the second is one run, and the third is too short
    // to be rearranged. Three inputs with 20 shuffles each make the 60 sequences expected below.
    const oligoscan::seqstore input = storeof({"acgtnnaacgttgca", "ttttgacgacgtcaa", "ac"}, both);
    const oligoscan::seqstore control = motifexport::shuffledcontrol(input, 20, 7);
    ASSERT_EQ(control.totseq, 60);
    for (int k = 0; k < control.totseq; ++k) {
      // The shuffles of one input stand next to each other, so k = 0 to 19 belong to input 0 and k
      // = 20 to 39 to input 1.
      const int i = k / 20;
      const int L = input.lens[i];
      ASSERT_EQ(control.lens[k], L);
      const std::string forward = control.sequence[k].substr(0, L);
      // For texts without a gap both searches return npos, so this also shows that the shuffle
      // brought in no gap.
      EXPECT_EQ(forward.find("nn"), input.sequence[i].find("nn"));
      // Each run between the n's keeps its dinucleotides.
      std::istringstream a(input.sequence[i].substr(0, L)), b(forward);
      // Cutting at each n turns "acgtnnaacgttgca" into "acgt", an empty piece and "aacgttgca". The
      // pieces pair up one to one because the gap was just found at the same place.
      std::string x, y;
      while (std::getline(a, x, 'n') && std::getline(b, y, 'n')) EXPECT_EQ(dinucleotides(x), dinucleotides(y));
      // The forward strand only: with both strands the scans make the other.
      EXPECT_EQ(control.sequence[k].size(), static_cast<std::size_t>(L));
      EXPECT_EQ(control.forwardonly, true);
    }
    // The seed alone has to fix the control, so a second call with the same arguments must repeat
    // it letter for letter.
    const oligoscan::seqstore again = motifexport::shuffledcontrol(input, 20, 7);
    EXPECT_EQ(again.sequence, control.sequence);
  }
}

// The shuffles one stream of draws gives, sequence after sequence, shuffle
// after shuffle, run after run.
std::vector<std::string> referencecontrol(const oligoscan::seqstore& input, int shuffles, std::uint64_t seed) {
  // A single generator serves the whole control, so the nesting of the loops fixes which draws
  // each run gets. Another order of sequences, shuffles or runs would give other texts from the
  // same seed.
  mokaru::randomsource random(seed);
  std::vector<std::string> out;
  for (int i = 0; i < input.totseq; ++i)
    for (int k = 0; k < shuffles; ++k) {
      // Each shuffle starts again from the input's own letters, not from the shuffle before it.
      // The cut at lens drops the reverse half that the store may hold.
      std::string text = input.sequence[i].substr(0, input.lens[i]);
      // Walks from run to run. In "acgtnnaac" the runs are 0 to 3 and 6 to 8; the letters between
      // them are stepped over one at a time and take no draw.
      for (std::size_t start = 0; start < text.size();) {
        if (std::string("acgt").find(text[start]) == std::string::npos) {
          ++start;
          continue;
        }
        std::size_t end = start;
        std::string run;
        // The run is handed over in upper case and the result is put back in lower case, the form
        // in which the store keeps forward letters. The shuffle keeps the length, so writing it
        // back cannot touch the letters around the run.
        for (; end < text.size() && std::string("acgt").find(text[end]) != std::string::npos; ++end)
          run.push_back(static_cast<char>(std::toupper(text[end])));
        const std::string shuffled = mokaru::dinucleotideshuffle(run, random);
        for (std::size_t j = 0; j < shuffled.size(); ++j) text[start + j] = static_cast<char>(std::tolower(shuffled[j]));
        start = end;
      }
      out.push_back(text);
    }
  return out;
}

TEST(Significance, TheShuffledControlIsThatOfOneStreamOnAnyNumberOfThreads) {
  // Runs of every length from none up, between other letters; empty
  // sequences and sequences of other letters alone.
  std::mt19937 random(21);
  // The fixed texts cover an empty sequence, one without any run, and runs of one, two and three
  // letters, the sizes around which a shuffle begins to have something to rearrange.
  std::vector<std::string> texts = {"", "nnnn", "a", "ac", "acg"};
  for (int i = 0; i < 200; ++i) {
    std::string t;
    // About one letter in 40 is an n, so a text of up to 299 letters usually breaks into several
    // runs of uneven length.
    for (int n = static_cast<int>(random() % 300); n > 0; --n) t += random() % 40 == 0 ? 'n' : "acgt"[random() % 4];
    texts.push_back(t);
  }
  const oligoscan::seqstore input = storeof(texts, true);
  for (int shuffles : {1, 20})
    for (int threads : {1, 3}) {
      // With three threads the texts must still be those of one stream. Each thread's draws
      // therefore have to begin exactly where a single generator would have stood after all the
      // earlier runs.
      const oligoscan::seqstore control = motifexport::shuffledcontrol(input, shuffles, 99, threads);
      EXPECT_EQ(control.sequence, referencecontrol(input, shuffles, 99)) << shuffles << " " << threads;
      ASSERT_EQ(control.totseq, input.totseq * shuffles);
      for (int k = 0; k < control.totseq; ++k) {
        // Names and lengths are taken over unchanged from the input sequence, so the shuffles of
        // one sequence share its name.
        EXPECT_EQ(control.name[k], input.name[k / shuffles]);
        EXPECT_EQ(control.lens[k], input.lens[k / shuffles]);
      }
    }
}

// The same texts are stored in two layouts and scanned with the same oligos. Counts, totals, score
// bounds and the number of sequences reaching a threshold must all agree, so a change to either
// way of scanning shows up here.
TEST(Significance, AStoreOfForwardTextsScansAsTheStoreWithItsReverseHalves) {
  // A store of forward texts is scanned in one pass for both strands; the
  // store holding its reverse halves is scanned window by window. Odd
  // characters too: N, a digit, a blank, upper case never stored; oligos
  // up to 32 letters, near the texts' own windows and anywhere.
  std::mt19937 random(5);
  std::vector<std::string> texts;
  for (int i = 0; i < 300; ++i) {
    std::string t;
    const int L = static_cast<int>(random() % 80);
    // Each third text draws from 19 characters, 16 of them letters and one each of n, 7 and blank,
    // so about one in six breaks the windows that cover it. The other texts hold letters alone.
    for (int j = 0; j < L; ++j) t += i % 3 == 0 ? "acgtacgtacgtacgtn7 "[random() % 19] : "acgt"[random() % 4];
    texts.push_back(t);
  }
  texts.push_back("cacgtgttttcacgagaacgtg");
  // The fixed oligos include a palindrome, which matches both strands at one place, an oligo with
  // a letter outside A, C, G and T, and a single letter.
  std::vector<std::string> oligos = {"CACGTG", "ACGTAC", "TTTTTT", "GATTACAG", "ACGN", "A"};
  for (int k = 0; k < 40; ++k) {
    const std::string& from = texts[random() % texts.size()];
    const int m = 1 + static_cast<int>(random() % 32);
    std::string oligo;
    // Even rounds copy a window of a text, so that there are close matches to count. Odd rounds,
    // and texts shorter than m, take random letters, which at greater lengths mostly match
    // nothing.
    if (k % 2 == 0 && static_cast<int>(from.size()) >= m) {
      oligo = from.substr(random() % (from.size() - m + 1), m);
      for (char& c : oligo) c = static_cast<char>(std::toupper(c));
      // A copied window with an n, a digit or a blank is dropped and not replaced, so fewer than
      // 40 oligos may be added.
      if (oligo.find_first_not_of("ACGT") != std::string::npos) continue;
    } else {
      for (int j = 0; j < m; ++j) oligo += "ACGT"[random() % 4];
    }
    oligos.push_back(oligo);
  }
  for (bool both : {true, false}) {
    // Both stores hold the same sequences. `whole` has the reverse halves written out when both
    // strands are wanted. `made` never has them, and the two flags set below tell the scan which
    // strands to count and that the reverse half is not there to be read.
    oligoscan::seqstore whole = storeof(texts, both), made = storeof(texts, false);
    made.reversed = both;
    made.forwardonly = true;
    for (const std::string& oligo : oligos)
      for (int errors = 0; errors <= 3; ++errors) {
        const oligoscan::occstats a = oligoscan::scanoccs(whole, oligo, errors), b = oligoscan::scanoccs(made, oligo, errors);
        // The counts are compared before the sequences reaching a threshold, because those are
        // worked out from these statistics and a difference there would follow from one here.
        EXPECT_EQ(a.counts, b.counts) << oligo << " " << errors;
        EXPECT_EQ(a.total, b.total);
        EXPECT_EQ(a.minsum, b.minsum);
        EXPECT_EQ(a.maxsum, b.maxsum);
        for (double threshold : {60.0, 85.0, oligoscan::strongmatch, 100.0})
          EXPECT_EQ(oligoscan::sequencesreaching(whole, a, threshold), oligoscan::sequencesreaching(made, b, threshold))
              << oligo << " " << errors << " " << threshold << " " << both;
      }
  }
}

TEST(Significance, StrongSequencesUseTheSetsOwnMatrix) {
  // The oligo's windows within 1 mismatch build the matrix; the sequence
  // holding only a distant window has no strong site.
  const oligoscan::seqstore store = storeof({"ttcacgtgtt", "aacacgtgaa", "ggcacgagcc", "tttttttttt"}, false);
  // With one mismatch allowed, CACGAG in the third sequence joins the two exact sites in building
  // the matrix and is itself strong, which makes three. The sequence of t's never comes near.
  EXPECT_EQ(motifexport::strongsequences(store, "CACGTG", 1), 3);
  // Without mismatches the matrix comes from the two exact sites alone, and CACGAG no longer
  // scores high enough.
  EXPECT_EQ(motifexport::strongsequences(store, "CACGTG", 0), 2);
  // No window matches this oligo, so there is nothing to build a matrix from and the answer must
  // be 0.
  EXPECT_EQ(motifexport::strongsequences(store, "GGGGGG", 0), 0);
}

// Makes a sharp profile from a string: 0.94 for the letter and 0.02 for each of the others, which
// adds up to 1 and leaves no zero. The string may hold only A, C, G and T, since the position
// found is used as an index without a check.
motifexport::profile onehot(const std::string& s) {
  motifexport::profile p;
  for (char c : s) {
    std::array<double, 4> column{0.02, 0.02, 0.02, 0.02};
    column[std::string("ACGT").find(c)] = 0.94;
    p.push_back(column);
  }
  return p;
}

TEST(KnownFactors, ColumnsAlignmentsAndRanking) {
  EXPECT_DOUBLE_EQ(motifexport::columncorrelation({1, 2, 3, 4}, {2, 4, 6, 8}), 1.0);
  EXPECT_DOUBLE_EQ(motifexport::columncorrelation({1, 2, 3, 4}, {4, 3, 2, 1}), -1.0);
  // A flat column has no variance, so the formula would divide 0 by 0. The agreed answer is 0, no
  // similarity.
  EXPECT_EQ(motifexport::columncorrelation({0.25, 0.25, 0.25, 0.25}, {1, 0, 0, 0}), 0.0);

  struct row {
    std::string query, target;
    char strand;
    int offset;
  };
  // The offset is the 0-based place in the target where the query starts, negative when the query
  // sticks out on the left. On the minus strand it counts along the reverse complement of the
  // target: TTGACCTTT turns into AAAGGTCAA, where AAGGTC starts at 1.
  const row rows[] = {
      {"AAGGTC", "CCAAGGTCCC", '+', 2},    // inside the target
      {"AAGGTC", "TTGACCTTT", '-', 1},     // its reverse complement inside
      {"TTAAGGTC", "AGGTCGGG", '+', -3},   // the query hangs over the left end by 3
  };
  for (const row& r : rows) {
    const motifexport::factormatch m = motifexport::bestalignment(onehot(r.query), onehot(r.target));
    EXPECT_EQ(m.strand, r.strand) << r.query << " " << r.target;
    EXPECT_EQ(m.offset, r.offset) << r.query << " " << r.target;
    // Each matching column adds a correlation of 1, and the sum is divided by the length of the
    // shorter motif. The first two rows give 6 / 6 = 1; the overhanging one has 5 columns in
    // common out of 8, so 0.625. Short overlaps are thus held back.
    EXPECT_NEAR(m.similarity,
                static_cast<double>(m.overlap) / std::min(r.query.size(), r.target.size()), 1e-9);
  }

  std::vector<motifexport::knownmatrix> targets;
  for (const auto& [id, letters] : std::vector<std::pair<std::string, std::string>>{
           {"junk1", "CGCGCGCG"}, {"site", "GGTGACTCATG"}, {"junk2", "AAAATTTT"}}) {
    motifexport::knownmatrix k;
    k.id = id;
    k.name = id + "_name";
    // The targets are given as counts, 47 for the letter and 1 for the others, while the query is
    // given as probabilities. The search has to bring both to one scale before it compares them.
    for (const auto& column : onehot(letters)) k.rows.push_back({column[0] * 50, column[1] * 50, column[2] * 50, column[3] * 50});
    targets.push_back(k);
  }
  // The true site stands second in the list, so its first place in the result comes from the
  // ranking and not from the order of the input.
  const auto matches = motifexport::knownmatches(onehot("TGACTCA"), targets, 3, 1000, 1);
  ASSERT_EQ(matches.size(), 3u);
  EXPECT_EQ(matches[0].id, "site");
  EXPECT_EQ(matches[0].name, "site_name");
  // TGACTCA starts after the two leading G's of GGTGACTCATG.
  EXPECT_EQ(matches[0].offset, 2);
  EXPECT_LT(matches[0].pvalue, 0.01);
  EXPECT_GT(matches[1].pvalue, matches[0].pvalue);
  // A second call with the same arguments must give the same p-value to the last bit, so nothing
  // random may carry over from one call to the next.
  EXPECT_EQ(motifexport::knownmatches(onehot("TGACTCA"), targets, 3, 1000, 1)[0].pvalue,
            matches[0].pvalue);
}

TEST(KnownFactors, ReadsTransfacAndMemeFilesAndRefusesOthers) {
  tempdir dir;
  // The two records differ on purpose. The first is separated by tabs, has XX lines and a PO
  // header; the second is separated by blanks, uses P0 and ends its row with a consensus letter
  // that must not be read as a fifth number.
  dir.write("m.transfac",
            "AC  MA1\nXX\nID  ONE\nXX\nPO\tA\tC\tG\tT\n01\t1\t2\t3\t4\n02\t4.5\t0\t0\t0\nXX\n//\n"
            "AC  MA2\nID  TWO\nP0      A      C      G      T\n01 0 0 9 0 G\n//\n");
  // The first motif has an identifier and a name, the second an identifier alone and a shorter
  // matrix line. Reading both shows that the name and nsites may be left out.
  dir.write("m.meme",
            "MEME version 4\n\nALPHABET= ACGT\n\nMOTIF M1 NAME1\nletter-probability matrix: alength= 4 w= 2 nsites= 9\n"
            " 0.1 0.2 0.3 0.4\n 1 0 0 0\n\nMOTIF M2\nletter-probability matrix: alength= 4 w= 1\n0 0 0 1\n");
  dir.write("bad.txt", "hello\n");
  std::vector<motifexport::knownmatrix> t, m, none;
  ASSERT_TRUE(motifexport::readmatrices(dir.file("m.transfac"), t, stderr));
  ASSERT_TRUE(motifexport::readmatrices(dir.file("m.meme"), m, stderr));
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].id, "MA1");
  EXPECT_EQ(t[0].name, "ONE");
  EXPECT_EQ(t[0].rows.size(), 2u);
  EXPECT_EQ(t[0].rows[1][0], 4.5);
  EXPECT_EQ(t[1].rows[0][2], 9.0);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].name, "NAME1");
  // Without a name of its own, the motif takes its identifier as its name.
  EXPECT_EQ(m[1].name, "M2");
  EXPECT_EQ(m[0].rows[0][3], 0.4);
  // The refusals are expected to print messages, which go to a temporary file to keep them out of
  // the test's output. The calls that must succeed write to stderr, where a failure can be seen.
  std::FILE* err = std::tmpfile();
  EXPECT_FALSE(motifexport::readmatrices(dir.file("bad.txt"), none, err));
  EXPECT_FALSE(motifexport::readmatrices(dir.file("missing"), none, err));
  std::fclose(err);
}

testsupport::runresult analyse(const tempdir& dir, const std::string& example,
                               const std::vector<std::string>& environment = {}) {
  return testsupport::runshippedexample(dir, MOKARU_SOURCE_DIR, example, environment);
}

using testsupport::tablerows;

// Looks for a whole name, not a part of one, in the three match columns. A column missing from the
// table makes at() throw, so a renamed header fails the test instead of passing as no match.
bool namedamong(const std::map<std::string, std::string>& row, const std::vector<std::string>& names) {
  for (const char* k : {"match1_name", "match2_name", "match3_name"})
    for (const std::string& n : names)
      if (row.at(k) == n) return true;
  return false;
}

TEST(ExportedFiles, AShippedRegulonGivesFilesBiopythonReadsRankedByEValue) {
  tempdir dir;
  auto r = analyse(dir, "MET_up800_noorf.fa");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string base = "MET_up800_noorf.fa";
  for (const char* suffix : {".meme", ".transfac", ".sites.bed", ".sites.gff", ".motifs.tsv", ".motifs.json"})
    ASSERT_TRUE(dir.exists(base + suffix)) << suffix;
  // The files are read by a separate script, so a mistake shared by this project's own writer and
  // reader could not hide here.
  auto check = testsupport::run("/usr/bin/python3",
                                {std::string(MOKARU_SOURCE_DIR) + "/tests/check_motif_files.py", base},
                                dir.path());
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_EQ(check.out, "ok\n");

  std::vector<std::string> comments;
  const auto rows = tablerows(dir.read(base + ".motifs.tsv"), &comments);
  // One row per site: the Met31/32 family and the Cbf1 family.
  ASSERT_EQ(rows.size(), 2u);
  // The tests below address these comment lines by their index, so adding or moving one means
  // changing the indices too.
  ASSERT_EQ(comments.size(), 5u);
  // When, against which background files, by which command.
  EXPECT_EQ(comments[4].rfind("# run: 20", 0), 0u) << comments[4];
  EXPECT_NE(comments[4].find(" UTC; background: SC from ./FreqFiles/; command: ./mokarulauncher.out "
                             "MET_up800_noorf.fa SC medium S"),
            std::string::npos)
      << comments[4];
  // The launcher alone makes no held-out test, and says so.
  EXPECT_EQ(comments[3].rfind("# held-out test: not made (mokaru makes it", 0), 0u) << comments[3];
  EXPECT_EQ(rows[0].at("heldout_status"), "not tested");
  // The 11 sequences with 20 shuffles each make the 220 control sequences named in the header.
  EXPECT_NE(comments[1].find("control: 20 dinucleotide-preserving shuffles of each input sequence, "
                             "pooled (seed 1), 220 sequences"),
            std::string::npos)
      << comments[1];
  EXPECT_NE(comments[2].find("fungi"), std::string::npos);
  bool cacgtg = false;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    // The rows must already stand in order of rank: erank repeats the row number, and the E-values
    // may stay equal but never fall from one row to the next.
    EXPECT_EQ(rows[k].at("erank"), std::to_string(k + 1));
    if (k > 0) {
      EXPECT_LE(std::stod(rows[k - 1].at("e_value")), std::stod(rows[k].at("e_value")));
    }
    EXPECT_EQ(rows[k].at("sequences"), "11");
    // Each family lists its advised motifs, its seed first.
    const std::string& members = rows[k].at("members");
    // The seed is compared with the slash behind it, so that a longer member which merely begins
    // with the seed's letters does not pass.
    EXPECT_EQ(members.rfind(rows[k].at("seed") + "/", 0), 0u) << members;
    if (members.find("CACGTG/6/1") != std::string::npos) {
      cacgtg = true;
      EXPECT_NE(rows[k].at("consensus").find("CACGTG"), std::string::npos);
      EXPECT_TRUE(namedamong(rows[k], {"CBF1", "PHO4"})) << rows[k].at("match1_name");
    }
  }
  // The checks inside the loop run only for a family that lists CACGTG. Without this line they
  // would be skipped in silence if no such family came out.
  EXPECT_TRUE(cacgtg);
  EXPECT_NE(comments[1].find("one row per motif family"), std::string::npos);
  // The Met31/32 site on either strand is first, and named so.
  EXPECT_TRUE(namedamong(rows[0], {"MET31", "MET32", "MET28"})) << rows[0].at("consensus");

  // Sites of the refined matrices: BED6 with 0-based starts and
  // 100 x -log10 p as score; GFF3 with the same sites 1-based.
  std::istringstream bed(dir.read(base + ".sites.bed")), gff(dir.read(base + ".sites.gff"));
  // The header line of each file is read first. After that, line k of one file and line k of the
  // other must describe the same site.
  std::string bedline, gffline;
  std::getline(bed, bedline);
  EXPECT_EQ(bedline.rfind("track ", 0), 0u);
  std::getline(gff, gffline);
  EXPECT_EQ(gffline, "##gff-version 3");
  int sites = 0;
  std::set<std::string> listed;
  // The files are read in step, and the loop ends as soon as either runs out. The lower bound on
  // `sites` after the loop keeps empty files from passing.
  while (std::getline(bed, bedline) && std::getline(gff, gffline)) {
    std::istringstream b(bedline), g(gffline);
    std::string chrom, name, strand, gchrom, source, type, gscore, gstrand, phase, attributes;
    long start, end, score, gstart, gend;
    ASSERT_TRUE(b >> chrom >> start >> end >> name >> score >> strand) << bedline;
    ASSERT_TRUE(g >> gchrom >> source >> type >> gstart >> gend >> gscore >> gstrand >> phase >> attributes);
    EXPECT_EQ(chrom, gchrom);
    // BED counts from 0 and leaves the end out; GFF counts from 1 and includes it. A site at 102
    // to 108 in BED is therefore 103 to 108 in GFF: the starts differ by one and the ends are
    // equal.
    EXPECT_EQ(gstart, start + 1);
    EXPECT_EQ(gend, end);
    EXPECT_EQ(strand, gstrand);
    EXPECT_TRUE(score >= 0 && score <= 1000) << bedline;
    EXPECT_EQ(name.find(':'), std::string::npos) << bedline;
    EXPECT_NE(attributes.find(";pvalue="), std::string::npos) << gffline;
    EXPECT_NE(attributes.find(";posterior="), std::string::npos) << gffline;
    EXPECT_EQ(chrom.find('>'), std::string::npos);
    // A palindromic site (CACGTG on either strand) stands once.
    EXPECT_TRUE(listed.insert(chrom + " " + std::to_string(start) + " " + name.substr(0, name.find(':'))).second)
        << bedline;
    ++sites;
  }
  EXPECT_GE(sites, 20);  // a site in most sequences for each family
}

// A result whose input and sequence names hold every kind of hostile byte.
motifexport::exportresult hostileresult() {
  motifexport::exportresult r;
  r.input = "q\"uo'te<b>x\xff\".fa";
  r.species = "X\xfe";
  // The names cover a genome region, characters GFF reserves, an embedded zero byte, stray and
  // cut-off UTF-8 bytes, control characters, an encoded surrogate, a code point above the Unicode
  // limit, markup, and a valid multibyte sign. The name with the zero byte needs its length of 8
  // given, since the literal would otherwise end after "nul".
  r.names = {"chr1:100-200", "a b;c=d%e&f,g", std::string("nul\0byte", 8), "\xff\xfe\xc3", "\xc3\xa9t\xe9", "t\tab\nline\x7f",
             "\xed\xa0\x80sur\xf4\x90\x80\x80", "<script>", "ok\xe2\x82\xac"};
  r.lengths.assign(r.names.size(), 50);
  r.letters = {0.25, 0.25, 0.25, 0.25};
  r.lettersource = "input\nletters";
  r.control = "con\"trol\xff";
  r.matrixsource = "m\xc0\xafx";
  motifexport::advisedmotif m;
  m.consensus = "ACGTAC";
  // Each column adds up to 5, the value given as total, and spells one letter of the consensus.
  m.counts = {{5, 0, 0, 0}, {0, 5, 0, 0}, {0, 0, 5, 0}, {0, 0, 0, 5}, {5, 0, 0, 0}, {0, 5, 0, 0}};
  m.total = 5;
  m.erank = m.advice = 1;
  // One site for each name, on alternating strands, so that each of the names passes through all
  // the writers.
  for (int k = 0; k < static_cast<int>(r.names.size()); ++k)
    m.sites.push_back({k, 3 + k, k % 2 == 1, 90.0, true});
  testsupport::addfamily(r, m);
  return r;
}

TEST(ExportedFiles, HostileNamesGiveValidUtf8JsonAndStrictBedAndGff) {
  const motifexport::exportresult r = hostileresult();
  const std::string json = motifexport::jsonfile(r);
  // The checker returns a description of the first fault, so an empty string means that none was
  // found.
  EXPECT_EQ(formatchecks::badutf8(json), "");
  tempdir dir;
  dir.write("m.json", json);
  // Python decodes the file strictly and stops at the first invalid byte. Site 4 belongs to the
  // fifth name, which holds both a valid two-byte letter and a stray byte, so one line of output
  // shows what is kept and what is replaced.
  auto strict = testsupport::run(
      "/usr/bin/python3",
      {"-c", "import json,sys; t=json.load(open(sys.argv[1],encoding='utf-8',errors='strict')); "
             "print(t['input']); print(t['motifs'][0]['sites'][4]['sequence'])",
       "m.json"},
      dir.path());
  EXPECT_EQ(strict.status, 0) << strict.err;
  // Invalid bytes become U+FFFD; valid sequences stay as they are.
  EXPECT_EQ(strict.out, "q\"uo'te<b>x\xef\xbf\xbd\".fa\n\xc3\xa9t\xef\xbf\xbd\n");

  const std::string bed = motifexport::bedfile(r);
  EXPECT_EQ(formatchecks::badbed(bed), "") << bed;
  // The track name stands in double quotes, so a double quote inside it is turned into a single
  // one. The byte 0xff stays as it is: BED gets the raw bytes, where JSON gets the replacement
  // character.
  EXPECT_EQ(bed.rfind("track name=\"q'uo'te<b>x\xff'.fa sites\" description=\"", 0), 0u) << bed;
  const std::string gff = motifexport::gfffile(r);
  EXPECT_EQ(formatchecks::badgff(gff), "") << gff;
  // The region starts at 100, counted from 0, and the site stands at position 3, counted from 1.
  // That gives 102 in BED and 103 here, and six letters end at 108.
  EXPECT_NE(gff.find("\nchr1\tmokaru\tTF_binding_site\t103\t108\t"), std::string::npos) << gff;
  // Blank, semicolon, equals sign, percent, ampersand and comma are each written as a percent sign
  // and two hex digits. The percent sign must be encoded too, or a reader would take it for the
  // start of a code.
  EXPECT_NE(gff.find("\na%20b%3Bc%3Dd%25e%26f%2Cg\t"), std::string::npos) << gff;
  EXPECT_NE(gff.find("\n%3Cscript%3E\t"), std::string::npos);
  EXPECT_NE(gff.find("\nnul%00byte\t"), std::string::npos);
  // The source of the letters was given with a line break in it. It has to come out as a blank, or
  // the rest would stand on a line of its own and break the format.
  const std::string meme = motifexport::memefile(r);
  EXPECT_NE(meme.find("Background letter frequencies (from input letters)\nA 0.2500"), std::string::npos);

  // The checkers do see the faults they look for.
  EXPECT_NE(formatchecks::badutf8("a\xff"), "");
  // These bytes spell a slash in two bytes where one is enough, a form UTF-8 forbids although each
  // byte looks plausible.
  EXPECT_NE(formatchecks::badutf8("\xc0\xaf"), "");
  EXPECT_NE(formatchecks::badbed("track name=\"a\"b\" x=1\n"), "");
  EXPECT_NE(formatchecks::badgff("##gff-version 3\na b\t.\t.\t1\t2\t.\t+\t.\tID=1\n"), "");
}

TEST(ExportedFiles, HeadersOfGenomeRegionsGiveSitesInGenomeCoordinates) {
  // A site of 6 letters at position 3 (1-based) of each sequence, on the
  // sequence's own strand or its reverse.
  struct row {
    std::string header;
    bool reverse;
    std::string bed;  // chrom, start, end, strand
  };
  // On a plus region the site starts 2 after the region's start: 121848111 + 2 = 121848113. On a
  // minus region it is counted back from the end: 1200 - 2 = 1198 is the site's end and 1192 its
  // start, and the strand is turned around. Headers counted from 1 have 1 taken from their start
  // first: 98614912 - 1 + 2 = 98614913.
  const row rows[] = {
      {"chr3:121848111-121848311", false, "chr3\t121848113\t121848119\t+"},
      {"chr3:121848111-121848311", true, "chr3\t121848113\t121848119\t-"},
      {"chr3:121848111-121848311(+)", false, "chr3\t121848113\t121848119\t+"},
      // A minus-strand region is the reverse complement of the genome there.
      {"chr3:1000-1200(-)", false, "chr3\t1192\t1198\t-"},
      {"chr3:1000-1200(-)", true, "chr3\t1192\t1198\t+"},
      {"peak7::chrX:500-700", false, "chrX\t502\t508\t+"},
      {"HLA-A:1-2", false, "HLA-A:1-2\t2\t8\t+"},  // a region too short for the site: kept as it is
      {"YKR069W", false, "YKR069W\t2\t8\t+"},
      {"chr1:x-200", false, "chr1:x-200\t2\t8\t+"},
      // UCSC's sequence download (range=chr9:98614912-98615221, 1-based), chromosomes with "_" too.
      {"hg19_chr9_98614912_98615221_+", false, "chr9\t98614913\t98614919\t+"},
      {"hg18_chr1_86317_86595_-", false, "chr1\t86587\t86593\t-"},
      {"hg19_chrUn_gl000220_1001_1300_+", true, "chrUn_gl000220\t1002\t1008\t-"},
      // Ensembl's: 1-based, strand 1 or -1.
      {"11:3023702..3024020:1", false, "11\t3023703\t3023709\t+"},
      {"11:3023702..3024020:-1", false, "11\t3024012\t3024018\t-"},
      {"11:3023702..3024020:2", false, "11:3023702..3024020:2\t2\t8\t+"},
      {"my_gene_+", false, "my_gene_+\t2\t8\t+"},
  };
  // Which names are regions (and make a set of them count as peaks for centrality).
  for (const char* name : {"chr3:1000-1200(-)", "hg19_chr9_98614912_98615221_+", "11:3023702..3024020:1"})
    EXPECT_TRUE(motifexport::namesregion(name)) << name;
  // Each of these looks partly like a region but lacks something: a numeric start, coordinates, or
  // a strand that is 1 or -1.
  for (const char* name : {"YKR069W", "chr1:x-200", "my_gene_+", "11:3023702..3024020:2"})
    EXPECT_FALSE(motifexport::namesregion(name)) << name;
  for (const row& r : rows) {
    motifexport::exportresult result;
    result.names = {r.header};
    motifexport::advisedmotif m;
    m.consensus = "ACGTAC";
    m.sites.push_back({0, 3, r.reverse, 95.0, true});
    testsupport::addfamily(result, m);
    const std::string bed = motifexport::bedfile(result);
    // The first line is the track header, so the single site begins after the first line break.
    const std::string line = bed.substr(bed.find('\n') + 1);
    std::istringstream cells(line);
    // The cells are cut at tabs and not at blanks, so a blank inside a cell cannot shift the
    // columns after it.
    std::string chrom, start, end, name, score, strand;
    std::getline(cells, chrom, '\t');
    std::getline(cells, start, '\t');
    std::getline(cells, end, '\t');
    std::getline(cells, name, '\t');
    std::getline(cells, score, '\t');
    std::getline(cells, strand);
    EXPECT_EQ(chrom + "\t" + start + "\t" + end + "\t" + strand, r.bed) << r.header;
    const std::string gff = motifexport::gfffile(result);
    // The same place is looked for in the GFF file, with the start one higher and the score given
    // to two decimals, so the two writers cannot disagree on the coordinates.
    EXPECT_NE(gff.find("\t" + std::to_string(std::stoll(start) + 1) + "\t" + end + "\t95.00\t" + strand + "\t"),
              std::string::npos)
        << r.header << "\n" << gff;
  }
}

TEST(ExportedFiles, TheGcnRegulonsFamilyOfTgactcIsFirstAndNamesGcn4) {
  tempdir dir;
  auto r = analyse(dir, "GCN_up800_noorf.fa");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = tablerows(dir.read("GCN_up800_noorf.fa.motifs.tsv"));
  // The flag makes the test fail when no row lists the expected member, a case in which none of
  // the checks in the loop would run.
  bool found = false;
  for (const auto& row : rows)
    if (row.at("members").find("TGACTC/") != std::string::npos) {
      found = true;
      // The member has six letters, yet the consensus must show the seventh, so the family's
      // matrix has to reach beyond the word it was found with.
      EXPECT_NE(row.at("consensus").find("TGACTCA"), std::string::npos) << row.at("consensus");
      EXPECT_TRUE(namedamong(row, {"GCN4"}));
      EXPECT_EQ(row.at("erank"), "1");
    }
  EXPECT_TRUE(found);
}

// A palindromic site (MET's CACGTG) is found again on the reverse strand at
// the same place: every motif lists each place of a sequence once.
TEST(ExportedFiles, APalindromicSiteIsListedOncePerPlace) {
  tempdir dir;
  auto r = analyse(dir, "MET_up800_noorf.fa");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string json = dir.read("MET_up800_noorf.fa.motifs.json");
  int lists = 0, sites = 0;
  // Finds each list by searching the text and ends it at the first closing bracket. This holds as
  // long as a site object contains no bracket itself, in its sequence name for instance.
  for (std::size_t at = json.find("\"sites\": ["); at != std::string::npos; at = json.find("\"sites\": [", at + 1)) {
    const std::string list = json.substr(at, json.find(']', at) - at);
    std::set<std::string> places;
    for (std::size_t s = list.find("{\"sequence\": "); s != std::string::npos; s = list.find("{\"sequence\": ", s + 1)) {
      // The piece ends before the strand, so the same place reported on both strands gives the
      // same text twice and the second insertion fails.
      const std::string place = list.substr(s, list.find(", \"strand\"", s) - s);  // sequence and position
      EXPECT_TRUE(places.insert(place).second) << place;
      ++sites;
    }
    ++lists;
  }
  // Were the layout of the JSON to change, the searches would find nothing and the loop would pass
  // without a check. These lower bounds prevent that.
  EXPECT_GT(lists, 1);
  EXPECT_GT(sites, 20);
  EXPECT_NE(json.find("CACGTG"), std::string::npos);
}

// Families whose refined matrices came to describe one site are merged: on
// the INO regulon two families refined from members the advice kept apart
// both become its CACATG site (the Ino2/Ino4 box), and are one row.
TEST(ExportedFiles, FamiliesRefinedToOneSiteAreOneRow) {
  tempdir dir;
  auto r = analyse(dir, "INO_up800_noorf.fa");
  ASSERT_EQ(r.status, 0) << r.err;
  int site = 0;
  for (const auto& row : tablerows(dir.read("INO_up800_noorf.fa.motifs.tsv"), nullptr)) {
    const std::string& c = row.at("consensus");
    // CATGTG is the reverse complement of CACATG, so the site is recognised whichever strand the
    // matrix describes. A row showing both forms still counts once.
    site += c.find("CACATG") != std::string::npos || c.find("CATGTG") != std::string::npos;
  }
  EXPECT_EQ(site, 1);
}

TEST(ExportedFiles, TheUserNamesTheGroupsOfKnownFactors) {
  tempdir dir;
  auto r = analyse(dir, "INO_up800_noorf.fa", {"MOKARU_TAXON=vertebrates,insects"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> comments;
  tablerows(dir.read("INO_up800_noorf.fa.motifs.tsv"), &comments);
  // The variable is given without blanks after its commas, while the header joins the names with a
  // comma and a blank.
  EXPECT_EQ(comments[2], "# known factors: JASPAR 2024 CORE non-redundant: vertebrates, insects");
}

TEST(ExportedFiles, AControlFileOfTheUsersIsUsedAndABadOneRefused) {
  tempdir dir;
  // The control: the example itself, so that no motif is enriched.
  const std::string example = std::string(MOKARU_SOURCE_DIR) + "/examples/MET_up800_noorf.fa";
  auto r = analyse(dir, "MET_up800_noorf.fa", {"MOKARU_CONTROL=" + example});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> comments;
  const auto rows = tablerows(dir.read("MET_up800_noorf.fa.motifs.tsv"), &comments);
  EXPECT_NE(comments[1].find("control: the sequences of " + example + ", 11 sequences"), std::string::npos);
  // Input and control are the same sequences, so a motif is found equally often in both. A hit in
  // 11 of 11 against 11 of 11, for instance, has a p-value of 1, and no row may look enriched.
  for (const auto& row : rows) {
    EXPECT_EQ(row.at("control_sequences"), "11");
    EXPECT_GT(std::stod(row.at("p_value")), 0.01) << row.at("consensus");
  }
  tempdir other;
  // The relative name is not present in the run's directory, so the file cannot be opened. The run
  // must stop with a message and not fall back to the shuffled control.
  auto bad = analyse(other, "MET_up800_noorf.fa", {"MOKARU_CONTROL=missing.fa"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("The control file missing.fa cannot be used"), std::string::npos) << bad.err;
  // Refused before the adviser writes anything: no advice, no exports.
  EXPECT_EQ(other.read("MET_up800_noorf.fa.html").find("</body></html>"), std::string::npos);
  EXPECT_FALSE(other.exists("MET_up800_noorf.fa.meme"));
  // A control that cannot hold a site: records of N only, and records of no letter.
  for (const char* control : {">c1\nNNNNNNNNNNNNNNNNNNNN\n>c2\nNNNNNNNNNN\n", ">c1\n>c2\n"}) {
    // Each bad control gets a directory of its own, so files left by one run cannot affect the
    // check that the next one wrote nothing.
    tempdir third;
    third.write("control.fa", control);
    auto none = analyse(third, "MET_up800_noorf.fa", {"MOKARU_CONTROL=" + third.file("control.fa")});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("holds no A, C, G or T"), std::string::npos) << none.err;
    EXPECT_FALSE(third.exists("MET_up800_noorf.fa.meme"));
  }
}

TEST(ExportedFiles, TheFilesDoNotDependOnTheThreads) {
  // Each run has its own directory, since both write files of the same names and the second would
  // replace the first.
  tempdir one, several;
  ASSERT_EQ(analyse(one, "MET_up800_noorf.fa", {"MOKARU_THREADS=1"}).status, 0);
  ASSERT_EQ(analyse(several, "MET_up800_noorf.fa", {"MOKARU_THREADS=5"}).status, 0);
  // The date and the elapsed time differ between any two runs, so both are masked before the
  // comparison. What remains must be equal byte for byte.
  for (const char* suffix : {".meme", ".transfac", ".sites.bed", ".sites.gff", ".motifs.tsv", ".motifs.json",
                             ".mok", ".html"})
    EXPECT_EQ(testsupport::undated(testsupport::maskelapsed(one.read(std::string("MET_up800_noorf.fa") + suffix))),
              testsupport::undated(testsupport::maskelapsed(several.read(std::string("MET_up800_noorf.fa") + suffix))))
        << suffix;
}

// A small input of two sequences, and a flat background.
const char* twosequences = ">s1\nACGTACGTTTGCA\n>s2\nTTACGTACGAAT\n";
long long one(int) { return 1; }

TEST(WriteFailures, AnExportThatCannotBeWrittenTakesTheOthersWithIt) {
  tempdir dir;
  dir.write("in.fa", twosequences);
  dir.write("in.fa.mix", "1) ACGTAC 2.00 1\n1) ACGTACGT 2.00 2\n");
  // A directory with something in it stands where the JSON file should go. A file cannot be
  // renamed over it, so this one export fails while the others could be written.
  std::filesystem::create_directories(dir.file("in.fa.motifs.json/taken"));  // cannot be replaced
  auto r = testsupport::run(testsupport::program("adviser.out"), {"in.fa", "S"}, dir.path());
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("Cannot write file in.fa.motifs.json"), std::string::npos) << r.err;
  // The files must come as a set or not at all, so that nobody takes some of them for a finished
  // analysis. That includes those whose own writing would have succeeded.
  for (const char* suffix : {".meme", ".transfac", ".sites.bed", ".sites.gff", ".motifs.tsv", ".summary.html"})
    EXPECT_FALSE(dir.exists(std::string("in.fa") + suffix)) << suffix;
  // Names that start with a dot are looked for because hidden temporary files must not stay behind
  // after the failure.
  EXPECT_TRUE(testsupport::namesstarting(dir.path(), ".").empty());
}

TEST(EndlessInput, TheAdviserRefusesABackgroundThatIsADeviceBeforeItsWork) {
  // AddressSanitizer reserves far more address space for its own use than the limit below allows,
  // so the program could not even start.
  if (testsupport::addresssanitizer()) GTEST_SKIP() << "a memory limit cannot apply under ASan";
  tempdir dir;
  testsupport::writefreqfiles(dir, "XX", one, one);
  // One background file of a complete set is replaced by a link to a device that never ends.
  // Reading it to the end would go on until the memory limit of 768 MiB stopped the run.
  std::filesystem::remove(dir.file("FreqFiles/XX.6.freq"));
  std::filesystem::create_symlink("/dev/zero", dir.file("FreqFiles/XX.6.freq"));
  dir.write("in.fa", twosequences);
  dir.write("in.fa.mix", "1) ACGTAC 2.00 1\n");
  // Two threads: each thread's memory arena reserves address space, which
  // the limit counts, so on many processors the limit would stop the run
  // before the background could.
  auto r = testsupport::run("/usr/bin/env",
                            {"MOKARU_SPECIES=XX", "MOKARU_THREADS=2", testsupport::program("adviser.out"), "in.fa"},
                            dir.path(), "", 768ull << 20);
  // Refused at once, by name, before anything is written (not read as
  // the input's letters in silence).
  EXPECT_EQ(r.status, 1) << r.err;
  // The message has to name the file and the reason. A run stopped by the memory limit would fail
  // too, but without this text, so the two endings can be told apart.
  EXPECT_NE(r.err.find("XX.6.freq is not usable: it is not a regular file"), std::string::npos) << r.err;
  EXPECT_FALSE(dir.exists("in.fa.meme"));
  EXPECT_FALSE(dir.exists("in.fa.mok"));
}

}  // namespace
