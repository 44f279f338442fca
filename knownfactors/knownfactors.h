// Naming a motif by the known profiles it resembles: column-wise Pearson
// correlation over every offset and both strands, with a p-value from
// column-shuffled versions of the query.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "matrixfiles.h"

namespace motifexport {

using profile = std::vector<std::array<double, 4>>;  // probabilities, A C G T

struct factormatch {
  std::string id, name;
  int offset = 0;     // target column facing the query's first column (negative: the query starts before it)
  char strand = '+';  // '-': against the target's reverse complement
  int overlap = 0;    // columns aligned
  double similarity = 0.0;  // sum of column correlations over the overlap, divided by the
                            // shorter motif's length (its unaligned columns count 0)
  double pvalue = 1.0;
  profile columns;  // the target's profile on the aligned strand
};

// A match worth naming a motif by: a high column similarity and a p-value a
// random matrix seldom reaches; others are shown as weak.
constexpr double strongsimilarity = 0.75, strongpvalue = 0.05;
inline bool strongmatch(const factormatch& f) { return f.similarity >= strongsimilarity && f.pvalue <= strongpvalue; }

// Rows of counts (or probabilities) made into probabilities; a row of zeros
// becomes uniform.
profile toprofile(const std::vector<std::array<double, 4>>& rows);

// A column's information in bits against even letters, 2 + sum p log2 p
// (from 0 for an even column to 2 for a single letter).
double columnbits(const std::array<double, 4>& column);

// The profile of the reverse complement: columns reversed, A with T, C with G.
profile reversecomplement(const profile& p);

// Pearson correlation of two columns; 0 when either is constant.
double columncorrelation(const std::array<double, 4>& x, const std::array<double, 4>& y);

// The best alignment of query on target: the largest sum of column
// correlations over offsets with at least min(5, shorter length) columns,
// forward then reverse strand, offsets in increasing order (the first of
// equal sums is kept); its p-value is left at 1.
factormatch bestalignment(const profile& query, const profile& target);

// A known matrix as probabilities, on both strands, made once per run.
struct knownprofile {
  std::string id, name;
  profile forward, reverse;
};
std::vector<knownprofile> knownprofiles(const std::vector<knownmatrix>& matrices);

// The `top` best matches of the query among `targets`, by similarity (then
// p-value, then file order). The 10 highest sums get a
// p-value, (1 + shuffles scoring as high) / (1 + `shuffles`), from
// `shuffles` column permutations of the query drawn from `seed`, the same
// permutations for every target. `gapcolumns` of the query (a dyad's
// spacer, uniform) count for nothing: its similarity is taken over the rest.
std::vector<factormatch> knownmatches(const profile& query, const std::vector<knownprofile>& targets,
                                      int top = 3, int shuffles = 1000, std::uint64_t seed = 1,
                                      int gapcolumns = 0);
std::vector<factormatch> knownmatches(const profile& query, const std::vector<knownmatrix>& targets,
                                      int top = 3, int shuffles = 1000, std::uint64_t seed = 1);

}  // namespace motifexport
