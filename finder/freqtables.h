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
  // The two ratios of the 12-mer extension, per 10-mer: leftratio[y0..y9] is
  // P10(y0..y9) over the sum of P10(a y1..y9), rightratio[y2..y11] is
  // P10(y2..y11) over the sum of P10(y2..y10 b); each sum starts with the
  // 10-mer's own letter and adds the other three in the order A, C, G, T.
  // They depend on the 10-mer alone, so they are computed once with exactly
  // the operations of the on-demand formula.
  std::vector<double> leftratio;
  std::vector<double> rightratio;
};

// Loads "<dir><CODE>.8.freq" and "<dir><CODE>.6.freq" for the species code in
// s.organism (upper-cased in place) and derives the 10-mer table when
// s.winlen > 9. Every oligo needs a count above 0. Returns proceed, or the
// exit status after writing a message. Without `dir` the files are looked up
// as backgrounddir says: ./FreqFiles/ unless MOKARU_FREQFILES names others.
int readfreqs(runsettings& s, freqtables& t, std::FILE* err);
int readfreqs(runsettings& s, freqtables& t, std::FILE* err, const std::string& dir);

// Derives the 10-mer probabilities from the 8-mer table with a seventh-order
// chain on both sides, and the ratio tables of the 12-mer extension.
void filltenmers(freqtables& t);

}  // namespace finder
