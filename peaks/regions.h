// Peak regions from a peak caller: BED (3 to 6 columns used, any after
// them ignored) or narrowPeak (exactly 10, the summit's offset in the
// tenth), and the windows an analysis reads from the genome around them.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace peaks {

struct region {
  std::string chrom;
  long long start = 0, end = 0;  // 0-based, end exclusive
  char strand = '.';             // '+', '-' or '.' (none given)
  long long summit = -1;         // offset from start (narrowPeak), -1 when none
};

// Reads every region of a BED or narrowPeak file (plain or gzip; "track",
// "browser" and "#" lines skipped). Returns false after a message naming the
// first line that is neither.
bool readregions(const std::string& path, std::vector<region>& out, std::FILE* err);

// The window an analysis reads of a region: `size` bases centred on its
// summit, or on its centre without one; size 0 takes the region as given.
region windowof(const region& r, long long size);

// "chrom:start-end(strand)", 0-based start, as bedtools names a region; the
// strand '+' when none was given.
std::string regionname(const region& r);

}  // namespace peaks
