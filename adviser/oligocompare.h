// The adviser's comparisons of two oligos found by different runs, which
// decide whether they describe the same site. hamming counts mismatches,
// unlike the motif finder's bounded test of the same name.
#pragma once
#include <string>

namespace adviser {

// Mismatches between equal-length oligos (with strands 1, the lower of that
// and the mismatches of a's reverse complement); 9999 when the lengths differ
// or the two are equal.
int hamming(const std::string& a, const std::string& b, int strands);
// 1 when a and b overlap with a shift of one or two letters either way (with
// strands 1, also a's reverse complement), else 0.
int overlap(const std::string& a, const std::string& b, int strands);
// 1 when b is two letters longer than a and holds it (with strands 1, or its
// reverse complement), else 0.
int inside(const std::string& a, const std::string& b, int strands);

}  // namespace adviser
