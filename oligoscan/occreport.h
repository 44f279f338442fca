// The occurrences of an oligo in the adviser's and the locator's reports:
// the plain-text report OF and the HTML report HF.
#pragma once
#include <cstdio>
#include <string>

#include "occscan.h"

namespace oligoscan {

// HTML colour of each base, by nucleotide code.
inline constexpr const char* basecolor[] = {"green", "blue", "gold", "red"};

// A letter in its colour for the HTML report.
std::string colouredletter(int code);

// The letters (A, C, G, T) of a listed occurrence between their marks: a
// strong one between blanks (plain text) or dots (HTML), any other between
// brackets.
void writeoccletters(std::FILE* OF, std::FILE* HF, bool strong, const std::string& letters);

// The frequency-matrix block: all occurrences beside best occurrences.
void printmatrices(std::FILE* OF, std::FILE* HF, const countmatrix& counts, const countmatrix& best,
                   int m);

}  // namespace oligoscan
