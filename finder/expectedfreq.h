// Expected frequency, under the background model, of the oligos that match a
// pattern with mismatches.
#pragma once
#include <string>
#include <vector>

#include "freqtables.h"

namespace finder {

// Returned for every (length, mismatches) pair the model does not cover.
constexpr double uncovered = 5859.0;

// Expected frequency of pattern P (W = 6, 8, 10 or 12 upper-case letters) with
// e mismatches. For W = 6, 8 and 10 it sums, over every mask of e free
// positions, the oligos agreeing with P outside the mask; for W = 12 it sums
// the oligos with exactly e mismatches (plus binomial(12, e) P12(P) for e >= 3).
double exactfreqs(const freqtables& t, const std::string& P, int e);

// The masks of e free positions among W, as ascending position lists, in
// lexicographic order.
const std::vector<std::vector<int>>& maskpositions(int W, int e);

// Building blocks working on oligo codes (2 bits per letter, first letter most
// significant), shared with the both-strands model.
namespace detail {

double p12(const freqtables& t, unsigned code);
// Sum over the masks, in their order, of the sum over the 4^w oligos of each
// mask; `skipnear` >= 0 leaves out oligos within skipnear mismatches of
// `other`.
double masktotal(const double* table, int W, unsigned code,
                 const std::vector<std::vector<int>>& masks, int skipnear = -1,
                 unsigned other = 0);
// The same for 12-mers: per mask the oligos that differ from the pattern at
// every free position, level by level, with P12(pattern) first for e >= 3.
// With `withcheck` the oligos within e mismatches of `other` are left out and
// P12(pattern) is added untested from e = 2 on.
double twelvetotal(const freqtables& t, unsigned code, const std::vector<std::vector<int>>& masks,
                   int e, bool withcheck = false, unsigned other = 0);
unsigned oligocode(const std::string& oligo);
int mismatches(unsigned a, unsigned b);
std::vector<int> freepositions(const std::string& mask, int W);

}  // namespace detail

}  // namespace finder
