// Counting the 8-mers and 6-mers of upstream sequences into the background
// frequency files of a species.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <memory>
#include <vector>

#include "dinucshuffle.h"

namespace freqmaker {

struct options {
  std::string code;                 // species code, written upper-cased
  std::vector<std::string> inputs;  // FASTA files, plain or gzip-compressed
  std::string outdir = "FreqFiles";
  bool bothstrands = false;         // also count the reverse complement of every window
  bool unique = false;              // count each distinct record sequence once
  std::uint64_t pseudocount = 1;    // added to every oligo, at least 1
  int markov = -1;                  // order of the fitted chain; -1 writes the counts themselves
  std::uint64_t shuffles = 0;       // count this many dinucleotide shuffles of each record instead
  std::uint64_t seed = 1;           // of the shuffles' random generator
};

// Counts of every oligo of one length, indexed by oligo code (A 0, C 1, G 2,
// T 3, first letter most significant).
struct oligocounts {
  int length;
  std::vector<std::uint64_t> counts;
  std::uint64_t windows = 0;  // windows counted (both strands count twice)
  explicit oligocounts(int len) : length(len), counts(std::size_t{1} << (2 * len), 0) {}
};

struct tally {
  oligocounts eight{8};
  oligocounts six{6};
  // With --markov K: the (K+1)-mers and K-mers the chain is fitted to.
  oligocounts modelwindows{1};
  oligocounts modelcontexts{1};
  std::unique_ptr<mokaru::randomsource> random;  // with --shuffle
  std::uint64_t records = 0;
  std::uint64_t duplicates = 0;
  std::unordered_set<std::string> seen;  // record sequences met so far, with --unique
};

// Adds the windows of one record's sequence (letters of any case; any other
// character breaks the windows that contain it).
void countsequence(const std::string& sequence, bool bothstrands, tally& t);

// An empty tally for the options: model windows sized for --markov, the
// random generator seeded for --shuffle.
void preparetally(const options& o, tally& t);

// Counts one record as the options ask: its own windows (and those the
// chain is fitted to), or those of its shuffles.
void countrecord(const std::string& sequence, const options& o, tally& t);

// Reads one FASTA file (plain or gzip) record by record into the tally.
// Returns 0, or 1 after a message on `err`.
int countfile(const std::string& path, const options& o, tally& t, std::FILE* err);

// Parses the command line. Returns mokaru::proceed to go on, or the exit status.
int parseoptions(int argc, const char* const* argv, options& o, std::FILE* err);

// The whole program after the command line: count, check, write, summarise.
int makefiles(const options& o, std::FILE* err);

void usage(std::FILE* out);

}  // namespace freqmaker
