// Oligo primitives of the adviser and the locator. They differ from the motif
// finder's functions of the same names: letters are recognised in lower case
// only, and hamming counts mismatches rather than testing a bound.
#pragma once
#include <string>

namespace adviser {

// The four letters by nucleotide code.
inline constexpr char alphabet[] = "ACGT";

// a 0, c 1, g 2, t 3, "$" 4, anything else (upper case included) -1.
int chartoint(char c);
// Complement in upper case: a/A T, c/C G, g/G C, t/T A; any other character
// is returned in upper case.
char revcomp(char c);
// Reverse complement, upper case, same length.
std::string revpattern(const std::string& s);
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
