// The motif list of an analysis, read into four lists by motif length.
#pragma once
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>

#include "listsort.h"
#include "occscan.h"

namespace adviser {

struct motifnode {
  int rank = 0;       // place in the ranking of the run that found it
  int nested = 0;     // inside a motif two letters longer, or holds one two shorter
  int errors = 0;     // mismatches of that run
  int related = 0;    // overlaps or nearly equals another motif
  oligoscan::occstats stats;  // all-occurrence matrix, N, maxsum and minsum
  float score = 0.0f;
  std::uint16_t occs = 0;  // N as the 16-bit sort key (0 until the statistics)
  int redundant = 0;       // links made to other motifs
  std::string oligo;
  motifnode* next = nullptr;
  std::deque<std::string> brothers;  // linked motifs, most recent first
  float primarykey() const { return score; }
  std::uint16_t secondarykey() const { return occs; }
};

// List k holds the motifs of length 6 + 2k (13-letter oligos go with the
// 12-mers); every list ends at the shared end record.
// Walks over the lists stop at the first record whose score is not above a
// limit, below every score a motif list holds and above the end record's:
// `duplicatelimit` when an oligo is looked for among those already read,
// `walklimit` in the grouping and the statistics.
inline constexpr float duplicatelimit = -1111.0f;
inline constexpr float walklimit = -111.0f;

struct motiflists {
  motifnode head[4];
  long count[4] = {0, 0, 0, 0};
  motifnode endpat;
  std::deque<motifnode> pool;  // owns the records
  long linesseen = 0;          // lines of the motif list, whatever they hold
  motiflists() {
    endpat.score = static_cast<float>(mokaru::endscore);
    for (motifnode& h : head) h.next = &endpat;
  }
  motiflists(const motiflists&) = delete;
  motiflists& operator=(const motiflists&) = delete;
};

// Reads the motif list `path` into `lists`, merging repeated oligos, and
// sorts each list by score. Lines that hold no motif are skipped with a
// warning naming their line number. Returns proceed, or 1 after a message when
// the file cannot be opened.
int readmotiflist(const std::string& path, motiflists& lists, std::FILE* err);

}  // namespace adviser
