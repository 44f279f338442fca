// Known-motif enrichment and centrality: planted peaks (one site at the
// summits, one anywhere), the tails against exact sums, q-values recomputed
// from the table an analysis writes.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <sstream>

#include "centrality.h"
#include "exportformats.h"
#include "knownenrichment.h"
#include "testsupport.h"

using testsupport::tempdir;

namespace {

const std::string sourcedir = MOKARU_SOURCE_DIR;

std::string randomtext(std::mt19937_64& random, int length) {
  std::string s;
  for (int k = 0; k < length; ++k) s += "ACGT"[random() % 4];
  return s;
}

const motifexport::knownresult& named(const std::vector<motifexport::knownresult>& all, const std::string& name) {
  for (const auto& r : all)
    if (r.name == name) return r;
  static const motifexport::knownresult none;
  ADD_FAILURE() << name << " not scanned";
  return none;
}

TEST(KnownMotifs, ASiteAtTheSummitsIsEnrichedAndCentralOneAnywhereOnlyEnriched) {
  std::vector<motifexport::knownmatrix> matrices;
  ASSERT_TRUE(motifexport::readmatrices(
      sourcedir + "/motifs/JASPAR2024_CORE_nonredundant/JASPAR2024_CORE_fungi_non-redundant_pfms_transfac.txt",
      matrices, stderr));
  std::mt19937_64 random(8);
  std::vector<std::string> peaks, control;
  for (int i = 0; i < 300; ++i) {
    std::string s = randomtext(random, 200);
    // REB1's site within 10 bases of the summit in half the peaks, GCN4's
    // anywhere in another half.
    if (i % 2 == 0) s.replace(96 + random() % 10 - 5, 8, "TTACCCGG");
    if (i % 4 < 2) s.replace(random() % 190, 8, "TGACTCAT");
    peaks.push_back(s);
  }
  for (int i = 0; i < 600; ++i) control.push_back(randomtext(random, 200));
  const std::vector<std::string_view> in(peaks.begin(), peaks.end()), out(control.begin(), control.end());
  for (int threads : {1, 3}) {
    const auto known = motifexport::enrichknown(matrices, in, out, {0.25, 0.25, 0.25, 0.25}, true, true, threads);
    ASSERT_EQ(known.size(), matrices.size());
    for (std::size_t k = 1; k < known.size(); ++k) EXPECT_LE(known[k - 1].log10p, known[k].log10p);
    const auto& reb1 = named(known, "REB1");
    const auto& gcn4 = named(known, "GCN4");
    EXPECT_LT(reb1.log10q, -10);
    EXPECT_LT(gcn4.log10q, -10);
    EXPECT_GE(reb1.sequences, 140);  // a few planted sites are overwritten by the other
    ASSERT_TRUE(reb1.centred.tested);
    ASSERT_TRUE(gcn4.centred.tested);
    EXPECT_LT(reb1.centred.log10p, -20);
    EXPECT_LE(reb1.centred.window, 40);
    EXPECT_GT(gcn4.centred.log10p, -2);
    // A factor whose site was not planted is not enriched.
    EXPECT_GT(named(known, "MCM1").log10q, std::log10(0.05));
    EXPECT_FALSE(reb1.tfclass.empty());  // read from the record's CC lines
  }
}

// Peaks of mixed lengths, as ChIP sets are (a few far shorter than the
// rest): each site is measured against its own sequence's places, so two
// short peaks no longer blind the test.
TEST(Centrality, MixedLengthsAreEachMeasuredAgainstTheirOwnPlaces) {
  std::mt19937_64 random(21);
  std::vector<int> lengths{78, 89};
  while (lengths.size() < 600) lengths.push_back(280 + static_cast<int>(random() % 40));
  const int width = 10;
  std::vector<int> central, anywhere;
  for (int l : lengths) {
    // Within 40 bases of the summit, as a factor's sites lie in its peaks.
    central.push_back(std::max(0, l / 2 - width / 2 + static_cast<int>(random() % 81) - 40));
    anywhere.push_back(static_cast<int>(random() % static_cast<unsigned>(l - width + 1)));
  }
  const motifexport::centrality c = motifexport::centralityof(central, lengths, width);
  ASSERT_TRUE(c.tested);
  EXPECT_LT(c.log10p, -100);
  EXPECT_LE(c.window, 100);
  EXPECT_GT(motifexport::centralityof(anywhere, lengths, width).log10p, -2);
  // Such a set looks like peaks; promoters of mixed lengths do not.
  EXPECT_TRUE(motifexport::peaklengths(lengths));
  EXPECT_FALSE(motifexport::equallengths(lengths));
  EXPECT_FALSE(motifexport::peaklengths({100, 300, 500, 800, 1000, 1200}));
}

// The bound on a sum of unequal shares is a bound: never below the exact
// tail (a sum over every outcome count), and within reach of it.
TEST(Centrality, TheTailOfUnequalSharesBoundsTheExactOne) {
  std::mt19937_64 random(22);
  for (int round = 0; round < 200; ++round) {
    const int n = 1 + static_cast<int>(random() % 40);
    std::vector<double> shares;
    for (int i = 0; i < n; ++i) shares.push_back(static_cast<double>(1 + random() % 999) / 1000.0);
    std::vector<double> d{1.0};  // the distribution of the count, trial by trial
    for (double q : shares) {
      std::vector<double> next(d.size() + 1, 0.0);
      for (std::size_t j = 0; j < d.size(); ++j) {
        next[j] += d[j] * (1 - q);
        next[j + 1] += d[j] * q;
      }
      d.swap(next);
    }
    for (int k = 0; k <= n; ++k) {
      double tail = 0.0;
      for (int j = k; j <= n; ++j) tail += d[j];
      EXPECT_GE(motifexport::log10unequaltail(k, shares), std::log10(tail) - 1e-9) << n << " " << k;
    }
  }
}

TEST(KnownMotifs, TailsAndQValuesAgreeWithStraightforwardSums) {
  struct row {
    int k, n;
    double q;
  };
  for (const row& r : {row{3, 10, 0.2}, row{30, 40, 0.1}, row{7, 500, 0.001}, row{1, 1, 0.5}}) {
    double sum = 0;
    for (int j = r.k; j <= r.n; ++j)
      sum += std::exp(std::lgamma(r.n + 1.0) - std::lgamma(j + 1.0) - std::lgamma(r.n - j + 1.0) + j * std::log(r.q) +
                      (r.n - j) * std::log1p(-r.q));
    EXPECT_NEAR(motifexport::log10binomialtail(r.k, r.n, r.q), std::log10(sum), 1e-9) << r.k << " " << r.n;
  }
  // Far below a double: every one of 2000 at 1e-3.
  EXPECT_NEAR(motifexport::log10binomialtail(2000, 2000, 1e-3), -6000.0, 1e-6);
  const std::vector<double> p = {-1.0, -5.0, -0.2, -5.0, -3.0, -400.0};
  const std::vector<double> q = motifexport::log10qvalues(p);
  // By hand: sorted -400, -5, -5, -3, -1, -0.2 with m = 6.
  const double expected[] = {-1.0 + std::log10(6.0 / 5), -5.0 + std::log10(6.0 / 3), -0.2,
                             -5.0 + std::log10(6.0 / 3), -3.0 + std::log10(6.0 / 4), -400.0 + std::log10(6.0)};
  for (std::size_t k = 0; k < p.size(); ++k) EXPECT_NEAR(q[k], expected[k], 1e-12) << k;
}

TEST(KnownMotifs, TheKnownTableOfAnAnalysisReadsBackWithItsQValues) {
  tempdir dir;
  const auto r = testsupport::runshippedexample(dir, sourcedir, "MET_up800_noorf.fa");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> comments;
  const auto rows = testsupport::tablerows(dir.read("MET_up800_noorf.fa.known.tsv"), &comments);
  EXPECT_EQ(comments.size(), 3u);
  ASSERT_GT(rows.size(), 100u);  // every fungal matrix
  // Ranked by p; the q-values Benjamini-Hochberg's of the written p-values.
  const double m = static_cast<double>(rows.size());
  double least = 0;
  for (std::size_t k = rows.size(); k-- > 0;) {
    const double logp = std::stod(rows[k].at("log10_p"));
    if (k + 1 < rows.size()) {
      EXPECT_LE(logp, std::stod(rows[k + 1].at("log10_p")));
    }
    least = std::min(least, logp + std::log10(m / static_cast<double>(k + 1)));
    EXPECT_NEAR(std::log10(std::stod(rows[k].at("q_value"))), least, 0.005) << k;
  }
  // CACGTG binders lead in the MET regulon.
  bool bhlh = false;
  for (std::size_t k = 0; k < 3; ++k) bhlh = bhlh || rows[k].at("name") == "CBF1" || rows[k].at("name") == "TYE7";
  EXPECT_TRUE(bhlh) << rows[0].at("name");
  EXPECT_NE(dir.read("MET_up800_noorf.fa.summary.html").find("id=\"known\""), std::string::npos);
}

}  // namespace
