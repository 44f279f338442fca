// Letter primitives of the adviser and the locator. They differ from the
// motif finder's functions of the same names: letters are recognised in lower
// case only.
#pragma once
#include <string>

namespace oligoscan {

// The four letters by nucleotide code.
inline constexpr char alphabet[] = "ACGT";

// a 0, c 1, g 2, t 3, "$" 4, anything else (upper case included) -1.
int chartoint(char c);
// Complement in upper case: a/A T, c/C G, g/G C, t/T A; any other character
// is returned in upper case.
char revcomp(char c);
// Reverse complement, upper case, same length.
std::string revpattern(const std::string& s);

}  // namespace oligoscan
