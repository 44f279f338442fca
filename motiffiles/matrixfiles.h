// Reading known binding profiles: TRANSFAC matrix records (as JASPAR
// distributes them) and MEME motif files.
#pragma once
#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace motifexport {

struct knownmatrix {
  std::string id;    // accession, e.g. MA0281.2
  std::string name;  // factor name
  std::string family, tfclass;  // a JASPAR record's CC tf_family and tf_class, when given
  std::vector<std::array<double, 4>> rows;  // counts or probabilities, A C G T
};

// The most matrices a file may hold, and the widest a matrix may be (MEME's
// own widest motif; no binding profile comes near it). Below them, what the
// scans keep grows with the matrices' columns.
constexpr int maxmatrices = 100000;
constexpr int maxcolumns = 300;

// Reads every matrix of a TRANSFAC or MEME file (told apart by a "MEME
// version" line). Returns false after a message when the file cannot be
// read, holds no matrix, is not of DNA (a MEME alphabet other than ACGT, a
// matrix of other than four letters) or passes a limit above.
bool readmatrices(const std::string& path, std::vector<knownmatrix>& out, std::FILE* err);

}  // namespace motifexport
