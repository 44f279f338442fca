// Which known factors' sites the input holds more often than the control:
// every known matrix scanned on both sets, a one-sided Fisher test of the
// sequences holding a site, Benjamini-Hochberg q-values over the matrices.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "centrality.h"
#include "knownfactors.h"
#include "matrixfiles.h"

namespace motifexport {

// A site counts at this p-value or less (of the scanner's exact distribution).
constexpr double knownsitep = 1e-4;
// The significant ones, which the page shows (at least the first ten).
constexpr double knownsignificant = 0.05;

struct knownresult {
  int index = 0;  // its place in the matrix file
  std::string id, name, family, tfclass;
  profile columns;          // the matrix as probabilities, for its logo
  int sequences = 0;        // input sequences holding a site
  int controlsequences = 0; // control sequences holding one
  int shuffledsequences = -1;  // of the input's shuffles, when they are a second control
  long long sites = 0;      // sites in the input
  double fold = 0.0;        // share of input sequences over share of control ones (a control of 0 counts as 0.5)
  double log10p = 0.0, log10q = 0.0;
  std::vector<int> beststarts;  // per input sequence holding a site, its best site's start (0-based)
  std::vector<int> bestof;      // and the sequence
  std::vector<char> bestreverse;  // and whether it is on the reverse strand
  centrality centred;
};

// Whether a known factor is significant (q below knownsignificant), and
// whether the page shows it: the significant ones, at least the first ten
// of the ranking (`rank` from 0).
bool significant(const knownresult& r);
bool shownknown(const knownresult& r, std::size_t rank);

// Every matrix scanned on `input` and `control` against `letters` on the
// strands analysed; ranked by p-value (ties by file order). With
// `centred`, each significant one's best sites are tested for centrality.
// With `shuffles` (the input's, when the control is other sequences) each
// matrix is tested against them too and the larger p-value stands, so that
// neither a difference of composition between input and control nor the
// real sequence's texture against its shuffles makes a factor enriched.
std::vector<knownresult> enrichknown(const std::vector<knownmatrix>& matrices, const std::vector<std::string_view>& input,
                                     const std::vector<std::string_view>& control, const std::array<double, 4>& letters,
                                     bool bothstrands, bool centred, int threads,
                                     const std::vector<std::string_view>* shuffles = nullptr);

// Benjamini-Hochberg q-values of log10 p-values, as log10: q of the i-th
// smallest is the least p(j) x m / j over j >= i, at most 1.
std::vector<double> log10qvalues(const std::vector<double>& log10p);

}  // namespace motifexport
