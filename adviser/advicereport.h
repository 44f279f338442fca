// Everything the adviser appends to the plain-text report OF and the HTML
// report HF.
#pragma once
#include <cstdio>

#include "motiflist.h"
#include "seqreader.h"

namespace adviser {

// The motif list held no line at all.
void writenomotif(std::FILE* OF, std::FILE* HF);
// The numbered list of input sequences, then the advice heading.
void writesequencelist(std::FILE* OF, std::FILE* HF, const oligoscan::seqstore& store);
// Heading of tier 0 (the best motif of each run) or tier 1 (the lower places).
void writetierheading(std::FILE* OF, std::FILE* HF, int tier);
// One interesting motif: its links, its best occurrences and its matrices.
void writemotifblock(std::FILE* OF, std::FILE* HF, const motifnode& m, const oligoscan::seqstore& store);
// No tier was reached.
void writenoadvice(std::FILE* OF, std::FILE* HF);
// Ends the HTML page.
void writepageend(std::FILE* HF);

}  // namespace adviser
