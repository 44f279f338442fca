// The lower bounds of the expected-frequency row against the row itself: never
// above it to the last bit, and close below it, for every length and number
// of mismatches, one and both strands, with oligos near their own reverse
// complement (where the second strand leaves oligos out) among them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "expectedfreq.h"
#include "memorytables.h"
#include "primitives.h"
#include "scorebound.h"
#include "scoring.h"

using namespace finder;

namespace {

std::string oligoof(std::uint32_t code, int W) {
  std::string s(W, 'A');
  for (int i = W - 1; i >= 0; --i, code >>= 2) s[i] = "ACGT"[code & 3u];
  return s;
}

// The oligos near both strands, one letter at a time over every position:
// the reference of the enumeration the bound tightens with.
void nearbothreference(int W, int e, std::uint32_t rc, std::uint32_t code, int pos, std::uint32_t y, int dr,
                       int dp, std::vector<std::uint32_t>& found) {
  if (dr > e || dp > e) return;
  if (pos == W) {
    found.push_back(y | static_cast<std::uint32_t>(dr) << 24 | static_cast<std::uint32_t>(dp) << 28);
    return;
  }
  const int shift = 2 * (W - 1 - pos);
  for (std::uint32_t a = 0; a < 4; ++a)
    nearbothreference(W, e, rc, code, pos + 1, y | a << shift, dr + (a != ((rc >> shift) & 3u)),
                      dp + (a != ((code >> shift) & 3u)), found);
}

TEST(ScoreBound, TheOligosNearBothStrandsAreEveryOneInOrder) {
  std::mt19937 random(11);
  std::vector<std::uint32_t> fast, reference;
  for (int W : {6, 8, 10, 12}) {
    const std::uint32_t mask = (1u << (2 * W)) - 1;
    for (int e = 0; e <= 4; ++e) {
      for (int k = 0; k < 30; ++k) {
        // Pairs at every distance, most of them close (where oligos are left out).
        const std::uint32_t code = random() & mask;
        std::uint32_t rc = code;
        for (int c = 0; c < k % (W + 1); ++c) rc ^= (1u + random() % 3) << (2 * (random() % W));
        if (k == 29) rc = detail::oligocode(reversepat(oligoof(code, W)));
        nearboth(W, e, rc, code, fast);
        reference.clear();
        nearbothreference(W, e, rc, code, 0, 0, 0, 0, reference);
        ASSERT_EQ(fast, reference) << "W " << W << " e " << e << " " << oligoof(code, W) << " " << oligoof(rc, W);
      }
    }
  }
}

TEST(ScoreBound, TheLowerRowIsBelowTheExactRowAndClose) {
  const freqtables tables = testsupport::skewedtables();
  std::mt19937 random(5);
  for (int W : {6, 8, 10, 12}) {
    const int maxe = W == 8 ? 3 : W == 10 ? 4 : coverede(W);
    // The oligos bounded, and their reverse complements, whose sums are built.
    std::vector<std::string> oligos;
    for (int k = 0; k < 40 * 2 * (maxe + 1); ++k) {
      std::string P = oligoof(random() & ((1u << (2 * W)) - 1), W);
      if (k % 4 == 1) {
        // Near its reverse complement: a palindrome with a few changes.
        const std::string half = P.substr(0, W / 2);
        P = half + reversepat(half);
        for (int c = 0; c < k % 5; ++c) P[random() % W] = "ACGT"[random() % 4];
      }
      oligos.push_back(P);
    }
    std::vector<std::uint32_t> wanted;
    for (const std::string& P : oligos) {
      wanted.push_back(detail::oligocode(P));
      wanted.push_back(detail::oligocode(reversepat(P)));
    }
    const spheretables sp = buildspheres(tables, W, maxe, 3, wanted);
    std::size_t next = 0;
    for (int e = 0; e <= maxe; ++e) {
      for (int reversed : {0, 1}) {
        for (int k = 0; k < 40; ++k) {
          const std::string P = oligos[next++];
          const std::string RC = reversepat(P);
          const std::vector<double> exact = expectedrow(tables, P, e, reversed);
          double low[5];
          lowerrow(sp, tables, detail::oligocode(P), detail::oligocode(RC), e, reversed, low);
          double loose[5];
          lowerrow(sp, tables, detail::oligocode(P), detail::oligocode(RC), e, reversed, loose, false);
          for (int b = 0; b <= e; ++b) {
            EXPECT_LE(loose[b], low[b]) << P;
            const std::string label = P + " W " + std::to_string(W) + " e " + std::to_string(e) +
                                      " S " + std::to_string(reversed) + " level " + std::to_string(b);
            EXPECT_LE(low[b], exact[b]) << label;
            EXPECT_GE(low[b], exact[b] * 0.995) << label;
          }
        }
      }
    }
  }
}

TEST(ScoreBound, TheScoreBoundIsAboveTheScore) {
  // Scores of made-up counts from the exact row against the bound from the
  // lower row: above, and by little.
  const freqtables tables = testsupport::skewedtables();
  std::mt19937 random(8);
  std::vector<std::string> oligos;
  std::vector<std::uint32_t> wanted;
  for (int k = 0; k < 100; ++k) {
    oligos.push_back(oligoof(random() & 0xFFFFFu, 10));
    wanted.push_back(detail::oligocode(oligos.back()));
    wanted.push_back(detail::oligocode(reversepat(oligos.back())));
  }
  const spheretables sp = buildspheres(tables, 10, 3, 2, wanted);
  std::size_t next = 0;
  for (int onlybest : {1, 0}) {
    for (int k = 0; k < 50; ++k) {
      const std::string P = oligos[next++];
      const std::vector<double> E = expectedrow(tables, P, 3, 1);
      double low[5];
      lowerrow(sp, tables, detail::oligocode(P), detail::oligocode(reversepat(P)), 3, 1, low);
      scoresummary sum;
      double score = 0.0;
      long long totlen = 0;
      for (int t = 0; t < 200; ++t) {
        const int L = 100 + static_cast<int>(random() % 400), b = static_cast<int>(random() % 4);
        const int n = 1 + static_cast<int>(random() % 5);
        totlen += L;
        if (random() % 3 == 0) continue;
        score += std::log(static_cast<double>(n)) - (std::log(static_cast<double>(L)) + std::log(E[b]));
        sum.logs += std::log(static_cast<double>(n)) - std::log(static_cast<double>(L));
        sum.magnitude += std::log(static_cast<double>(n)) + std::log(static_cast<double>(L));
        ++sum.atlevel[b];
        sum.total += n;
      }
      if (!onlybest)
        score += std::log(static_cast<double>(sum.total)) -
                 (std::log(static_cast<double>(totlen)) + std::log(E[3]));
      const double bound = upperscore(sum, low, 3, onlybest, totlen);
      EXPECT_GE(bound, score);
      EXPECT_LE(bound, score + 1.0);
    }
  }
}

// The bound of an uncounted candidate against every way the sequences can
// hold the windows it allows: exhaustively over small cases (each sequence
// without occurrences, or with its best n occurrences at some b, at most
// windows[b] occurrences at b in all), never below the best score, with
// and without -M, and not far above it.
TEST(ScoreBound, TheUncountedBoundIsAboveEveryScoreTheWindowsAllow) {
  std::mt19937 random(21);
  int cases = 0;
  for (int round = 0; round < 300; ++round) {
    const int e = static_cast<int>(random() % 3), sequences = 1 + static_cast<int>(random() % 4);
    std::vector<int> lengths;
    long long totlen = 0;
    for (int t = 0; t < sequences; ++t) {
      lengths.push_back(round % 2 ? 40 : 12 + static_cast<int>(random() % 60));
      totlen += lengths.back();
    }
    double windows[5], row[5];
    for (int b = 0; b <= e; ++b) {
      windows[b] = static_cast<double>(random() % 4);
      // Rows from small (each occurrence worth much) to above a window's share.
      row[b] = std::exp(-static_cast<double>(random() % 700) / 100.0);
    }
    const long long counted = round % 3 == 0 ? static_cast<long long>(random() % 5) : 0;
    const lengthlogs logs(lengths, 1);
    for (bool onlybest : {true, false}) {
      const double bound = uncountedscore(windows, row, e, onlybest, totlen, counted, logs);
      // Every assignment: per sequence 0 (none) or 1 + b * 4 + (n - 1), n <= 3.
      const int options = 1 + (e + 1) * 3;
      int all = 1;
      for (int t = 0; t < sequences; ++t) all *= options;
      double best = -std::numeric_limits<double>::infinity();
      for (int a = 0; a < all; ++a) {
        int used[5] = {0, 0, 0, 0, 0}, v = a;
        long long total = counted;
        double score = 0.0;
        for (int t = 0; t < sequences; ++t, v /= options) {
          const int o = v % options;
          if (o == 0) continue;
          const int b = (o - 1) / 3, n = 1 + (o - 1) % 3;
          used[b] += n;
          total += n;
          score += std::log(static_cast<double>(n)) -
                   (std::log(static_cast<double>(lengths[t])) + std::log(row[b]));
        }
        bool fits = true;
        for (int b = 0; b <= e; ++b) fits = fits && used[b] <= windows[b];
        if (!fits) continue;
        if (!onlybest) {
          if (total == 0) continue;  // no occurrence: no score
          score += std::log(static_cast<double>(total)) -
                   (std::log(static_cast<double>(totlen)) + std::log(row[e]));
        }
        best = std::max(best, score);
      }
      if (best == -std::numeric_limits<double>::infinity()) continue;
      ++cases;
      EXPECT_GE(bound, best) << "round " << round << " M " << !onlybest;
      EXPECT_LE(bound, best + 2.0 + sequences) << "round " << round << " M " << !onlybest;
    }
  }
  EXPECT_GT(cases, 400);
}

}  // namespace

namespace {

// The relaxation the uncounted bound takes its lowest point of, at one
// lambda, straight from its definition (onlybest): each level's largest
// S (log(X / S) + c - lambda) over 0 <= S <= X, plus lambda less each
// sequence's log-length where that gains.
double relaxationat(const double* windows, const double* row, int e, const std::vector<double>& logs, double lambda) {
  double v = 0.0;
  for (int b = 0; b <= e; ++b) {
    if (!(windows[b] > 0)) continue;
    const double c = -std::log(row[b]), S = windows[b] * std::exp(c - 1.0 - lambda);
    v += S <= windows[b] ? S : windows[b] * (c - lambda);
  }
  for (double l : logs) v += std::max(0.0, lambda - l);
  return v;
}

}  // namespace

// The uncounted bound sits at the relaxation's lowest point: not above its
// value at any lambda of a fine grid (nor far below the grid's lowest), on
// sequences of one length (a single step, as generated promoters have) and
// of many, with levels from empty to thousands of windows.
TEST(ScoreBound, TheUncountedBoundIsTheRelaxationsLowestPoint) {
  std::mt19937 random(23);
  for (int round = 0; round < 200; ++round) {
    const int e = static_cast<int>(random() % 5), sequences = 1 + static_cast<int>(random() % 300);
    std::vector<int> lengths;
    long long totlen = 0;
    for (int t = 0; t < sequences; ++t) {
      lengths.push_back(round % 2 ? 500 : 20 + static_cast<int>(random() % 2000));
      totlen += lengths.back();
    }
    double windows[5], row[5];
    for (int b = 0; b <= e; ++b) {
      windows[b] = random() % 4 == 0 ? 0.0 : static_cast<double>(random() % (1 + 20 * sequences));
      row[b] = std::exp(-static_cast<double>(random() % 1400) / 100.0);
    }
    const lengthlogs logs(lengths, 1);
    const double bound = uncountedscore(windows, row, e, true, totlen, 0, logs);
    double lowest = std::numeric_limits<double>::infinity(), magnitude = 1.0;
    for (double lambda = -5.0; lambda <= 25.0; lambda += 1e-3)
      lowest = std::min(lowest, relaxationat(windows, row, e, logs.ascending, lambda));
    for (int b = 0; b <= e; ++b) magnitude += windows[b] * (1.0 - std::log(row[b]));
    for (double l : logs.ascending) magnitude += l;
    EXPECT_LE(bound, lowest + 1e-6 * magnitude) << "round " << round;
    EXPECT_GE(bound, lowest - 1e-3 * magnitude) << "round " << round;
  }
}
