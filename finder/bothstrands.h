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
}  // namespace finder
