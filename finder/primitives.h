// Nucleotide coding and oligo primitives of the motif finder.
#pragma once
#include <string>

namespace finder {

// The letters' codes and complements are common's (mokaru::codeanycase,
// mokaru::complementorsame). Reverse complement of an oligo.
std::string reversepat(const std::string& oligo);
// Oligo code: base-4 number of the letter codes, first letter most significant.
// The text is not checked: other characters enter with their codeanycase value.
int pattolong(const std::string& oligo);
// 1 for the upper-case letters A, C, G, T, else 0.
int isvalid(char c);
// 1 when the (motif length, mismatches) pair can be searched, else 0.
int checkmotifanderror(int winlen, int errors);

}  // namespace finder
