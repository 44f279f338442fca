// The advice, computed once: the advised motifs in the order of the report,
// each with its best occurrences. The text reports, the exports and the page
// read it; none scans again.
#pragma once
#include <string>
#include <vector>

#include "motiflist.h"
#include "occscan.h"

namespace adviser {

// An occurrence of an advised motif whose match is above reportedmatch.
struct advisedoccurrence {
  int sequence = 0;      // index in the store
  int position = 0;      // 1-based forward coordinate of the leftmost letter
  bool reverse = false;  // on the reverse strand
  double percentage = 0.0;
  bool strong = false;   // percentage >= strongmatch
  std::string letters;   // the window's letters, A, C, G, T
};

struct motifadvice {
  const motifnode* motif = nullptr;  // oligo, links, statistics
  long tier = 0;                     // the tier that offered it
  std::vector<advisedoccurrence> occurrences;  // in scan order
  oligoscan::countmatrix best;                 // the strong occurrences' counts
};

struct advice {
  long tiers = 0;                   // tiers walked; none means no advice
  std::vector<motifadvice> motifs;  // in the order of the report
};

// Tier r offers the (r+1)-th motif of each length list, 6-mers first, while
// the list's next score is above 0; the number of tiers is half the number
// of 6-mers. The interesting motifs offered are advised, and each is scanned
// for its best occurrences (the motifs on the threads, each into its slot).
advice advise(const motiflists& lists, const oligoscan::seqstore& store, int threads);

// One advised motif's best occurrences, as `advise` finds them.
motifadvice scanadvised(const motifnode& m, long tier, const oligoscan::seqstore& store);

}  // namespace adviser
