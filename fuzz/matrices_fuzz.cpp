// The known-profile reader (TRANSFAC and MEME): any bytes give matrices of
// finite non-negative rows, and each one compares with a motif without
// failing (similarities between -1 and 1, p-values in (0, 1]).
#include <cmath>
#include <cstdint>

#include "fuzzinput.h"
#include "knownfactors.h"
#include "matrixfiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::memoryfile file(data, size);
  std::vector<motifexport::knownmatrix> matrices;
  if (!motifexport::readmatrices(file.path(), matrices, fuzzing::messages())) return 0;
  fuzzing::require(!matrices.empty(), "a file that reads holds a matrix");
  for (const motifexport::knownmatrix& m : matrices) {
    fuzzing::require(!m.rows.empty(), "every matrix has a row");
    for (const auto& row : m.rows)
      for (double v : row) fuzzing::require(std::isfinite(v) && v >= 0, "finite non-negative entries");
  }
  const motifexport::profile query = motifexport::toprofile({{9, 0, 0, 1}, {0, 8, 1, 1}, {0, 0, 10, 0},
                                                            {1, 1, 1, 7}, {5, 5, 0, 0}, {0, 9, 0, 1}});
  for (const motifexport::factormatch& f : motifexport::knownmatches(query, matrices, 3, 50, 1)) {
    fuzzing::require(f.similarity >= -1.000001 && f.similarity <= 1.000001, "similarity in [-1, 1]");
    fuzzing::require(f.pvalue > 0 && f.pvalue <= 1, "p-value in (0, 1]");
  }
  return 0;
}
