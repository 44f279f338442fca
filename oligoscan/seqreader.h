// Sequence reader of the adviser and the locator: lower-case texts,
// with the reverse complement appended when both strands are searched.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "status.h"

namespace oligoscan {

using mokaru::proceed;
constexpr std::size_t namelength = 39;
// The most characters one sequence may hold: with its reverse complement
// appended its text must still be indexed by an int.
constexpr long long maxsequencelength = (1LL << 30) - 1;

struct seqstore {
  int totseq = 0;
  std::vector<std::string> header;    // each header line, whole
  std::vector<std::string> name;      // its first 39 characters, as reported
  std::vector<std::string> sequence;  // forward text in lower case, then with
                                      // `reversed` its reverse complement
  std::vector<int> lens;              // forward length L
  int reversed = 0;                   // set by the caller before reading
  // With `reversed`: the texts hold the forward strand only, and the scans
  // make the reverse complement as they go (a large control set is stored
  // so, in half the memory).
  bool forwardonly = false;
};

// Reads the file in one pass: checks that it opens and starts with a header
// line, and loads names and texts, lower-cased, with the reverse
// complements appended when store.reversed is set. Returns proceed, or 1
// after a message (also for a sequence longer than maxsequencelength).
int readseqs(const std::string& filename, seqstore& store, std::FILE* err);

}  // namespace oligoscan
