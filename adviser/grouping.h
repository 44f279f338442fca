// Linking the motifs that describe the same site, choosing the interesting
// ones and measuring them.
#pragma once
#include <vector>

#include "motiflist.h"

namespace adviser {

// Links redundant motifs: shifted by one or two letters, nearly equal, or
// nested in a motif two letters longer.
void groupmotifs(motiflists& lists, int reversed);

// The three linking tests of one ordered pair (p, q), in their order: q
// overlaps p, or is within q's mismatches of it, and p ranks higher; or one
// is nested in the other.
void linkpair(motifnode& p, motifnode& q, int reversed);

// Nested and related, or the best of its run and longer than 6 letters.
bool interesting(const motifnode& m);

// The occurrence statistics (pass 1 of the scan) of every interesting motif,
// each with its own run's number of mismatches.
void measuremotifs(motiflists& lists, const oligoscan::seqstore& store, int threads);

}  // namespace adviser
