// Counting the 8-mers and 6-mers of upstream sequences into the background
// frequency files of a species.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

namespace freqmaker {

struct options {
  std::string code;                 // species code, written upper-cased
  std::vector<std::string> inputs;  // FASTA files, plain or gzip-compressed
  std::string outdir = "FreqFiles";
  bool bothstrands = false;         // also count the reverse complement of every window
  bool unique = false;              // count each distinct record sequence once
  std::uint64_t pseudocount = 1;    // added to every oligo, at least 1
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
  std::uint64_t records = 0;
  std::uint64_t duplicates = 0;
  std::unordered_set<std::string> seen;  // record sequences met so far, with --unique
};

// Adds the windows of one record's sequence (letters of any case; any other
// character breaks the windows that contain it).
void countsequence(const std::string& sequence, bool bothstrands, tally& t);

// Reads one FASTA file (plain or gzip) record by record into the tally.
// Returns 0, or 1 after a message on `err`.
int countfile(const std::string& path, const options& o, tally& t, std::FILE* err);

// One frequency file: "<OLIGO> <COUNT>" per line in oligo-code order, each
// count raised by the pseudocount.
std::string formatcounts(const oligocounts& c, std::uint64_t pseudocount);

// Parses the command line. Returns -1 to go on, or the exit status.
int parseoptions(int argc, const char* const* argv, options& o, std::FILE* err);

// The whole program after the command line: count, check, write, summarise.
int makefiles(const options& o, std::FILE* err);

void usage(std::FILE* out);

}  // namespace freqmaker
