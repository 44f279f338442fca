// The adviser's and locator's letter primitives, sequence reader and scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <random>

#include "alphabet.h"
#include "occscan.h"
#include "oligoletters.h"
#include "seqreader.h"
#include "testsupport.h"

using namespace oligoscan;
using testsupport::tempdir;

namespace {

TEST(OligoPrimitives, LettersAndComplements) {
  const std::pair<char, int> codes[] = {{'a', 0}, {'c', 1}, {'g', 2}, {'t', 3}, {'$', 4},
                                        {'A', -1}, {'n', -1}, {' ', -1}};
  for (auto [c, code] : codes) EXPECT_EQ(mokaru::codelowercase(c), code) << c;
  const std::pair<char, char> complements[] = {{'a', 'T'}, {'A', 'T'}, {'g', 'C'}, {'G', 'C'},
                                               {'t', 'A'}, {'x', 'X'}, {'n', 'N'}, {'$', '$'}};
  for (auto [c, rc] : complements) EXPECT_EQ(mokaru::complementupper(c), rc) << c;
  EXPECT_EQ(revpattern("ACGTT"), "AACGT");
  EXPECT_EQ(revpattern("acgn"), "NCGT");
  EXPECT_EQ(revpattern(""), "");
}

seqstore read(const std::string& content, int reversed = 0, int* status = nullptr,
              std::string* err = nullptr) {
  tempdir dir;
  dir.write("in.fa", content);
  seqstore store;
  store.reversed = reversed;
  std::FILE* e = std::tmpfile();
  const int s = readseqs(dir.file("in.fa"), store, e);
  if (status) *status = s;
  if (err) {
    std::rewind(e);
    for (int c; (c = std::getc(e)) != EOF;) err->push_back(static_cast<char>(c));
  }
  std::fclose(e);
  return store;
}

TEST(SequenceReader, LineRuleFoldsToLowerCaseAndKeepsInnerCharacters) {
  seqstore s = read("\n  \n>one\nACGT\nttga\n>two\n  acgt\nACGT\r\n>three\nac gt\n>empty\n>" +
                    std::string(50, 'x') + "\nNn$\n");
  ASSERT_EQ(s.totseq, 5);
  EXPECT_EQ(s.sequence[0], "acgtttga");
  EXPECT_EQ(s.sequence[1], "acgtacgt");  // the CR of a CRLF line end goes with it
  EXPECT_EQ(s.sequence[2], "ac gt");
  EXPECT_EQ(s.sequence[3], "");
  EXPECT_EQ(s.sequence[4], "nn$");
  EXPECT_EQ(s.lens, (std::vector<int>{8, 8, 5, 0, 3}));
  EXPECT_EQ(s.name[0], ">one");
  EXPECT_EQ(s.name[4], ">" + std::string(38, 'x'));
}

TEST(SequenceReader, BothStrandsAppendTheUpperCaseReverseComplement) {
  seqstore s = read(">a\nACGTACGT\n>b\naacn\n>c\n", 1);
  EXPECT_EQ(s.sequence[0], "acgtacgtACGTACGT");
  EXPECT_EQ(s.sequence[1], "aacnNGTT");
  EXPECT_EQ(s.sequence[2], "");
  EXPECT_EQ(s.lens, (std::vector<int>{8, 4, 0}));
}

TEST(SequenceReader, RefusesMissingAndNonFastaInput) {
  for (const char* content : {"", "\n\n", "ACGT\n>a\nACGT\n"}) {
    int status = 0;
    std::string err;
    read(content, 0, &status, &err);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "\nInput file not in FASTA format\nExiting program\n");
  }
  seqstore store;
  std::FILE* e = std::tmpfile();
  EXPECT_EQ(readseqs("/nonexistent/in.fa", store, e), 1);
  std::fclose(e);
}

// Collects what scanbest hands over.
struct listing {
  std::vector<occurrence> occs;
  std::vector<std::vector<int>> letters;
  countmatrix best;
};

listing listed(const seqstore& s, const std::string& oligo, const occstats& st, double above) {
  listing l;
  l.best = scanbest(s, oligo, st, [above](double p) { return p > above; },
                    [&](const occurrence& o) {
                      l.occs.push_back(o);
                      l.letters.emplace_back(o.nuclei, o.nuclei + oligo.size());
                    });
  return l;
}

TEST(OccurrenceScan, CountsScoresAndListsTheWindowsOfOneStrand) {
  seqstore s = read(">a\nACGTACGT\n");
  occstats st = scanoccs(s, "ACGT", 0);
  EXPECT_EQ(st.total, 2);
  EXPECT_EQ(st.counts, (countmatrix{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 2}}));
  EXPECT_EQ(st.maxsum, 0.0);
  EXPECT_DOUBLE_EQ(st.minsum, 4 * std::log(0.001));
  const int acgt[] = {0, 1, 2, 3}, cgta[] = {1, 2, 3, 0};
  EXPECT_EQ(matchperc(st, acgt), 100.0);
  EXPECT_EQ(matchperc(st, cgta), -INFINITY);
  listing l = listed(s, "ACGT", st, -1e300);
  ASSERT_EQ(l.occs.size(), 2u);
  EXPECT_EQ(l.occs[0].position, 1);
  EXPECT_EQ(l.occs[1].position, 5);
  EXPECT_TRUE(l.occs[0].strong);
  EXPECT_EQ(l.best, st.counts);
  // Case is ignored when mismatches are counted.
  EXPECT_EQ(scanoccs(read(">a\nacGt\n"), "ACGT", 0).total, 1);
  EXPECT_EQ(scanoccs(read(">a\nACGT\n"), "acgt", 0).total, 1);
}

TEST(OccurrenceScan, BothStrandsSkipTheJointAndCountReversePositions) {
  seqstore s = read(">a\nACGTACGT\n", 1);
  occstats st = scanoccs(s, "ACGT", 0);
  EXPECT_EQ(st.total, 4);  // p = 0, 4 forward; 8, 12 on the reverse half
  listing l = listed(s, "ACGT", st, 50);
  ASSERT_EQ(l.occs.size(), 4u);
  EXPECT_EQ(l.occs[2].start, 8);
  EXPECT_TRUE(l.occs[2].reverse);
  EXPECT_EQ(l.occs[2].position, 5);  // 2 x 8 - 8 - 4 + 1
  EXPECT_EQ(l.occs[3].position, 1);
  // Sequence of 20, oligo of 6: start 25 of the doubled text is position 10.
  seqstore t = read(">a\nAAAAAAAAAAAAAAAAAAAA\n", 1);
  occstats all = scanoccs(t, "AAAAAA", 6);
  listing every = listed(t, "AAAAAA", all, -1e300);
  bool found = false;
  for (const occurrence& o : every.occs)
    if (o.start == 25) found = o.position == 10 && o.reverse;
  EXPECT_TRUE(found);
  EXPECT_EQ(all.total, 30);  // 15 forward and 15 reverse windows; starts 15 ... 19 skipped
}

TEST(OccurrenceScan, UnusableWindowsAreNeverCountedOrListed) {
  seqstore s = read(">a\nACGTnACGT ACGT$ACGTNACG\rT\n");
  occstats st = scanoccs(s, "ACGT", 4);  // every usable window within the limit
  EXPECT_EQ(st.total, 4);  // the four ACGT; no window with n, blank, $, N or \r
  EXPECT_EQ(listed(s, "ACGT", st, -1e300).occs.size(), 4u);
  // A negative limit counts nothing: every percentage is not a number.
  occstats none = scanoccs(s, "ACGT", -1);
  EXPECT_EQ(none.total, 0);
  const int acgt[] = {0, 1, 2, 3};
  EXPECT_TRUE(std::isnan(matchperc(none, acgt)));
  listing l = listed(s, "ACGT", none, -1e300);
  EXPECT_TRUE(l.occs.empty());
  EXPECT_EQ(l.best, (countmatrix(4, {0, 0, 0, 0})));
}

TEST(OccurrenceScan, ListedPercentagesEqualMatchpercToTheBit) {
  seqstore s = read(">a\nGATTACNCATTACNGTTTAC\n>b\nGATAACNGATTTCNCTTTTCGATTAC\n", 1);
  occstats st = scanoccs(s, "GATTAC", 1);
  listing l = listed(s, "GATTAC", st, -1e300);
  ASSERT_GT(l.occs.size(), 5u);
  for (std::size_t k = 0; k < l.occs.size(); ++k) {
    EXPECT_EQ(l.occs[k].percentage, matchperc(st, l.letters[k].data()));
    EXPECT_EQ(l.occs[k].strong, l.occs[k].percentage >= 90.0);
  }
}

// The straightforward scan: every window of every text compared letter by
// letter, case ignored, usable when it holds only a, c, g, t and (with both
// strands) does not straddle the joint.
occstats plainscan(const seqstore& s, const std::string& oligo, int MAXERR) {
  const int m = static_cast<int>(oligo.size());
  occstats st;
  st.counts.assign(m, {0, 0, 0, 0});
  for (int i = 0; i < s.totseq; ++i) {
    const int L = s.lens[i], n = s.reversed ? 2 * L : L;
    for (int p = 0; p + m <= n; ++p) {
      if (s.reversed && p < L && p + m > L) continue;
      std::string w = s.sequence[i].substr(p, m);
      for (char& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (w.find_first_not_of("acgt") != std::string::npos) continue;
      int d = 0;
      for (int j = 0; j < m; ++j) d += w[j] != std::tolower(static_cast<unsigned char>(oligo[j]));
      if (d > MAXERR) continue;
      ++st.total;
      for (int j = 0; j < m; ++j) ++st.counts[j][mokaru::codelowercase(w[j])];
    }
  }
  return st;
}

TEST(OccurrenceScan, TheFastScansGiveTheStraightforwardCountsAndHolders) {
  std::mt19937 random(11);
  for (int round = 0; round < 60; ++round) {
    std::string fasta;
    const int sequences = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < sequences; ++i) {
      fasta += ">s\n";
      const int L = static_cast<int>(random() % 90);
      for (int k = 0; k < L; ++k) fasta += random() % 40 == 0 ? "nN$x"[random() % 4] : "ACGTacgt"[random() % 8];
      fasta += "\n";
    }
    const seqstore s = read(fasta, static_cast<int>(round % 2));
    const int m = round % 10 == 9 ? 33 + static_cast<int>(random() % 6) : 1 + static_cast<int>(random() % 14);
    std::string oligo;
    for (int j = 0; j < m; ++j) oligo += random() % 25 == 0 ? 'n' : "ACGTacgt"[random() % 8];
    for (int MAXERR : {-1, 0, 1, m / 3, m / 2, m}) {
      const occstats fast = scanoccs(s, oligo, MAXERR), plain = plainscan(s, oligo, MAXERR);
      ASSERT_EQ(fast.total, plain.total) << oligo << " " << MAXERR;
      ASSERT_EQ(fast.counts, plain.counts) << oligo << " " << MAXERR;
      if (fast.total == 0) continue;
      for (double threshold : {0.0, 50.0, 85.0, 90.0, 99.0, 100.0}) {
        std::vector<char> holds(s.totseq, 0);
        scanbest(s, oligo, fast, [&](double p) { return p >= threshold; },
                 [&](const occurrence& o) { holds[o.sequence] = 1; });
        EXPECT_EQ(sequencesreaching(s, fast, threshold), std::count(holds.begin(), holds.end(), 1))
            << oligo << " " << MAXERR << " " << threshold;
      }
    }
  }
}

// Many oligos counted at once in a store of forward texts (as the control
// is) give what each one's own scan of every window gives: lengths from 1 to past the set's
// (counted one by one), letters other than A, C, G, T in some, every
// MAXERR, one and both strands, 1 and 3 threads.
TEST(OccurrenceScan, ManyOligosAtOnceGiveEachOnesOwnScan) {
  std::mt19937 random(12);
  for (int round = 0; round < 40; ++round) {
    seqstore s;
    s.forwardonly = true;
    s.reversed = round % 2;
    s.totseq = 1 + static_cast<int>(random() % 80);
    for (int i = 0; i < s.totseq; ++i) {
      std::string text;
      const int L = static_cast<int>(random() % 120);
      for (int k = 0; k < L; ++k) text += random() % 50 == 0 ? 'n' : "acgt"[random() % 4];
      s.header.push_back(">s");
      s.name.push_back("s");
      s.sequence.push_back(text);
      s.lens.push_back(L);
    }
    std::vector<std::pair<std::string, int>> oligos;
    for (int k = 0; k < 12; ++k) {
      const int m = 1 + static_cast<int>(random() % 15);
      std::string oligo;
      for (int j = 0; j < m; ++j) oligo += random() % 30 == 0 ? 'N' : "ACGT"[random() % 4];
      oligos.emplace_back(oligo, static_cast<int>(random() % (m + 2)) - 1);
    }
    // Each oligo's own scan of the same texts stored as the reader stores
    // them (the reverse complement appended), which scans every window.
    seqstore appended = s;
    appended.forwardonly = false;
    if (s.reversed)
      for (int i = 0; i < s.totseq; ++i) {
        std::string& text = appended.sequence[i];
        const int L = s.lens[i];
        text.resize(2 * L);
        for (int j = 0; j < L; ++j) text[2 * L - 1 - j] = mokaru::complementupper(text[j]);
      }
    for (int threads : {1, 3}) {
      const std::vector<occstats> all = scanoccsall(s, oligos, threads);
      ASSERT_EQ(all.size(), oligos.size());
      for (std::size_t k = 0; k < oligos.size(); ++k) {
        const occstats one = scanoccs(appended, oligos[k].first, oligos[k].second);
        const std::string label = oligos[k].first + " " + std::to_string(oligos[k].second);
        EXPECT_EQ(all[k].total, one.total) << label;
        EXPECT_EQ(all[k].counts, one.counts) << label;
        // Bit for bit, not-a-number (no window counted) included.
        EXPECT_EQ(std::memcmp(&all[k].minsum, &one.minsum, sizeof(double)), 0) << label;
        EXPECT_EQ(std::memcmp(&all[k].maxsum, &one.maxsum, sizeof(double)), 0) << label;
      }
      // The holders of each, many at once, as each one's own scan of every window finds them.
      for (double threshold : {0.0, 50.0, 85.0, 90.0, 99.0, 100.0}) {
        const std::vector<int> holders = sequencesreachingall(s, all, threshold, threads);
        ASSERT_EQ(holders.size(), oligos.size());
        for (std::size_t k = 0; k < oligos.size(); ++k)
          EXPECT_EQ(holders[k], sequencesreaching(appended, all[k], threshold))
              << oligos[k].first << " " << oligos[k].second << " " << threshold;
      }
    }
  }
}

}  // namespace
