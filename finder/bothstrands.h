// The reverse complement's share of the expected frequency when both strands
// are searched: oligos already within e mismatches of the motif are left out
// (in most, but not all, length and mismatch combinations).
#pragma once
#include <string>

#include "freqtables.h"

namespace finder {

// Expected frequency of `pattern` (the reverse complement R of a motif) with e
// mismatches, without the oligos within e mismatches of `other` (the motif).
double exactfreqswithcheck(const freqtables& t, const std::string& pattern, int e,
                           const std::string& other);
// compfreqs, counting only oligos more than w mismatches away from `other`.
double compfreqswithcheck(const freqtables& t, const std::string& pattern, const std::string& mask,
                          int w, const std::string& other);
// newtwmers with the exclusion test at the deepest level and an untested
// P12(pattern) term for e >= 2.
double newtwmerswithcheck(const freqtables& t, const std::string& pattern, const std::string& mask,
                          int e, const std::string& other);

}  // namespace finder
