/*
 * Compares a motif with known profiles column by column and ranks the closest. Correlations
 * between all query and target columns are tabulated once per strand, and bestoffset slides along
 * these tables to find the highest-scoring placement. The p-value reuses the same tables:
 * shuffling the query only changes the order in which its rows are read, so no correlation is
 * computed again. Candidates are therefore cut to ten by similarity first, and only those go
 * through the shuffles before the final ranking.
 */
#include "knownfactors.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "dinucshuffle.h"

namespace motifexport {

profile toprofile(const std::vector<std::array<double, 4>>& rows) {
  profile p;
  for (const auto& row : rows) {
    const double total = row[0] + row[1] + row[2] + row[3];
    std::array<double, 4> column;
    // A row of 8, 0, 2, 0 becomes 0.8, 0, 0.2, 0. The fallback for a zero total avoids dividing by
    // zero, and such a column then correlates 0 with every other.
    for (int b = 0; b < 4; ++b) column[b] = total > 0.0 ? row[b] / total : 0.25;
    p.push_back(column);
  }
  return p;
}

double columnbits(const std::array<double, 4>& column) {
  double h = 2.0;
  // Zero entries are skipped because log2(0) is minus infinity and 0 times that is not a number.
  // Two letters at 0.5 each give 2 - 0.5 - 0.5 = 1 bit.
  for (double x : column)
    if (x > 0) h += x * std::log2(x);
  return h;
}

double columncorrelation(const std::array<double, 4>& x, const std::array<double, 4>& y) {
  const double mx = (x[0] + x[1] + x[2] + x[3]) / 4.0;
  const double my = (y[0] + y[1] + y[2] + y[3]) / 4.0;
  double sxy = 0.0, sxx = 0.0, syy = 0.0;
  for (int b = 0; b < 4; ++b) {
    sxy += (x[b] - mx) * (y[b] - my);
    sxx += (x[b] - mx) * (x[b] - mx);
    syy += (y[b] - my) * (y[b] - my);
  }
  // A constant column has no variance and would divide by zero; the small bound also catches one
  // that is constant except for rounding.
  if (sxx <= 1e-12 || syy <= 1e-12) return 0.0;
  return sxy / std::sqrt(sxx * syy);
}

profile reversecomplement(const profile& p) {
  profile r(p.rbegin(), p.rend());
  // With letters in the order A C G T, reversing the four entries swaps each with its complement.
  // The new column is built in full before it is assigned, so no entry is overwritten before it is
  // read.
  for (auto& column : r) column = {column[3], column[2], column[1], column[0]};
  return r;
}

namespace {

// Column correlations of every query column with every target column.
std::vector<std::vector<double>> correlations(const profile& query, const profile& target) {
  std::vector<std::vector<double>> c(query.size(), std::vector<double>(target.size()));
  for (std::size_t i = 0; i < query.size(); ++i)
    for (std::size_t j = 0; j < target.size(); ++j) c[i][j] = columncorrelation(query[i], target[j]);
  return c;
}

struct alignment {
  // Lower than any sum of correlations, so the first offset tried always replaces it.
  double sum = -1e300;
  int offset = 0, overlap = 0;
};

// The best alignment over offsets, with the query's columns taken in the
// order `order` (the identity, or a permutation for the null model).
alignment bestoffset(const std::vector<std::vector<double>>& c, const std::vector<int>& order,
                     int m, int w) {
  const int minimum = std::min(5, std::min(m, w));
  alignment best;
  // An offset is the target column facing query column 0. For m = 8 and w = 6 the minimum is 5 and
  // offsets run from -3, where query columns 3 to 7 face target columns 0 to 4, up to 1, where
  // query columns 0 to 4 face target columns 1 to 5.
  for (int offset = minimum - m; offset <= w - minimum; ++offset) {
    const int first = std::max(0, -offset), last = std::min(m, w - offset);
    if (last - first < minimum) continue;
    double sum = 0.0;
    // Only the query side goes through order; the target columns stay in place.
    for (int i = first; i < last; ++i) sum += c[order[i]][i + offset];
    if (sum > best.sum) best = {sum, offset, last - first};
  }
  return best;
}

using correlationtable = std::vector<std::vector<double>>;

// The best alignment from the correlations with the target on either strand.
factormatch alignfrom(const correlationtable& forward, const correlationtable& reverse, int m, int w,
                      int gapcolumns = 0) {
  std::vector<int> identity(m);
  std::iota(identity.begin(), identity.end(), 0);
  const alignment f = bestoffset(forward, identity, m, w);
  const alignment r = bestoffset(reverse, identity, m, w);
  const alignment& best = r.sum > f.sum ? r : f;
  factormatch out;
  out.strand = r.sum > f.sum ? '-' : '+';
  out.offset = best.offset;
  out.overlap = best.overlap;
  // Dividing by the shorter length rather than the overlap penalises partial overlaps: a sum of 6
  // for 8 query columns on a target of 10 gives 0.75. Uniform gap columns add 0 to the sum, so
  // they are left out of the length too; gapcolumns must be less than m.
  out.similarity = best.overlap > 0 ? best.sum / std::min(m - gapcolumns, w) : 0.0;
  return out;
}

// A target still in the running, with its correlation tables kept for the shuffles.
struct candidate {
  factormatch match;
  double sum;
  correlationtable forward, reverse;
};

}  // namespace

std::vector<knownprofile> knownprofiles(const std::vector<knownmatrix>& matrices) {
  std::vector<knownprofile> out;
  for (const knownmatrix& k : matrices) {
    const profile forward = toprofile(k.rows);
    out.push_back({k.id, k.name, forward, reversecomplement(forward)});
  }
  return out;
}

factormatch bestalignment(const profile& query, const profile& target) {
  return alignfrom(correlations(query, target), correlations(query, reversecomplement(target)),
                   static_cast<int>(query.size()), static_cast<int>(target.size()));
}

std::vector<factormatch> knownmatches(const profile& query, const std::vector<knownmatrix>& targets,
                                      int top, int shuffles, std::uint64_t seed) {
  return knownmatches(query, knownprofiles(targets), top, shuffles, seed);
}

std::vector<factormatch> knownmatches(const profile& query, const std::vector<knownprofile>& targets,
                                      int top, int shuffles, std::uint64_t seed, int gapcolumns) {
  const int m = static_cast<int>(query.size());
  std::vector<candidate> candidates;
  for (const knownprofile& target : targets) {
    // Empty profiles are dropped here because the shuffle step reads the first row of each table
    // to get the target's width.
    if (target.forward.empty() || m == 0) continue;
    const int w = static_cast<int>(target.forward.size());
    correlationtable forward = correlations(query, target.forward);
    correlationtable reverse = correlations(query, target.reverse);
    factormatch match = alignfrom(forward, reverse, m, w, gapcolumns);
    match.id = target.id;
    match.name = target.name;
    match.columns = match.strand == '-' ? target.reverse : target.forward;
    // Undoes the division in alignfrom, with the same divisor, to get back the raw sum that the
    // shuffled sums are compared with.
    const double sum = match.similarity * std::min(m - gapcolumns, w);
    candidates.push_back({match, sum, std::move(forward), std::move(reverse)});
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](const candidate& a, const candidate& b) {
    return a.match.similarity > b.match.similarity;
  });
  // Bounds the shuffling work, and also the result: a top above 10 still returns at most ten
  // matches.
  if (candidates.size() > 10) candidates.resize(10);
  // The same permutations for every target, so that p-values compare.
  mokaru::randomsource random(seed);
  std::vector<std::vector<int>> permutations(shuffles, std::vector<int>(m));
  for (auto& order : permutations) {
    std::iota(order.begin(), order.end(), 0);
    // Fisher-Yates shuffle: position i - 1 is swapped with one drawn from the first i, working
    // down from the end.
    for (int i = m; i > 1; --i) std::swap(order[i - 1], order[random.below(i)]);
  }
  for (candidate& c : candidates) {
    const int w = static_cast<int>(c.forward.front().size());
    int ashigh = 0;
    for (const auto& order : permutations) {
      // The better strand is taken for each shuffle, as it was for the real query; using one
      // strand alone would make the p-values too small.
      const double s = std::max(bestoffset(c.forward, order, m, w).sum,
                                bestoffset(c.reverse, order, m, w).sum);
      // The tolerance keeps a tie counted as a tie, since c.sum has been through a division and a
      // multiplication that may have rounded it.
      if (s >= c.sum - 1e-12) ++ashigh;
    }
    // The added 1 keeps the p-value above 0: with 1000 shuffles, 4 scoring as high give 5 / 1001,
    // about 0.005, and none gives 1 / 1001.
    c.match.pvalue = (1.0 + ashigh) / (1.0 + shuffles);
  }
  // Ranked by similarity, then p-value: the column-shuffle null tells how
  // unlikely a match is for the query's letters, not which factor is closest.
  std::stable_sort(candidates.begin(), candidates.end(), [](const candidate& a, const candidate& b) {
    // The earlier sort had no p-values yet, so this one can only reorder candidates of equal
    // similarity; full ties stay in file order because the sort is stable.
    if (a.match.similarity != b.match.similarity) return a.match.similarity > b.match.similarity;
    return a.match.pvalue < b.match.pvalue;
  });
  std::vector<factormatch> out;
  for (int k = 0; k < top && k < static_cast<int>(candidates.size()); ++k)
    out.push_back(candidates[k].match);
  return out;
}

}  // namespace motifexport
