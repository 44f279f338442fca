// How much more often the input holds a strong site of a motif than a
// control does: the control set, the strong-site count, Fisher's exact test.
#pragma once
#include <cstdint>
#include <string>

#include "seqreader.h"

namespace motifexport {

// The control when the user gives none: `shuffles` dinucleotide-preserving
// shuffles of each input sequence (each run of a, c, g, t on its own, other
// characters in place), drawn from `seed`; with both strands the reverse
// complements are not stored but made by the scans (forwardonly). The same
// shuffles on any number of threads.
oligoscan::seqstore shuffledcontrol(const oligoscan::seqstore& input, int shuffles, std::uint64_t seed,
                                    int threads = 1);

// The sequences of `store` holding a strong site (match of 90 % or more) of
// `oligo`, with the matrix built from that store's own windows within
// `errors` mismatches.
int strongsequences(const oligoscan::seqstore& store, const std::string& oligo, int errors);

// One-sided Fisher exact test: the probability of `a` or more sequences with
// a site among `n1` input sequences, when `a + c` of the `n1 + n2` input and
// control sequences have one.
double fisherpvalue(int a, int n1, int c, int n2);
// The same as a log10, summed in log space: finite where the p-value itself
// is too small for a double.
double log10fisherpvalue(int a, int n1, int c, int n2);

}  // namespace motifexport
