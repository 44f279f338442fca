// Peaks read from a genome, and a control of random genomic windows matched
// to their GC content, as a ChIP analysis compares them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "genome.h"
#include "regions.h"

namespace peaks {

struct windowset {
  std::vector<region> windows;  // where each sequence lies, on its strand
  std::vector<std::string> names, texts;
};

// What reading the peaks left out: windows off a chromosome's end, on a
// chromosome the genome lacks, mostly N (more than half), and repeats of a
// window already read (kept once).
struct leftout {
  std::vector<std::string> offend, unknown, mostlyn;
  long long duplicates = 0;
};

// Every region's window (`size` bases around its summit or centre, or the
// region as given for size 0), its letters read on the region's strand (the
// reverse complement for '-'), named "chrom:start-end(strand)".
windowset readpeaks(const genome& g, const std::vector<region>& regions, long long size, leftout& out);

// The GC share (G and C of A, C, G and T) of a text, and its bin of 2 %.
double gcshare(const std::string& text);
int gcbin(double share);

// `per` random windows of the genome for each peak window, of its length and
// of its GC bin, on the forward strand, overlapping no peak window and at
// most a tenth N, none twice; drawn with `seed`, so that a rerun gives the
// same set. Windows of a bin the genome cannot fill in enough draws are
// counted in `unmatched` and left out.
windowset gcmatchedcontrol(const genome& g, const windowset& peaks, int per, std::uint64_t seed, long long& unmatched);

// The windows as FASTA, 60 letters a line.
std::string fastatext(const windowset& w);

}  // namespace peaks
