// Letter primitives of the adviser and the locator: letters are recognised
// in lower case only (mokaru::codelowercase; complements
// mokaru::complementupper).
#pragma once
#include <string>

namespace oligoscan {

// The four letters by nucleotide code.
inline constexpr char alphabet[] = "ACGT";

// Reverse complement, upper case, same length.
std::string revpattern(const std::string& s);

}  // namespace oligoscan
