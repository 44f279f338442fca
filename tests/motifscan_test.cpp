// The scanner: p-values against every word of short matrices, hits against
// a scorer that scores every window, the same hits at any thread count and
// across the pieces a long sequence is cut into, and mokaru scan end to end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <random>
#include <sstream>

#include "motifscan.h"
#include "scankernels.h"
#include "testsupport.h"

using testsupport::tempdir;

namespace {

// MOKARU_SOURCE_DIR has to be defined by the build. The end-to-end test finds FreqFiles and the
// JASPAR motif file under it, so it doesn't depend on the folder the tests are started from.
const std::string sourcedir = MOKARU_SOURCE_DIR;

// The rows are plain weights in the order A, C, G, T. Nothing here scales them to a sum of one
// before they go to makematrix.
struct randomrows {
  std::string id, name;
  std::vector<std::array<double, 4>> rows;
};

// Draws come from the caller's generator, so a fixed seed gives the same matrices on each run, and
// an added draw changes all that the test draws afterwards.
randomrows randommatrix(std::mt19937_64& random, int width, const std::string& id) {
  randomrows m;
  m.id = id;
  m.name = id + "_name";
  for (int j = 0; j < width; ++j) {
    std::array<double, 4> row{};
    const int favoured = static_cast<int>(random() % 4);
    // The favoured letter gets 40 to 59 and the others 0 to 19, so a column's largest weight is
    // unique and its best letter is never a tie. A weight of 0 can occur too.
    for (int b = 0; b < 4; ++b) row[b] = static_cast<double>(random() % 20) + (b == favoured ? 40 : 0);
    m.rows.push_back(row);
  }
  return m;
}

scanner::scanmatrix make(const randomrows& r, const std::array<double, 4>& background,
                         const scanner::scansettings& settings) {
  return scanner::makematrix(r.id, r.name, r.rows, background, settings);
}

std::string randomtext(std::mt19937_64& random, std::size_t length) {
  std::string s;
  for (std::size_t k = 0; k < length; ++k) {
    // One draw decides both kind and letter: 0 gives N, 1 to 4 give c, g, t and a in lower case,
    // and 5 to 99 give upper case. About one letter in a hundred therefore breaks a window, and
    // some four in a hundred check that case is ignored.
    const int r = static_cast<int>(random() % 100);
    s += r == 0 ? 'N' : r < 5 ? "acgt"[r % 4] : "ACGT"[r % 4];
  }
  return s;
}

// The result is the column index into steps, logodds and the background. A negative result marks a
// letter that makes its window unusable, so it must be tested before it is used as an index.
int code(char c) {
  switch (c) {
    case 'a': case 'A': return 0;
    case 'c': case 'C': return 1;
    case 'g': case 'G': return 2;
    case 't': case 'T': return 3;
    default: return -1;
  }
}

TEST(MotifScan, PValuesAreThoseOfEveryWordOfTheRoundedMatrix) {
  std::mt19937_64 random(5);
  const std::array<double, 4> background{0.32, 0.18, 0.18, 0.32};
  for (int width : {1, 3, 5, 7}) {
    const scanner::scanmatrix m = make(randommatrix(random, width, "m"), background, {});
    // Every word: its integer score and its probability.
    std::map<int, double> mass;
    // A word is a number in base 4 with two bits a letter, the first column in the highest bits.
    // For width 3, word 27 is 01 10 11 in binary, which reads as 1, 2, 3 or CGT. Width 7 gives
    // 16384 words, few enough to list in full.
    for (long word = 0; word < (1L << (2 * width)); ++word) {
      int score = 0;
      double p = 1.0;
      for (int j = 0; j < width; ++j) {
        const int b = static_cast<int>((word >> (2 * (width - 1 - j))) & 3);
        score += m.steps[j][b];
        p *= background[b];
      }
      // Different words can share an integer score, so their probabilities are added up under it.
      mass[score] += p;
    }
    // The table is indexed by integer score: entry t must be the probability that a random word
    // scores t or more, which is summed afresh here from the listed words.
    for (int t = 0; t < static_cast<int>(m.pvalues.size()); ++t) {
      double tail = 0;
      for (const auto& [score, p] : mass)
        if (score >= t) tail += p;
      // The relative part allows for rounding in sums of different order, and the absolute 1e-15
      // takes over where the tail is zero or tiny.
      EXPECT_NEAR(m.pvalues[t], tail, 1e-12 * std::max(tail, 1e-300) + 1e-15) << width << " " << t;
    }
    // The threshold may lie past the table's end when no word is rare enough. With this background
    // the rarest word of five letters has probability 0.18^5, about 1.9e-4, so widths 1, 3 and 5
    // have no word under 1e-4. Such a threshold counts as p-value 0 here.
    EXPECT_LE(m.threshold < static_cast<int>(m.pvalues.size()) ? m.pvalues[m.threshold] : 0.0, 1e-4);
    // One score lower must already miss the cutoff, which makes the threshold the least score that
    // passes and not merely one that does.
    if (m.threshold > 0) {
      EXPECT_GT(m.pvalues[m.threshold - 1], 1e-4);
    }
  }
}

// Every window of every text scored column by column, both strands.
std::vector<scanner::scanhit> referencehits(const std::vector<scanner::scanmatrix>& matrices,
                                            const std::vector<std::string>& texts, double threshold,
                                            std::vector<long long>& tests) {
  std::vector<scanner::scanhit> hits;
  tests.assign(matrices.size(), 0);
  for (std::size_t k = 0; k < matrices.size(); ++k) {
    // The reverse strand is scored by turning the matrix round and leaving the text alone, so a
    // reverse hit's start is also counted from the beginning of the forward text.
    const scanner::scanmatrix forward = matrices[k], back = scanner::reversematrix(matrices[k]);
    for (std::size_t i = 0; i < texts.size(); ++i)
      for (long long p = 0; p + forward.width <= static_cast<long long>(texts[i].size()); ++p) {
        // One letter outside A, C, G, T drops the window for both strands, and it isn't counted as
        // a test either.
        bool window = true;
        for (int j = 0; j < forward.width; ++j) window = window && code(texts[i][p + j]) >= 0;
        if (!window) continue;
        for (const scanner::scanmatrix* m : {&forward, &back}) {
          // Counted before the cutoff is applied and once for each strand, so a usable window adds
          // two. These totals are the multiplier in the q-values, so a miscount would shift all of
          // a motif's q-values.
          ++tests[k];
          int score = 0;
          double real = 0.0;
          for (int j = 0; j < m->width; ++j) {
            score += m->steps[j][code(texts[i][p + j])];
            real += m->logodds[j][code(texts[i][p + j])];
          }
          // The cutoff is applied to the p-value and not to the matrix's own integer threshold, so
          // a wrong threshold shows up as a difference in hits. The closing 1.0 is a filler that
          // the tests don't compare; they work out q-values separately.
          if (m->pvalues[score] <= threshold)
            hits.push_back({static_cast<int>(k), static_cast<int>(i), p, m == &back, score, real, m->pvalues[score], 1.0});
        }
      }
  }
  return hits;
}

TEST(MotifScan, HitsAreThoseOfAScorerOfEveryWindowAtAnyThreadCount) {
  std::mt19937_64 random(9);
  std::vector<randomrows> rows;
  for (const auto& [width, id] : {std::pair<int, const char*>{4, "w4"}, {8, "w8"}, {12, "w12"}, {19, "w19"}})
    rows.push_back(randommatrix(random, width, id));
  std::vector<std::string> texts;
  for (int i = 0; i < 12; ++i) texts.push_back(randomtext(random, 20 + random() % 3000));
  texts.push_back(randomtext(random, (1u << 20) + 4321));  // cut into pieces
  // Other letters, alone and in runs, here and there.
  for (std::size_t i = 0; i < texts.size(); i += 2)
    for (int k = 0; k < 3 + static_cast<int>(texts[i].size() / 2000); ++k)
      texts[i].replace(random() % texts[i].size(), 1 + random() % 3, k % 2 ? "N" : "NNn");
  texts.push_back("ACG");  // shorter than the matrices
  // Short texts that are a matrix's best word, or start or end with it:
  // sites at a text's first and last windows, one text after another.
  for (const randomrows& r : rows) {
    // Taking the largest weight of each column spells the word the matrix favours most.
    std::string best;
    for (const auto& row : r.rows) best += "ACGT"[std::max_element(row.begin(), row.end()) - row.begin()];
    texts.push_back(best);
    texts.push_back(best + randomtext(random, 7));
    texts.push_back(randomtext(random, 5) + best);
  }
  // The views point into the strings of texts, so texts must not be changed or grown from here on.
  const std::vector<std::string_view> views(texts.begin(), texts.end());
  const std::array<double, 4> background = scanner::letterfrequencies(views, true);
  scanner::scansettings settings;
  settings.pthreshold = 1e-3;
  std::vector<scanner::scanmatrix> matrices;
  for (const randomrows& r : rows) matrices.push_back(make(r, background, settings));
  std::vector<long long> tests;
  // The reference scores the very matrices the scanner is given, so a difference in hits comes
  // from the scanning and not from how the matrices were built.
  const auto reference = referencehits(matrices, texts, settings.pthreshold, tests);
  // Every kernel set of the first pass, at one and several threads.
  std::vector<std::pair<const scanner::scankernels::kernelset*, int>> runs;
  for (const scanner::scankernels::kernelset* set : scanner::scankernels::available())
    for (int threads : {1, 3}) runs.emplace_back(set, threads);
  // Benjamini-Hochberg the straightforward way: each motif's hits sorted by
  // p-value (ties in the result's order), q of rank r the least of
  // p x tests / (j + 1) over j >= r.
  auto bh = [&](const std::vector<scanner::scanhit>& hits) {
    std::vector<double> q(hits.size(), 1.0);
    for (std::size_t m = 0; m < matrices.size(); ++m) {
      // Holds positions in hits and not the hits themselves, so that each q-value can be written
      // back beside its own hit after sorting.
      std::vector<std::size_t> order;
      for (std::size_t k = 0; k < hits.size(); ++k)
        if (hits[k].motif == static_cast<int>(m)) order.push_back(k);
      std::stable_sort(order.begin(), order.end(),
                       [&](std::size_t a, std::size_t b) { return hits[a].pvalue < hits[b].pvalue; });
      double least = 1.0;
      // Going from the last rank down lets one running minimum serve all ranks. With 100 tests and
      // p-values 0.001, 0.002 and 0.0021, the ratios are 0.1, 0.1 and 0.07, so all three get 0.07.
      // Tied p-values likewise share the ratio of their last rank.
      for (std::size_t r = order.size(); r-- > 0;) {
        // The q-values are later compared for exact equality, so the order matters: multiply by
        // the tests first, then divide by the rank. Another order could round differently in the
        // last bit.
        least = std::min(least, hits[order[r]].pvalue * static_cast<double>(tests[m]) / static_cast<double>(r + 1));
        q[order[r]] = least;
      }
    }
    return q;
  };
  // And through the stream, with few hits held in memory: the same hits
  // and q-values, the rest read back from the temporary file.
  for (std::size_t held : {std::size_t{0}, std::size_t{7}, std::size_t{5000}})
    for (int threads : {1, 3}) {
      scanner::scanresult r;
      ASSERT_TRUE(scanner::scanstream(
          matrices, views, settings, threads,
          [&](const scanner::scanhit& h) {
            r.hits.push_back(h);
            return true;
          },
          r.tests, held));
      EXPECT_EQ(r.tests, tests);
      // Stops the test on a different count, since the loop below indexes r.hits by the
      // reference's length.
      ASSERT_EQ(r.hits.size(), reference.size()) << held;
      const std::vector<double> q = bh(r.hits);
      for (std::size_t k = 0; k < reference.size(); ++k) {
        ASSERT_TRUE(r.hits[k].motif == reference[k].motif && r.hits[k].sequence == reference[k].sequence &&
                    r.hits[k].start == reference[k].start && r.hits[k].reverse == reference[k].reverse)
            << k << " held " << held;
        EXPECT_EQ(r.hits[k].score, reference[k].score);
        EXPECT_EQ(r.hits[k].qvalue, q[k]) << k << " held " << held;
      }
    }
  // A temporary file that cannot be made, or a taker that stops, stops the stream.
  {
    const char* was = std::getenv("TMPDIR");
    // The value is copied before setenv, which may invalidate the pointer from getenv. After that
    // the pointer is only compared with null.
    const std::string saved = was != nullptr ? was : "";
    setenv("TMPDIR", "/nonexistent-folder", 1);
    std::vector<long long> t;
    // Holding 0 hits in memory forces the use of a temporary file, which can't be made in a folder
    // that doesn't exist.
    EXPECT_FALSE(scanner::scanstream(matrices, views, settings, 2, [](const scanner::scanhit&) { return true; }, t, 0));
    // The old setting is put back, or removed if there was none, because the environment belongs
    // to the whole process and later tests would inherit the bad folder.
    if (was != nullptr) setenv("TMPDIR", saved.c_str(), 1);
    else unsetenv("TMPDIR");
    // With no limit on the hits held, the temporary file plays no part, so the false result has to
    // come from the taker refusing a hit.
    EXPECT_FALSE(scanner::scanstream(matrices, views, settings, 2, [](const scanner::scanhit&) { return false; }, t,
                                     std::numeric_limits<std::size_t>::max()));
  }
  for (const auto& [set, threads] : runs) {
    // The chosen kernel set stays in force until the next call of use, so it must be set before
    // each scan in this loop.
    scanner::scankernels::use(*set);
    const scanner::scanresult r = scanner::scansequences(matrices, views, settings, threads);
    EXPECT_EQ(r.tests, tests) << set->name;
    const std::vector<double> q = bh(r.hits);
    for (std::size_t k = 0; k < r.hits.size(); ++k) EXPECT_EQ(r.hits[k].qvalue, q[k]) << k;
    ASSERT_EQ(r.hits.size(), reference.size()) << set->name << " " << threads;
    // The same windows: the result is ordered by motif, sequence, position,
    // forward first, as the reference lists them.
    for (std::size_t k = 0; k < reference.size(); ++k) {
      const scanner::scanhit &a = r.hits[k], &b = reference[k];
      ASSERT_TRUE(a.motif == b.motif && a.sequence == b.sequence && a.start == b.start && a.reverse == b.reverse)
          << k << " at " << threads;
      EXPECT_EQ(a.score, b.score);
      EXPECT_EQ(a.pvalue, b.pvalue);
    }
    // Benjamini-Hochberg, the straightforward way, over each motif's hits
    // with the motif's windows as the tests.
    for (std::size_t m = 0; m < matrices.size(); ++m) {
      std::vector<double> p;
      for (const auto& h : r.hits)
        if (h.motif == static_cast<int>(m)) p.push_back(h.pvalue);
      // This second check takes, for each hit, the minimum over all ranks whose p-value is at
      // least its own. It doesn't depend on how ties are ordered, and it allows a small relative
      // error where bh demands equality.
      std::vector<double> sorted = p;
      std::sort(sorted.begin(), sorted.end());
      for (const auto& h : r.hits) {
        if (h.motif != static_cast<int>(m)) continue;
        double q = 1.0;
        for (std::size_t j = 0; j < sorted.size(); ++j)
          if (sorted[j] >= h.pvalue) q = std::min(q, sorted[j] * static_cast<double>(tests[m]) / (j + 1));
        EXPECT_NEAR(h.qvalue, q, 1e-12 * q);
      }
    }
  }
  // The choice of kernels outlasts the test, so the last set listed is left in use for the scans
  // that follow.
  scanner::scankernels::use(*scanner::scankernels::available().back());
  // Texts that are all empty have no window.
  const std::vector<std::string_view> empty{"", ""};
  const scanner::scanresult none = scanner::scansequences(matrices, empty, settings, 2);
  EXPECT_TRUE(none.hits.empty());
  // Each motif must still have its entry, holding zero, rather than the vector being empty.
  EXPECT_EQ(none.tests, std::vector<long long>(matrices.size(), 0));
}

// The head block can sit anywhere in a matrix; a batch whose last text is
// shorter than the block's offset must not have its head codes read past
// the batch (the sanitizer build fails this otherwise).
TEST(MotifScan, ShortLastTextsAndEveryHeadOffsetGiveTheReferenceHits) {
  std::mt19937_64 random(17);
  // The steps give offsets 0 and 1 for width 6, 0, 2, 4 and 6 for width 12, and 0, 6, 12 and 18
  // for width 24: ten matrices, with the block at or near both ends.
  std::vector<randomrows> rows;
  for (int width : {6, 12, 24})
    for (int offset = 0; offset + 5 <= width; offset += std::max(1, (width - 5) / 3)) {
      // Flat columns but five telling ones at `offset`, so the head block sits there.
      randomrows r;
      r.id = std::to_string(width) + "/" + std::to_string(offset);
      r.name = r.id;
      for (int j = 0; j < width; ++j) {
        std::array<double, 4> row{10, 10, 10, 10};
        // A telling column weighs 210 against 10 and a flat one 12 against 10, so nearly all of
        // the information lies in the five columns from offset.
        if (j >= offset && j < offset + 5) row[random() % 4] += 200;
        else row[random() % 4] += 2;
        r.rows.push_back(row);
      }
      rows.push_back(r);
    }
  scanner::scansettings settings;
  settings.pthreshold = 1e-2;
  // The first three are shorter than the narrowest matrix and give no window. ACGTAC has six
  // letters, exactly one window for width 6 and none for the wider matrices.
  for (const char* last : {"A", "ACG", "", "ACGTAC"}) {
    std::vector<std::string> texts;
    for (int i = 0; i < 5; ++i) texts.push_back(randomtext(random, 30 + random() % 200));
    texts.push_back(last);
    const std::vector<std::string_view> views(texts.begin(), texts.end());
    const std::array<double, 4> background{0.3, 0.2, 0.2, 0.3};
    std::vector<scanner::scanmatrix> matrices;
    for (const randomrows& r : rows) matrices.push_back(make(r, background, settings));
    std::vector<long long> tests;
    const auto reference = referencehits(matrices, texts, settings.pthreshold, tests);
    for (const scanner::scankernels::kernelset* set : scanner::scankernels::available()) {
      scanner::scankernels::use(*set);
      const scanner::scanresult r = scanner::scansequences(matrices, views, settings, 1);
      EXPECT_EQ(r.tests, tests) << set->name << " " << last;
      ASSERT_EQ(r.hits.size(), reference.size()) << set->name << " " << last;
      for (std::size_t k = 0; k < reference.size(); ++k)
        EXPECT_TRUE(r.hits[k].motif == reference[k].motif && r.hits[k].start == reference[k].start &&
                    r.hits[k].sequence == reference[k].sequence && r.hits[k].reverse == reference[k].reverse)
            << set->name << " " << k;
    }
  }
  scanner::scankernels::use(*scanner::scankernels::available().back());
}

TEST(MotifScan, MokaruScanReadsMemeAndTransfacFilesAndRefusesBadInput) {
  tempdir dir;
  std::mt19937_64 random(2);
  std::string fasta;
  // Sites of the matrix below planted in half of the sequences.
  for (int i = 0; i < 20; ++i) {
    std::string s = randomtext(random, 300);
    // Eight letters replace eight, so the sequence stays 300 long and the site covers positions
    // 101 to 108 counted from 1. It also overwrites any N drawn there.
    if (i % 2 == 0) s.replace(100, 8, "TGACTCAT");
    fasta += ">s" + std::to_string(i) + " some description\n" + s + "\n";
  }
  dir.write("in.fa", fasta);
  dir.write("one.meme",
            "MEME version 4\n\nALPHABET= ACGT\n\nstrands: + -\n\nBackground letter frequencies\n"
            "A 0.25 C 0.25 G 0.25 T 0.25\n\nMOTIF GCN4like alt\nletter-probability matrix: alength= 4 w= 8\n"
            "0.01 0.01 0.01 0.97\n0.01 0.01 0.97 0.01\n0.97 0.01 0.01 0.01\n0.01 0.97 0.01 0.01\n"
            "0.01 0.01 0.01 0.97\n0.01 0.97 0.01 0.01\n0.97 0.01 0.01 0.01\n0.01 0.01 0.01 0.97\n");
  auto mokaru = [&](const std::vector<std::string>& args) {
    // Going through env sets MOKARU_FREQFILES for the child process alone. The program runs in the
    // temporary folder, which is why the file names in the calls are relative.
    std::vector<std::string> command{"MOKARU_FREQFILES=" + sourcedir + "/FreqFiles", testsupport::program("mokaru"),
                                     "scan"};
    command.insert(command.end(), args.begin(), args.end());
    return testsupport::run("/usr/bin/env", command, dir.path());
  };
  auto r = mokaru({"one.meme", "in.fa"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::string header, line;
  std::getline(lines, header);
  EXPECT_EQ(header, "motif_id\tmotif_alt_id\tsequence_name\tstart\tstop\tstrand\tscore\tp-value\tq-value\t"
                    "matched_sequence");
  int planted = 0;
  while (std::getline(lines, line))
    if (line.find("\t101\t108\t+\t") != std::string::npos) {
      ++planted;
      // The rows must come in the order of the sequences: the first planted site found belongs to
      // s0, the second to s2 and the tenth to s18. The name ends at the first blank, without the
      // description.
      EXPECT_EQ(line.rfind("GCN4like\talt\ts" + std::to_string(2 * planted - 2) + "\t", 0), 0u) << line;
      EXPECT_EQ(line.substr(line.size() - 8), "TGACTCAT");
    }
  EXPECT_EQ(planted, 10);

  ASSERT_EQ(mokaru({"one.meme", "in.fa", "--background", "sc", "--p", "2e-4", "-o", "hits"}).status, 0);
  EXPECT_NE(dir.read("hits.tsv").find("\t101\t108\t+\t"), std::string::npos);
  // BED counts starts from 0 and leaves the end out, so the site at 101 to 108 in the table is 100
  // to 108 here. It must also be the file's first line.
  EXPECT_EQ(dir.read("hits.bed").rfind("s0\t100\t108\tGCN4like\t", 0), 0u);

  // A JASPAR file scans too.
  ASSERT_EQ(mokaru({sourcedir + "/motifs/JASPAR2024_CORE_nonredundant/JASPAR2024_CORE_fungi_non-redundant_pfms_transfac.txt",
                    "in.fa", "-o", "jaspar"})
                .status,
            0);
  EXPECT_NE(dir.read("jaspar.tsv").find("GCN4\ts0\t"), std::string::npos);

  // The first list names its type so that the element type can be deduced; the others follow it.
  // They cover a missing argument, a cutoff of zero or not a number, absent files, an unknown
  // background and an unknown option.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"one.meme"}, {"one.meme", "in.fa", "--p", "0"}, {"one.meme", "in.fa", "--p", "x"},
        {"missing.meme", "in.fa"}, {"one.meme", "missing.fa"}, {"one.meme", "in.fa", "--background", "NONE"},
        {"one.meme", "in.fa", "--frobnicate"}})
    EXPECT_EQ(mokaru(bad).status, 1) << bad.back();

  // Files that are not of DNA, or past the readers' limits, are refused by name.
  const std::string row20 = "0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 "
                            "0.05 0.05 0.05\n";
  std::string many = "MEME version 4\n\nALPHABET= ACGT\n\n";
  // The loop includes 100000 and so writes 100001 matrices, one more than allowed. Each is well
  // formed, which leaves the count as the reason for refusal.
  for (int k = 0; k <= 100000; ++k)
    many += "MOTIF m" + std::to_string(k) + "\nletter-probability matrix: alength= 4 w= 1\n0.1 0.2 0.3 0.4\n";
  // Pairs of a file's text and a part of the message it must cause. The twenty letters are
  // betrayed in turn by the ALPHABET line, by alength and, with neither given, by the length of a
  // row.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"MEME version 4\n\nALPHABET= ACDEFGHIKLMNPQRSTVWY\n\nMOTIF p\nletter-probability matrix: w= 1\n" + row20,
       "its alphabet is ACDEFGHIKLMNPQRSTVWY, not DNA's ACGT"},
      {"MEME version 4\n\nMOTIF p\nletter-probability matrix: alength= 20 w= 1\n" + row20,
       "its matrix p has 20 letters, not DNA's four"},
      {"MEME version 4\n\nMOTIF p\nletter-probability matrix: w= 1\n" + row20,
       "its matrix p has rows of 20 numbers, not DNA's four"},
      {"MEME version 4\n\nALPHABET \"Protein\" PROTEIN-LIKE\nA\nEND ALPHABET\n\nMOTIF p\n", "is not DNA's"},
      {many, "it holds more than the 100000 matrices a file may hold"},
  };
  for (const auto& [text, message] : refused) {
    dir.write("bad.meme", text);
    auto r = mokaru({"bad.meme", "in.fa"});
    EXPECT_EQ(r.status, 1) << message;
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    // A refused file must leave standard output empty, without even the header line.
    EXPECT_TRUE(r.out.empty());
  }
}

}  // namespace
