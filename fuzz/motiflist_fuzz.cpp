// The adviser's motif-list reader: any bytes give lists of 6- to 13-letter
// oligos with finite scores, each list sorted by score; only bytes that begin
// with the gzip magic may be refused (a damaged gzip stream).
#include <cmath>
#include <cstdint>

#include "fuzzinput.h"
#include "motiflist.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::memoryfile file(data, size);
  adviser::motiflists lists;
  const bool gzip = size >= 2 && data[0] == 0x1f && data[1] == 0x8b;
  if (adviser::readmotiflist(file.path(), lists, fuzzing::messages()) != mokaru::proceed) {
    fuzzing::require(gzip, "a readable list is read");
    return 0;
  }
  for (int k = 0; k < 4; ++k) {
    long n = 0;
    float previous = INFINITY;
    for (const adviser::motifnode* m = lists.head[k].next; m != &lists.endpat; m = m->next) {
      ++n;
      fuzzing::require(std::isfinite(m->score), "finite scores");
      fuzzing::require(m->score <= previous, "sorted by score");
      const std::size_t len = m->oligo.size();
      fuzzing::require(len >= 6 && len <= 13 && static_cast<int>((len - 6) / 2) == k,
                       "each oligo in the list of its length");
      previous = m->score;
    }
    fuzzing::require(n == lists.count[k], "the count is the list's length");
  }
  return 0;
}
