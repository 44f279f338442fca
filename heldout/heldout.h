// The held-out test of the reported motifs: each tested part of the input
// scanned, with the threshold fixed beforehand (a window of p-value 1e-4 or
// less), by the matrices an analysis of the other parts found; a motif's
// counts are those of the matrix of that analysis that matches it, pooled
// over the parts into one Fisher test against the control's parts treated
// the same way. No sequence it is tested on took part in finding or fitting
// the matrix it is tested with, so fitting cannot make it look better.
#pragma once
#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "heldoutplan.h"
#include "knownfactors.h"

namespace motifexport {

struct heldoutvalue {
  bool tested = false;
  int found = 0;  // tested parts whose analysis found a matrix matching it
  int holding = 0, sequences = 0;            // held-out input sequences with a site, of those tested
  // Against the held-out sequences' own shuffles; and when the analysis's
  // control is other sequences (the user's, a species' promoters, genomic
  // windows) against their held-out part too, the p-value then the larger of
  // the two tests, so that neither a difference of composition alone (input
  // against control) nor of real sequence alone (against shuffles) makes a site.
  int shuffledholding = 0, shuffled = 0;
  bool twocontrols = false;
  int controlholding = 0, controls = 0;
  double pvalue = 1.0, evalue = 1.0, log10p = 0.0, log10e = 0.0;
};

// What the page and the tables say of the test.
struct heldoutsummary {
  bool made = false;
  std::string method;  // "5-fold cross-validation", "hold-out of half the sequences"
  std::string why;     // why it was not made, when it was not
  int parts = 0, tested = 0, searched = 0;  // tested parts, and those whose analysis found a motif
  int sequences = 0, shuffled = 0;  // the held-out sequences and their shuffles
  int controls = 0;                 // the held-out part of the analysis's own control, when it is other sequences
};

// One tested part: the matrices found without it and how many of its input
// and control sequences hold a site of each.
struct testedpart {
  std::vector<profile> matrices;
  std::vector<int> holding, controlholding, shuffledholding;
  int sequences = 0, controls = 0, shuffled = 0;
};

struct heldoutscan {
  heldoutsummary summary;
  std::vector<testedpart> parts;
};

// The scans of the plan's tested parts, against the input's own shuffles
// (`shuffled` of each input sequence, which go with their sequence's part)
// and, when `usercontrol` holds any, against its parts too. A plan that does
// not fit the input leaves the test unmade, with why.
heldoutscan scanheldout(const mokaru::heldoutplan& plan, const std::vector<std::string_view>& texts,
                        const std::vector<std::string_view>& usercontrol,
                        const std::vector<std::string_view>& ownshuffles, int shuffled,
                        const std::array<double, 4>& letters, bool bothstrands, int threads, std::FILE* err);

// A motif's held-out counts and p-value: in each tested part, the best
// matching matrix (similarity at least familysimilarity, either strand, over
// the columns that are not flat); parts without one count their sequences
// with no site, in input and controls alike. The E-value is left to the
// caller (p-value x rows).
heldoutvalue heldoutof(const profile& motif, const heldoutscan& scan);

// "significant" (E <= 0.05), "suggestive" (E <= 1), "not significant", or
// "not tested".
const char* heldoutstatus(const heldoutvalue& v);

}  // namespace motifexport
