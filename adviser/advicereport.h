// Everything the adviser appends to the plain-text report OF and the HTML
// report HF.
#pragma once
#include <cstdio>

#include "advice.h"
#include "motiflist.h"
#include "seqreader.h"

namespace adviser {

// The motif list held no line at all.
void writenomotif(std::FILE* OF, std::FILE* HF);
// The numbered list of input sequences, then the advice heading.
void writesequencelist(std::FILE* OF, std::FILE* HF, const oligoscan::seqstore& store);
// The advice tier by tier: the heading of tier 0 (the best motif of each
// run) and of tier 1 (the lower places), each advised motif's block (its
// links, its best occurrences and its matrices), or the no-advice text when
// there is no tier.
void writeadvice(std::FILE* OF, std::FILE* HF, const advice& a, const oligoscan::seqstore& store);
// Ends the HTML page.
void writepageend(std::FILE* HF);

}  // namespace adviser
