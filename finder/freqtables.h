// Background frequency files of a species and the tables built from them.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "runsettings.h"

namespace finder {

constexpr int sixmercount = 1 << 12;
constexpr int eightmercount = 1 << 16;
constexpr int tenmercount = 1 << 20;

// Relative frequencies indexed by oligo code. tenmers is filled only for motif
// lengths above 9 (and is empty otherwise).
struct freqtables {
  std::vector<double> sixmers;
  std::vector<double> eightmers;
  std::vector<double> tenmers;
};

// Loads "<dir><CODE>.8.freq" and "<dir><CODE>.6.freq" for the species code in
// s.organism (upper-cased in place) and derives the 10-mer table when
// s.winlen > 9. Returns proceed, or the exit status after writing a message.
int readfreqs(runsettings& s, freqtables& t, std::FILE* err,
              const std::string& dir = "./FreqFiles/");

// Derives the 10-mer probabilities from the 8-mer table with a seventh-order
// chain on both sides.
void filltenmers(freqtables& t);

}  // namespace finder
