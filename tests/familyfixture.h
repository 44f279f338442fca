// A family row for the tests' hand-made results.
#pragma once
#include "motifexport.h"

namespace testsupport {

// Adds a family row of one advised motif to `r`: the motif is its seed,
// its matrix refined to the shares of the motif's own counts.
inline void addfamily(motifexport::exportresult& r, const motifexport::advisedmotif& m) {
  motifexport::familyrow row;
  static_cast<motifexport::advisedmotif&>(row) = m;
  row.probabilities = motifexport::motifprofile(m);
  row.members = {static_cast<int>(r.members.size())};
  r.members.push_back(m);
  r.motifs.push_back(row);
}

}  // namespace testsupport
