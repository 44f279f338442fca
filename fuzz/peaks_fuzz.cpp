// The peaks reader: any bytes give regions of positive length with a strand
// of +, - or . and a summit inside them, and windows of the asked width
// around their summits.
#include <cstdint>
#include <vector>

#include "fuzzinput.h"
#include "regions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::memoryfile file(data, size);
  std::vector<peaks::region> regions;
  if (!peaks::readregions(file.path(), regions, fuzzing::messages())) return 0;
  fuzzing::require(!regions.empty(), "a file that reads holds a region");
  for (const peaks::region& r : regions) {
    fuzzing::require(!r.chrom.empty() && r.end > r.start && r.start >= 0, "a region of positive length");
    fuzzing::require(r.strand == '+' || r.strand == '-' || r.strand == '.', "a strand of +, - or .");
    fuzzing::require(r.summit < r.end - r.start, "a summit inside its region");
    for (long long width : {0LL, 1LL, 200LL}) {
      const peaks::region w = peaks::windowof(r, width);
      fuzzing::require(width == 0 ? w.end - w.start == r.end - r.start : w.end - w.start == width, "the window's width");
      fuzzing::require(!peaks::regionname(w).empty(), "a name");
    }
  }
  return 0;
}
